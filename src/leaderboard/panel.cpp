// The Hall of Fame panel drawn by the game: a flex-like column of header, entry form, score list, note
// and CONTINUE, sized in hundredths of the stage width, in the HUD or the ARCADE look.
#include "leaderboard/panel.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "canvas/canvas.h"
#include "game/geometry.h"
#include "game/text.h"

namespace zk {

namespace {

// Measures, places and paints the panel in stage units, with no state of its own beyond a scratch
// canvas for measuring text. Data runs one way: layoutPanel turns a PanelState into boxes, then
// drawPanel paints that state into them from the body outwards to the buttons, and fieldIndexAt
// maps a pointer position back to a character. State and layout must belong together, because the
// chosen look changes borders, fonts and row heights. Lengths given in screen pixels are
// multiplied by px to become stage units.
constexpr double U = W / 100.0;        // 1 %W in stage units
constexpr double PANEL_W = 46 * U;
constexpr double PAD_Y = 1.6 * U, PAD_X = 1.8 * U, GAP = 0.9 * U;
constexpr double MAX_H = 0.84 * H;
constexpr double FONT = 1.15 * U;      // panel font size
// A fixed length taken from the panel font, so the smaller note and meta text get the same gap
// between letters, not a smaller one.
constexpr double SPACING = 0.15 * FONT;  // letter spacing, inherited as a length
constexpr double LINE = 1.25;          // line height of a text line, in ems
constexpr double TITLE = 1.7 * U, META = 0.85 * U, NOTE = 0.9 * U;
constexpr double ROW_PAD_Y = 0.42 * U, ROW_PAD_X = 0.6 * U, MSG_PAD_Y = 2 * U;
constexpr double LABEL_GAP = 0.5 * U, FIELD_GAP = 0.6 * U;
constexpr double FIELD_FONT = 1.5 * U, FIELD_PAD_Y = 0.5 * U, FIELD_PAD_X = 0.8 * U;
constexpr double BTN_FONT = 1 * U, BTN_PAD_Y = 0.55 * U, BTN_PAD_X = 1.2 * U;
constexpr double OCT_CUT = 1.2 * U, ARC_RADIUS = 1.4 * U, SMALL_RADIUS = 0.6 * U, ROW_RADIUS = 0.5 * U;
// The fixed columns add up to 17.8 ems; the 0 for the name is replaced in rowCells once the list
// width is known.
constexpr double COL_EMS[5] = {3.2, 0, 4, 3.6, 7};  // ems of the row font; the name takes what is left

Color rgba(int r, int g, int b, double a) { return {float(r / 255.0), float(g / 255.0), float(b / 255.0), float(a)}; }
// Splits 0xRRGGBB into its bytes: 0xfb882d becomes 251, 136, 45.
Color hexc(unsigned v, double a = 1) { return rgba(int(v >> 16), int((v >> 8) & 255), int(v & 255), a); }

// The look table, one column per view.
struct Look {
  const char* family;  // panel font
  int weight;
  Color text;
  const char* titleFamily;
  Color title, muted;  // meta, note and (HUD) rank colour
  Color rank;
  Color accent;        // entry label, highlighted score (HUD), score cells (ARCADE)
  const char* fieldFamily;
  Color fieldFill, fieldText, fieldBorder;
  // The border is in screen pixels and needs multiplying by px before use; the radius is already
  // in stage units.
  double fieldBorderPx, fieldRadius;
  const char* buttonFamily;
  int buttonWeight;
  double buttonBorderPx;
  Color selection;
};

// Both tables are built on the first call and live until the program ends, so callers may hold the
// reference.
const Look& lookOf(bool hud) {
  static const Look HUD_LOOK{"Rajdhani", 600, hexc(0xe3e9ee), "Michroma", hexc(0xe3e9ee), hexc(0x95a0ab), hexc(0x95a0ab),
                             hexc(0xfb882d), "Michroma", rgba(24, 37, 51, .9), hexc(0xe3e9ee), hexc(0x45a3fa), 1, 0,
                             "Rajdhani", 600, 1, rgba(69, 163, 250, .45)};
  static const Look ARCADE_LOOK{"InterZK", 400, hexc(0xe8e7ee), "Audiowide", hexc(0xa088fc), hexc(0x9e9caa), hexc(0xe8e7ee),
                                hexc(0x16bdfa), "Audiowide", hexc(0x242132), hexc(0xe8e7ee), hexc(0xa088fc), 1.5,
                                SMALL_RADIUS, "Audiowide", 400, 0, rgba(160, 136, 252, .45)};
  return hud ? HUD_LOOK : ARCADE_LOOK;
}

Font fontOf(const char* family, int weight, double size) { return fonts::font(family, weight, size); }

// A canvas for measuring text only.
Canvas& measurer() {
  // One pixel is enough because nothing is painted here. Each thread has its own canvas, so
  // measuring on two threads does not mix their fonts.
  static thread_local Raster r(1, 1);
  return r.ctx();
}

// The baseline of a line of text of font size `size` in a line box starting at top.
double baseline(const Font& f, double top, double lineH) {
  // Without a font face an ascent of 0.8 em stands in, so layout still gives a usable position.
  double asc = f.face ? f.face->emAscent() : 0.8;
  // The spare height is split evenly above and below the text. Size 10 in a line of 12.5 with
  // ascent 0.8 puts the baseline 1.25 + 8 = 9.25 below top.
  return top + (lineH - f.size) / 2 + asc * f.size;
}

double buttonW(const Look& k, double px, std::string_view text) {
  return textWidth(fontOf(k.buttonFamily, k.buttonWeight, BTN_FONT), 0.2 * BTN_FONT, text) + 2 * BTN_PAD_X +
         2 * k.buttonBorderPx * px;
}
double buttonH(const Look& k, double px) { return BTN_FONT * LINE + 2 * BTN_PAD_Y + 2 * k.buttonBorderPx * px; }

double rowHeight(bool hud, double px, bool message) {
  // The HUD row is one screen pixel taller, which is where rowBack draws its separating line.
  return FONT * LINE + 2 * (message ? MSG_PAD_Y : ROW_PAD_Y) + (hud ? px : 0);
}

// Text cut to width w with an ellipsis.
std::string fitText(const Font& f, double spacing, const std::string& s, double w) {
  if (textWidth(f, spacing, s) <= w) return s;
  std::u32string cs = decodeUtf8(s);
  // Whole characters are removed, so a multi-byte letter is never split. The last try is the
  // ellipsis alone; if even that is too wide, the result is empty.
  while (!cs.empty()) {
    cs.pop_back();
    std::string t = encodeUtf8(cs) + "\u2026";
    if (textWidth(f, spacing, t) <= w) return t;
  }
  return "";
}

// A font (and spacing) small enough for s to fit width w: the text keeps its shape, only smaller.
std::pair<Font, double> shrinkToFit(Font f, double spacing, std::string_view s, double w) {
  double tw = textWidth(f, spacing, s);
  if (tw > w && tw > 0) {
    // Width grows in proportion to size and spacing together, so one factor is enough: text 120
    // wide in a room of 90 gets 0.75 for both. Scaling the size alone would leave it too wide.
    double k = w / tw;
    f.size *= k;
    spacing *= k;
  }
  return {f, spacing};
}

// Only sets the current path, with corners cut by k along both sides; the caller may then fill it
// more than once or stroke it.
void octagon(Canvas& c, double x, double y, double w, double h, double k) {
  c.beginPath();
  c.moveTo(x + k, y);
  c.lineTo(x + w - k, y);
  c.lineTo(x + w, y + k);
  c.lineTo(x + w, y + h - k);
  c.lineTo(x + w - k, y + h);
  c.lineTo(x + k, y + h);
  c.lineTo(x, y + h - k);
  c.lineTo(x, y + k);
  c.closePath();
}

// Leaves font, fill, spacing and alignment changed on the canvas. The global alpha is not touched,
// so dimming set by the caller applies.
void text(Canvas& c, const Font& f, Color col, double spacing, TextAlign align, std::string_view s, double x, double y) {
  c.font = f;
  c.fillStyle = col;
  c.letterSpacing = spacing;
  c.textAlign = align;
  c.fillText(s, x, y);
}

void button(Canvas& c, const Look& k, bool hud, const Rect& r, std::string_view label, bool hot, double px) {
  if (hud) {
    if (hot) {
      c.fillStyle = rgba(18, 199, 191, .15);
      c.fillRect(r.x, r.y, r.w, r.h);
    }
    c.strokeStyle = hexc(0x12c7bf);
    c.lineWidth = px;
    // A stroke is centred on its path, so the path moves in by half a line and the border stays
    // inside the button's box.
    c.strokeRect(r.x + px / 2, r.y + px / 2, r.w - px, r.h - px);
  } else {
    Gradient g = Canvas::createLinearGradient(0, r.y, 0, r.y + r.h);
    g.addColorStop(0, hexc(0xbf91f9));
    g.addColorStop(1, hexc(0x6266ec));
    c.fillStyle = g;
    c.beginPath();
    c.rrect(r.x, r.y, r.w, r.h, SMALL_RADIUS);
    c.fill();
    if (hot) {
      c.fillStyle = rgba(255, 255, 255, .14);
      // The path is still current after the first fill, so the highlight covers exactly the same
      // rounded shape.
      c.fill();
    }
  }
  Font f = fontOf(k.buttonFamily, k.buttonWeight, BTN_FONT);
  text(c, f, hud ? k.text : hexc(0xffffff), 0.2 * BTN_FONT, TextAlign::center, label, r.x + r.w / 2,
       baseline(f, r.y + (r.h - BTN_FONT * LINE) / 2, BTN_FONT * LINE));
}

// The field's text as shown (upper case), with the shown offset of every character boundary.
struct Shown {
  std::string text;
  std::vector<size_t> at;  // byte offset in text of boundary i (i = 0 .. chars)
};
// One typed character may show as several letters, so field positions can't be used as offsets
// into the shown text. For "ß" the text is "SS" and the boundaries are 0 and 2.
Shown shownField(const TextField& f) {
  Shown s;
  for (char32_t ch : f.chars()) {
    s.at.push_back(s.text.size());
    s.text += encodeUtf8(upperCase(std::u32string_view(&ch, 1)));
  }
  // The closing boundary gives one entry more than there are characters, so a caret at the end has
  // a valid index.
  s.at.push_back(s.text.size());
  return s;
}

}  // namespace

double textWidth(const Font& f, double spacing, std::string_view s) {
  Canvas& c = measurer();
  // The measuring canvas is shared by the calls on a thread, so font and spacing must both be set
  // each time or the previous caller's would count.
  c.font = f;
  c.letterSpacing = spacing;
  return c.measureText(s).width;
}

std::vector<std::string> wrapText(const Font& f, double spacing, const std::string& text, double w) {
  auto fits = [&](const std::string& s) { return textWidth(f, spacing, s) <= w; };
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    std::string tryLine = line.empty() ? word : line + " " + word;
    if (fits(tryLine)) {
      line = std::move(tryLine);
      continue;
    }
    // The open line is closed first, so the word that did not fit starts afresh, and is cut only
    // if it is too wide for a whole line.
    if (!line.empty()) lines.push_back(std::exchange(line, {}));
    // A word wider than a line is cut: each piece the longest that fits, at least one character.
    std::u32string rest = decodeUtf8(word);
    while (rest.size() > 1 && !fits(encodeUtf8(rest))) {
      // A binary search for the longest piece that fits. One character is accepted untested, which
      // guarantees progress even when w is narrower than a letter.
      size_t lo = 1, hi = rest.size() - 1;
      while (lo < hi) {
        // Rounding up matters: with lo 4 and hi 5, rounding down would test 4 again and never end.
        size_t mid = (lo + hi + 1) / 2;
        if (fits(encodeUtf8(rest.substr(0, mid)))) lo = mid;
        else hi = mid - 1;
      }
      lines.push_back(encodeUtf8(rest.substr(0, lo)));
      rest.erase(0, lo);
    }
    // The last piece stays open, so following words can still join it.
    line = encodeUtf8(rest);
  }
  // Empty text gives one empty line, so an empty note keeps the height of a line in the layout.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

std::array<RowCell, 5> rowCells(const PanelState& s, const PanelLayout& l, const ScoreEntry& e) {
  const Look& k = lookOf(s.hud);
  const Font panelFont = fontOf(k.family, k.weight, FONT);
  const Font small = fontOf(k.family, k.weight, 0.8 * FONT);
  const Font scoreFont = s.hud ? fontOf("Michroma", 400, 0.9 * FONT) : fontOf("Audiowide", 400, FONT);
  double colW[5], fixedW = 0;
  // The assignment inside the sum fills the column widths and adds them up in one pass; the name
  // contributes 0.
  for (int i = 0; i < 5; ++i) fixedW += colW[i] = COL_EMS[i] * FONT;
  // The list is 42.4 U wide in layoutPanel's result. Less 1.2 U of padding and 20.47 U of fixed
  // columns, the name gets 20.73 U.
  colW[1] = std::max(0.0, l.list.w - 2 * ROW_PAD_X - fixedW);
  std::array<RowCell, 5> cells;
  const std::string texts[5] = {rankText(e.rank), e.name, roundText(e.round), platformLabel(e.platform), fmt(e.score)};
  const Font* fonts[5] = {&panelFont, &panelFont, &small, &small, &scoreFont};
  double x = l.list.x + ROW_PAD_X;
  for (int i = 0; i < 5; ++i) {
    RowCell& c = cells[i];
    c.x = x, c.w = colW[i];
    x += colW[i];
    // Every cell keeps a letter spacing of the row's size clear before the next, also when its text shrinks.
    const double room = colW[i] - SPACING;
    // A long name is cut at full size, so names stay equally large; the other cells shrink
    // instead, because a score with digits missing would be wrong.
    if (i == 1) {
      c.font = panelFont, c.spacing = SPACING;
      c.text = fitText(panelFont, SPACING, texts[i], room);
    } else {
      std::tie(c.font, c.spacing) = shrinkToFit(*fonts[i], SPACING, texts[i], room);
      c.text = texts[i];
    }
    c.right = i == 4;
  }
  return cells;
}

std::string rankText(long long rank) { return pad2(rank); }
std::string roundText(long long round) { return "R" + pad2(round); }
// Any other tag, an empty one included, is shown as WEB.
std::string platformLabel(const std::string& p) {
  if (p == "mac") return "MAC";
  if (p == "windows") return "WIN";
  if (p == "linux") return "LNX";
  return "WEB";
}

// The offset is measured from the top of the list's content, before scrolling. Ranks of 0 or less
// mean no row, and if a rank occurs twice the first row wins.
std::optional<double> PanelLayout::rowTop(const PanelState& s, long long rank) const {
  if (s.message || rank <= 0) return std::nullopt;
  for (size_t i = 0; i < s.rows.size(); ++i)
    if (s.rows[i].rank == rank) return double(i) * rowH;
  return std::nullopt;
}

// Heights come first and positions second, because the panel is centred and its top depends on how
// tall the list becomes. Form and button boxes are set only when the state shows those parts, so
// callers check form and cont before using them.
PanelLayout layoutPanel(const PanelState& s, double px) {
  const Look& k = lookOf(s.hud);
  PanelLayout l;
  l.px = px;
  const double iw = PANEL_W - 2 * PAD_X;
  const double headerH = TITLE * LINE;
  const double fieldH = FIELD_FONT * LINE + 2 * FIELD_PAD_Y + 2 * k.fieldBorderPx * px;
  const double formH = FONT * LINE + LABEL_GAP + fieldH;
  // The note is wrapped before anything is placed, since its line count decides how much height is
  // left for the list.
  l.noteLines = wrapText(fontOf(k.family, k.weight, NOTE), SPACING, s.note, iw);
  const double noteH = NOTE * LINE * double(l.noteLines.size());
  const double contH = buttonH(k, px);

  l.rowH = rowHeight(s.hud, px, false);
  // A message takes the place of the rows, even if rows are still present in the state.
  l.contentH = s.message ? rowHeight(s.hud, px, true) : l.rowH * double(s.rows.size());
  double fixed = 2 * PAD_Y + headerH + GAP + noteH + (s.form ? formH + GAP : 0) + (s.cont ? GAP + contH : 0);
  // The list is the part that gives way: it takes its content's height or whatever remains, down
  // to zero, never a negative height.
  double listH = std::min(l.contentH, std::max(0.0, MAX_H - fixed));
  // The hidden part of the content, and 0 when everything fits; drawList divides by it only when
  // it is positive.
  l.maxScroll = std::max(0.0, l.contentH - listH);

  double h = fixed + listH;
  double x = (W - PANEL_W) / 2, y = (H - h) / 2;
  l.panel = {x, y, PANEL_W, h};
  double ix = x + PAD_X, cy = y + PAD_Y;
  l.header = {ix, cy, iw, headerH};
  cy += headerH + GAP;
  if (s.form) {
    l.form = {ix, cy, iw, formH};
    l.label = {ix, cy, iw, FONT * LINE};
    double fy = cy + FONT * LINE + LABEL_GAP;
    double bw = buttonW(k, px, "SUBMIT");
    // The field takes the width that SUBMIT leaves. Both share fieldH, so their edges line up
    // whatever the border widths.
    l.field = {ix, fy, iw - bw - FIELD_GAP, fieldH};
    l.submit = {ix + iw - bw, fy, bw, fieldH};
    cy += formH + GAP;
  }
  l.list = {ix, cy, iw, listH};
  cy += listH + GAP;
  l.note = {ix, cy, iw, noteH};
  cy += noteH;
  if (s.cont) {
    double bw = buttonW(k, px, "CONTINUE");
    l.cont = {x + (PANEL_W - bw) / 2, cy + GAP, bw, contH};
  }
  return l;
}

// Returns the boundary nearest to x, from 0 to the number of characters, so clicks beyond either
// end of the text give the first or last position. On a tie the earlier boundary wins.
size_t fieldIndexAt(const PanelState& s, const PanelLayout& l, double x) {
  const Look& k = lookOf(s.hud);
  Font f = fontOf(k.fieldFamily, 400, FIELD_FONT);
  Shown shown = shownField(s.field);
  // Start, font and letter spacing must match those in drawForm, or a click would put the caret
  // beside another letter than the one pointed at.
  double x0 = l.field.x + k.fieldBorderPx * l.px + FIELD_PAD_X;
  size_t best = 0;
  double bestD = 1e300;
  for (size_t i = 0; i < shown.at.size(); ++i) {
    double cx = x0 + textWidth(f, 0.25 * FIELD_FONT, std::string_view(shown.text).substr(0, shown.at[i]));
    if (std::abs(cx - x) < bestD) bestD = std::abs(cx - x), best = i;
  }
  return best;
}

namespace {

// The body: the HUD's octagon of glass, with a light at its top and an edge.
void drawHudBody(Canvas& c, const Rect& p, double px) {
  octagon(c, p.x, p.y, p.w, p.h, OCT_CUT);
  c.fillStyle = rgba(5, 12, 21, .92);
  c.fill();
  Gradient g = Canvas::createLinearGradient(0, p.y, 0, p.y + p.h * 0.18);
  g.addColorStop(0, rgba(69, 163, 250, .10));
  g.addColorStop(1, rgba(69, 163, 250, 0));
  c.fillStyle = g;
  // Fills the same octagon again with the light. The gradient is fully transparent from 18% of the
  // height down, so the lower glass keeps its colour.
  c.fill();
  octagon(c, p.x + px / 2, p.y + px / 2, p.w - px, p.h - px, OCT_CUT - px * 0.2);
  c.strokeStyle = rgba(110, 170, 230, .35);
  c.lineWidth = px;
  c.stroke();
}

// The body: ARCADE's rounded card on a soft violet shadow, with a rim.
void drawArcadeBody(Canvas& c, const Rect& p, double px) {
  // The saved state confines the shadow to the card; without the restore the rim and later text
  // would cast one too.
  c.save();
  c.shadowColor = rgba(138, 106, 237, .35);
  double sx = c.getTransform().xx;
  // The blur is multiplied by the transform's horizontal scale, so the glow keeps its proportion
  // to the panel at each drawing scale.
  c.shadowBlur = 3 * U * sx;
  c.beginPath();
  c.rrect(p.x, p.y, p.w, p.h, ARC_RADIUS);
  c.fillStyle = rgba(20, 18, 28, .92);
  c.fill();
  c.restore();
  c.beginPath();
  c.rrect(p.x - 0.75 * px, p.y - 0.75 * px, p.w + 1.5 * px, p.h + 1.5 * px, ARC_RADIUS + 0.75 * px);
  c.strokeStyle = hexc(0x4e437a);
  c.lineWidth = 1.5 * px;
  c.stroke();
}

// Title at the left, meta at the right, on one baseline.
void drawHeader(Canvas& c, const Look& k, const PanelState& s, const PanelLayout& l) {
  Font tf = fontOf(k.titleFamily, 400, TITLE);
  // Meta shares the title's baseline although its font is smaller; a baseline of its own would
  // centre it and set it higher.
  double base = baseline(tf, l.header.y, l.header.h);
  text(c, tf, k.title, 0.2 * TITLE, TextAlign::left, "HALL OF FAME", l.header.x, base);
  c.globalAlpha = 0.75;
  text(c, fontOf(k.family, k.weight, META), k.muted, SPACING, TextAlign::right, s.meta, l.header.x + l.header.w, base);
  c.globalAlpha = 1;
}

// The name entry: label, field with its text, selection and caret, and SUBMIT; at half opacity while busy.
void drawForm(Canvas& c, const Look& k, const PanelState& s, const PanelLayout& l, const Font& panelFont) {
  const bool hud = s.hud;
  const double px = l.px;
  const double a = s.busy ? 0.5 : 1;
  c.globalAlpha = a;
  text(c, panelFont, k.accent, SPACING, TextAlign::left, s.label, l.label.x, baseline(panelFont, l.label.y, l.label.h));
  const Rect& fr = l.field;
  const double bw = k.fieldBorderPx * px;
  c.beginPath();
  if (hud) c.rect(fr.x, fr.y, fr.w, fr.h);
  else c.rrect(fr.x, fr.y, fr.w, fr.h, k.fieldRadius);
  c.fillStyle = k.fieldFill;
  c.fill();
  c.beginPath();
  if (hud) c.rect(fr.x + bw / 2, fr.y + bw / 2, fr.w - bw, fr.h - bw);
  else c.rrect(fr.x + bw / 2, fr.y + bw / 2, fr.w - bw, fr.h - bw, k.fieldRadius - bw / 2);
  c.strokeStyle = k.fieldBorder;
  c.lineWidth = bw;
  c.stroke();

  Font ff = fontOf(k.fieldFamily, 400, FIELD_FONT);
  const double fs = 0.25 * FIELD_FONT;
  const double tx = fr.x + bw + FIELD_PAD_X, base = baseline(ff, fr.y + bw + FIELD_PAD_Y, FIELD_FONT * LINE);
  c.save();
  c.beginPath();
  // Clips to the inside of the border, so wide letters, such as twelve that each show as two,
  // can't run over the frame or the button.
  c.rect(fr.x + bw, fr.y + bw, fr.w - 2 * bw, fr.h - 2 * bw);
  c.clip();
  Shown shown = shownField(s.field);
  auto xAt = [&](size_t i) { return tx + textWidth(ff, fs, std::string_view(shown.text).substr(0, shown.at[i])); };
  // The selection is painted before the text so that the letters stay clear on top. It spans shown
  // letters, so one selected "ß" marks both.
  if (s.focused && s.field.hasSelection()) {
    double x0 = xAt(s.field.selStart()), x1 = xAt(s.field.selEnd());
    c.fillStyle = k.selection;
    c.fillRect(x0, fr.y + bw + FIELD_PAD_Y, x1 - x0, FIELD_FONT * LINE);
  }
  if (shown.text.empty()) {
    // The two dimmings multiply: while busy the placeholder is at 0.5 * 0.45 = 0.225.
    c.globalAlpha = a * 0.45;
    text(c, ff, k.fieldText, fs, TextAlign::left, "ENTER NAME", tx, base);
    c.globalAlpha = a;
  } else {
    text(c, ff, k.fieldText, fs, TextAlign::left, shown.text, tx, base);
  }
  if (s.focused && s.caretOn && !s.field.hasSelection()) {
    c.fillStyle = k.fieldText;
    // Centred in the letter spacing before the boundary, clear of the letters on both sides.
    const double cw = std::max(px, 0.12 * U), cx = xAt(s.field.caret()) - fs / 2;
    // The bar reaches from 0.85 em above the baseline to 0.2 em below it.
    c.fillRect(cx - cw / 2, base - FIELD_FONT * 0.85, cw, FIELD_FONT * 1.05);
  }
  // The clip has to end here, because SUBMIT lies outside the field.
  c.restore();
  c.globalAlpha = a;
  button(c, k, hud, l.submit, "SUBMIT", s.hover == Hot::submit && !s.busy, px);
  // The list's row backgrounds rely on full opacity and don't set it themselves.
  c.globalAlpha = 1;
}

// The score list (or its message), clipped to its box and scrolled, and its thumb.
void drawList(Canvas& c, const Look& k, const PanelState& s, const PanelLayout& l, const Font& panelFont) {
  const bool hud = s.hud;
  const double px = l.px;
  c.save();
  c.beginPath();
  c.rect(l.list.x, l.list.y, l.list.w, l.list.h);
  c.clip();
  const double x0 = l.list.x, w = l.list.w;
  // Paints what lies behind one row. The HUD gives each row a line at its foot and the highlighted
  // one a tint and a bar at the left; ARCADE shades alternate rows, and the highlight replaces
  // that shade.
  auto rowBack = [&](double y, double h, bool odd, bool me) {
    if (hud) {
      if (me) {
        c.fillStyle = rgba(251, 136, 45, .10);
        c.fillRect(x0, y, w, h);
        c.fillStyle = hexc(0xfb882d);
        c.fillRect(x0, y, 2 * px, h);
      }
      c.fillStyle = rgba(255, 255, 255, .06);
      c.fillRect(x0, y + h - px, w, px);
    } else if (me || odd) {
      c.fillStyle = me ? rgba(22, 189, 250, .15) : rgba(255, 255, 255, .03);
      c.beginPath();
      c.rrect(x0, y, w, h, ROW_RADIUS);
      c.fill();
    }
  };
  // Scrolling moves the content up under a fixed clip, so s.scroll must already lie between 0 and
  // maxScroll.
  const double top = l.list.y - s.scroll;
  if (s.message) {
    double h = l.contentH;
    c.globalAlpha = 0.7;
    // Passed as an odd row so that the message gets the ARCADE shade as well.
    rowBack(top, h, true, false);
    text(c, panelFont, k.text, SPACING, TextAlign::center, *s.message, x0 + w / 2,
         baseline(panelFont, top + MSG_PAD_Y, FONT * LINE));
    c.globalAlpha = 1;
  } else {
    for (size_t i = 0; i < s.rows.size(); ++i) {
      double y = top + double(i) * l.rowH;
      // Rows wholly outside the box are skipped before their text is measured; rows partly in view
      // are drawn and trimmed by the clip.
      if (y + l.rowH < l.list.y || y > l.list.y + l.list.h) continue;
      const ScoreEntry& e = s.rows[i];
      const bool me = s.highlight > 0 && e.rank == s.highlight;
      // Counting from one, the first row is odd, so an even index gets the shade.
      rowBack(y, l.rowH, i % 2 == 0, me);
      const double lineTop = y + ROW_PAD_Y;
      const std::array<RowCell, 5> cells = rowCells(s, l, e);
      const Color colours[5] = {k.rank, k.text, k.text, k.text, hud ? (me ? hexc(0xfb882d) : k.text) : k.accent};
      for (int j = 0; j < 5; ++j) {
        const RowCell& cell = cells[j];
        c.globalAlpha = j == 2 || j == 3 ? 0.7 : 1;
        // Fonts differ in size from cell to cell, and each is centred in the same line box. A
        // right-aligned cell is drawn from its right edge, so scores line up there.
        text(c, cell.font, colours[j], cell.spacing, cell.right ? TextAlign::right : TextAlign::left, cell.text,
             cell.right ? cell.x + cell.w : cell.x, baseline(cell.font, lineTop, FONT * LINE));
      }
      c.globalAlpha = 1;
    }
  }
  c.restore();
  if (l.maxScroll > 0) {
    // A thin thumb shows that the list scrolls and where it stands.
    double th = std::max(2 * U, l.list.h * l.list.h / l.contentH);
    // The thumb's share of the box is the visible share of the content, but at least 2 * U. With a
    // box of 200 and content of 500 it is 80 tall where that exceeds the minimum; at the full
    // scroll of 300 its top is 120 down, so it ends at the foot.
    double ty = l.list.y + (l.list.h - th) * (s.scroll / l.maxScroll);
    c.fillStyle = hud ? rgba(110, 170, 230, .35) : rgba(160, 136, 252, .4);
    c.fillRect(l.list.x + l.list.w - 3 * px, ty, 2 * px, th);
  }
}

}  // namespace

// Expects l to come from layoutPanel with the same state, and the scroll to be clamped already.
// The body goes first because the rest is painted over it, and the outer save keeps the caller's
// canvas settings intact.
void drawPanel(Canvas& c, const PanelState& s, const PanelLayout& l) {
  const Look& k = lookOf(s.hud);
  c.save();
  if (s.hud) drawHudBody(c, l.panel, l.px);
  else drawArcadeBody(c, l.panel, l.px);
  drawHeader(c, k, s, l);
  const Font panelFont = fontOf(k.family, k.weight, FONT);
  if (s.form) drawForm(c, k, s, l, panelFont);
  // With no height left for the list there is nothing to clip or scroll, so it is left out
  // entirely.
  if (l.list.h > 0) drawList(c, k, s, l, panelFont);
  // Note, then CONTINUE.
  {
    Font nf = fontOf(k.family, k.weight, NOTE);
    for (size_t i = 0; i < l.noteLines.size(); ++i)
      text(c, nf, k.muted, SPACING, TextAlign::left, l.noteLines[i], l.note.x,
           baseline(nf, l.note.y + double(i) * NOTE * LINE, NOTE * LINE));
  }
  if (s.cont) button(c, k, s.hud, l.cont, "CONTINUE", s.hover == Hot::cont, l.px);
  c.restore();
}

}  // namespace zk
