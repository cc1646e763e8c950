// The Hall of Fame panel's look: what it shows, where each part sits (stage units) and how it is drawn
// in either view. The controller owns a PanelState; layout serves both drawing and pointer hits.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include <array>

#include "canvas/font.h"
#include "leaderboard/client.h"
#include "leaderboard/field.h"

namespace zk {

class Canvas;

enum class Hot { none, field, submit, cont };

struct PanelState {
  bool hud = true;                        // the view's look: HUD or ARCADE
  std::string meta;                       // header meta text
  std::optional<std::string> message;     // a message row in place of the scores
  Scores rows;
  long long highlight = 0;                // rank of the "me" row; 0: none
  bool form = false;                      // the entry form is shown
  std::string label;                      // entry label
  TextField field;
  bool focused = false;                   // the field has the keyboard
  bool caretOn = false;                   // blink phase, while focused
  bool busy = false;                      // a submission is under way
  std::string note;
  bool cont = false;                      // CONTINUE is shown
  Hot hover = Hot::none;
  double scroll = 0;                      // list scroll, stage units
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

struct PanelLayout {
  Rect panel, header, form, label, field, submit, list, note, cont;
  double rowH = 0;                  // one score row
  double contentH = 0;              // all rows
  double maxScroll = 0;
  std::vector<std::string> noteLines;
  double px = 1;                    // one screen pixel in stage units
  // The list's content offset of the row of `rank`, or none.
  std::optional<double> rowTop(const PanelState& s, long long rank) const;
};

// Positions every part for the panel as it stands; px is one screen (CSS) pixel in stage units.
PanelLayout layoutPanel(const PanelState& s, double px);

// Draws the panel in stage units onto c (its transform maps stage units to pixels).
void drawPanel(Canvas& c, const PanelState& s, const PanelLayout& l);

// One cell of a score row as drawn: its text in a font (and letter spacing) that fits the cell's width.
struct RowCell {
  std::string text;
  Font font;
  double spacing = 0;
  double x = 0, w = 0;  // the cell's extent, stage units
  bool right = false;   // right-aligned (the score)
};
// The five cells of entry's row (rank, name, round, platform, score); a number too long for its cell is
// drawn smaller, a name is cut.
std::array<RowCell, 5> rowCells(const PanelState& s, const PanelLayout& l, const ScoreEntry& e);

// Text laid in lines no wider than w: broken at spaces, and a word longer than a line is cut.
std::vector<std::string> wrapText(const Font& f, double spacing, const std::string& text, double w);
double textWidth(const Font& f, double spacing, std::string_view s);

// Where in the field's text a press at stage x lands (the nearest character boundary).
size_t fieldIndexAt(const PanelState& s, const PanelLayout& l, double x);

// Cell texts of a row: "07", "R12", "LNX", "34,560".
std::string rankText(long long rank);
std::string roundText(long long round);
std::string platformLabel(const std::string& platform);

}  // namespace zk
