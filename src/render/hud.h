// The HUD view on the game layer: its drawing toolkit, the frame and header, the three panels, the
// playfield, the HUD brick images and effects, and the balls.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "canvas/canvas.h"
#include "canvas/radial_stamp.h"
#include "render/drawing.h"

namespace zk {

struct Ball;
struct Brick;
struct Effects;
struct Game;

// ---- toolkit ----

// Text with letter-spacing compensation: right-aligned glyphs end exactly at x, centred ones are centred
// exactly on x. The letter spacing is 0 again afterwards.
void txt(Canvas& c, std::string_view t, double x, double y, const Font& font, Color color,
         TextAlign align = TextAlign::left, double spacing = 0);

struct Pt {
  double x, y;
  bool operator==(const Pt&) const = default;
};
// The eight corners of a rectangle with all four corners cut by c, clockwise from the top edge's start.
std::array<Pt, 8> chamferPoints(double x, double y, double w, double h, double cut);
// The same as a closed path (the current path is replaced).
void chamfer(Canvas& c, double x, double y, double w, double h, double cut);

// One glass panel with its title and meta text (meta may be empty).
void hudPanel(Canvas& c, double x, double y, double w, double h, std::string_view title, std::string_view meta,
              bool small = false);
// A progress bar with a glow: v from 0 to 1, clamped; the track is drawn whatever v is.
void bar(Canvas& c, double x, double y, double w, double v, Color color, double h = 3);
// The parts of the two above, for art that caches the fixed part and draws the changing one each frame.
void hudPanelMeta(Canvas& c, double x, double y, double w, std::string_view meta, bool small);
void barTrack(Canvas& c, double x, double y, double w, double h = 3);
void barFill(Canvas& c, double x, double y, double w, double v, Color color, double h = 3);
void chevron(Canvas& c, double x, double y, Color color);
void chevron(Canvas& c, double x, double y);  // in HP.textMuted

// Seconds as "{NN}:{NN}", minutes not limited to two digits.
std::string mmss(double t);
inline constexpr std::array<const char*, 12> MON = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                      "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// ---- rules the panels follow ----

// The header clock for a UTC time in milliseconds since 1970: "{DD} {MON} {YYYY}   {hh}:{mm}:{ss} UTC".
std::string clockText(double utcMs);
void clockText(double utcMs, std::string& out);  // into out, which keeps its room

// Where capsule chip i (KINDS order) stands in the capsule index: its top-left, stage units.
Pt legendSlot(int i);

// One ACTIVE SYSTEMS entry.
struct ActiveSystem {
  const char* label;
  double left;  // seconds
  double full;  // seconds that make a full bar
  Color color;
};
// The active effects in their fixed order, at most three listed; more counts those left out.
struct ActiveSystems {
  std::array<ActiveSystem, 3> shown{};
  int n = 0;     // entries in shown
  int more = 0;  // active but not listed
};
ActiveSystems activeSystems(const Effects& on);
// A timer as the list shows it: one decimal and "S" (11.94 -> "11.9S").
std::string secondsText(double t);

// A ledger text shortened to fit `width` units in font f: while wider and longer than four characters,
// its last two characters give way to "…" (the first step takes two of the text, each further one more).
std::string shortenToFit(Canvas& c, const Font& f, std::string_view text, double width);
void shortenToFit(Canvas& c, const Font& f, std::string_view text, double width, std::string& out);

// The eight-round window of the sector timeline.
struct TimelineWindow {
  int base;  // round index of the window's first slot
  int cur;   // slot of the current round, 0..7
};
TimelineWindow timelineWindow(int round);

// The ball the BALL VECTOR strip reads: the first ball not stuck to the paddle, else the first, else none.
const Ball* vectorBall(const Game& g);
// Its speed: 0 when stuck or absent.
double vectorSpeed(const Ball* b);
// Whether a speed is at the cap (within rounding of the speed normalisation).
bool atSpeedCap(double sp);

// A ball's heat colour: HP.accent towards HUD.orange, each channel rounded half up.
Color heatColor(double heat);
// Heat of a ball: 1 under Brickthrough, else by speed (0 when stuck).
double ballHeat(const Ball& b, bool mega);

// ---- the view ----

// Caches of the HUD view, kept in the Drawing (one layer size and view).
struct HudDrawing {
  StaticArt title;  // the title overlay: vignette and its texts
  StaticArt base;   // field and the panels' fixed art, copied over the whole layer
  StaticArt topHalo, topLine;  // the frame: the outer line's halo; the outer and inner lines, the mark's outline
  StaticArt top;               // the rest of the header's fixed part
  struct HeatSprite {
    PhasedSprite sprite;
    uint64_t used = 0;  // the ball frame it was last stamped in
  };
  std::map<uint32_t, HeatSprite> glow, core;  // ball glow and core by heat colour
  uint64_t ballFrame = 0;
  // Where glow and core gradients fall at each sub-pixel phase: balls show dozens of colours that drift
  // as they speed up, and a sprite is painted for every colour and phase met.
  std::array<RadialStamp, 16> glowFill, coreFill;
  int mapsLeft = 0;  // maps the balls may still work out this frame: one a frame keeps the first ones smooth
  // The event ledger painted over the base art in a layer-sized raster of its own, and what it shows.
  std::unique_ptr<Raster> ledger;
  std::string ledgerKey, ledgerNext;
  bool ledgerCached = true;  // false paints it on the layer every frame
};

// What each panel shows whatever the game does, painted once into the cached base.
void paintTelemetryFixed(Canvas& c);
void paintLedgerFixed(Canvas& c);
void paintStripsFixed(Canvas& c);
// The art the HUD's caches hold, as painted into them (stage units): the title overlay, the field with
// the panels' fixed art, the frame with the header's fixed part.
void paintHudTitle(Canvas& c);
void paintHudBase(Canvas& c);
void paintHudTop(Canvas& c);

void drawHudTitle(Drawing& d, const Game& g);
void drawHudFrame(Drawing& d);
void drawHudHeader(Drawing& d, const Game& g);
void drawHudTelemetry(Drawing& d, const Game& g);
void drawHudLedger(Drawing& d, const Game& g);
void drawHudStrips(Drawing& d, const Game& g);
void drawHudField(Drawing& d);

void paintHudBrick(Canvas& c, Color edge, Color fillA, Color fillB, Color top);
void paintHudBrickFor(Canvas& c, const Brick& b);  // the painter hudSpriteFor hands to the cache
const Sprite& hudSpriteFor(Drawing& d, const Brick& b);
void drawHudBrickFx(Drawing& d, const Brick& b, double t, double flash = 1);
void drawHudBalls(Drawing& d, const Game& g);

}  // namespace zk
