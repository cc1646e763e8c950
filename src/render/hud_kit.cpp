// The HUD drawing toolkit (texts, chamfered panels, bars, chevrons) and the small rules its panels follow.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "game/capsules.h"
#include "game/game.h"
#include "game/text.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

// Font, fill colour and alignment stay set on the canvas after the call; only the letter spacing
// is put back.
void txt(Canvas& c, std::string_view t, double x, double y, const Font& font, Color color, TextAlign align,
         double spacing) {
  c.font = font;
  c.fillStyle = color;
  c.textAlign = align;
  c.letterSpacing = spacing;
  // The trailing letter space counts in the aligned width; shifting by it puts the glyphs where asked.
  double dx = align == TextAlign::right ? spacing : align == TextAlign::center ? spacing / 2 : 0;
  // With a spacing of 4, text centred on 600 is drawn at 602, and right-aligned text ending at
  // 1166 is drawn at 1170.
  c.fillText(t, x + dx, y);
  c.letterSpacing = 0;
}

std::array<Pt, 8> chamferPoints(double x, double y, double w, double h, double cut) {
  return {{{x + cut, y},
           {x + w - cut, y},
           {x + w, y + cut},
           {x + w, y + h - cut},
           {x + w - cut, y + h},
           {x + cut, y + h},
           {x, y + h - cut},
           {x, y + cut}}};
}

void chamfer(Canvas& c, double x, double y, double w, double h, double cut) {
  auto p = chamferPoints(x, y, w, h, cut);
  c.beginPath();
  c.moveTo(p[0].x, p[0].y);
  for (size_t i = 1; i < p.size(); ++i) c.lineTo(p[i].x, p[i].y);
  // Closing the path draws the eighth side, the top-left cut.
  c.closePath();
}

void hudPanelMeta(Canvas& c, double x, double y, double w, std::string_view meta, bool small) {
  if (meta.empty()) return;
  // The text itself picks the colour: a meta that starts with "LIVE" is lit, other metas are
  // muted.
  Color col = meta.starts_with("LIVE") ? HP.accent : HP.textMuted;
  txt(c, meta, x + w - 14, small ? y + 20 : y + 30, FU(9), col, TextAlign::right, 2);
}

void barTrack(Canvas& c, double x, double y, double w, double h) {
  c.fillStyle = rgba(255, 255, 255, 0.07);
  c.fillRect(x, y, w, h);
}

void barFill(Canvas& c, double x, double y, double w, double v, Color color, double h) {
  // Written as a negation so that NaN draws nothing either.
  if (!(v > 0)) return;
  c.save();
  c.shadowColor = color;
  c.shadowBlur = 8;
  // The gradient spans the full width, not the filled part: at v = 0.25 a bar of 200 fills 50
  // units and gets only a quarter of the way to the accent colour.
  Gradient g = Canvas::createLinearGradient(x, 0, x + w, 0);
  g.addColorStop(0, color).addColorStop(1, HP.accent);
  c.fillStyle = g;
  c.fillRect(x, y, w * std::min(v, 1.0), h);
  // Ends the shadow too, which would otherwise put a glow on whatever is drawn next.
  c.restore();
}

void hudPanel(Canvas& c, double x, double y, double w, double h, std::string_view title, std::string_view meta,
              bool small) {
  chamfer(c, x, y, w, h, 12);
  c.fillStyle = rgba(5, 12, 21, 0.74);
  c.fill();
  Gradient shade = Canvas::createLinearGradient(0, y, 0, y + 60);
  shade.addColorStop(0, rgba(69, 163, 250, 0.10)).addColorStop(1, rgba(69, 163, 250, 0));
  c.fillStyle = shade;
  // Filling keeps the current path, so the chamfer serves the glass, the shade and the outline
  // below. Nothing may begin a new path before that stroke.
  c.fill();
  c.strokeStyle = LINE;
  c.lineWidth = 1;
  c.stroke();

  // Lit corners: top left and bottom right.
  c.strokeStyle = HP.primary;
  c.lineWidth = 2;
  c.beginPath();
  // The 12s here repeat the cut given to chamfer above; change them together, or the lit strokes
  // leave the panel's edge.
  c.moveTo(x, y + 30);
  c.lineTo(x, y + 12);
  c.lineTo(x + 12, y);
  c.lineTo(x + 40, y);
  c.moveTo(x + w - 30, y + h);
  c.lineTo(x + w - 12, y + h);
  c.lineTo(x + w, y + h - 12);
  c.stroke();

  if (small) {
    txt(c, title, x + 14, y + 20, FU(10), HP.textMuted, TextAlign::left, 3);
  } else {
    txt(c, title, x + 16, y + 30, FD(10), HP.text, TextAlign::left, 1);
    c.fillStyle = LINE_DIM;
    c.fillRect(x + 12, y + 44, w - 24, 1);
  }
  hudPanelMeta(c, x, y, w, meta, small);
}

void bar(Canvas& c, double x, double y, double w, double v, Color color, double h) {
  barTrack(c, x, y, w, h);
  barFill(c, x, y, w, v, color, h);
}

void chevron(Canvas& c, double x, double y, Color color) {
  c.strokeStyle = color;
  c.lineWidth = 1.4;
  c.beginPath();
  c.moveTo(x, y - 4);
  c.lineTo(x + 4, y);
  c.lineTo(x, y + 4);
  c.stroke();
}

void chevron(Canvas& c, double x, double y) { chevron(c, x, y, HP.textMuted); }

std::string mmss(double t) {
  // Catches NaN as well as negative times.
  if (!(t > 0)) t = 0;
  if (t > 1e12) t = 1e12;  // a clock run wild still prints digits
  // Minutes run on past an hour: 3725 s gives 62 and 5, shown as "62:05".
  double m = std::floor(t / 60), s = std::floor(std::fmod(t, 60));
  return pad2((long long)m) + ":" + pad2((long long)s);
}

void clockText(double utcMs, std::string& out) {
  out.clear();
  // Floor, not truncation, keeps times before 1970 in the right second: -1 ms belongs to 23:59:59
  // on 31 December 1969. If gmtime_r cannot convert the time, out stays empty.
  std::time_t secs = std::time_t(std::floor(utcMs / 1000));
  std::tm tm{};
  if (!std::isfinite(utcMs) || !::gmtime_r(&secs, &tm)) return;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d %s %d   %02d:%02d:%02d UTC", tm.tm_mday, MON[size_t(tm.tm_mon % 12)],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  out.assign(buf);
}

std::string clockText(double utcMs) {
  std::string s;
  clockText(utcMs, s);
  return s;
}

static_assert(std::size(KINDS) <= 16, "the HUD's capsule index holds four rows of four chips");
// Row by row, four to a row: chip 5 is column 1 of row 1, at (93, 517).
Pt legendSlot(int i) { return {43.0 + 50 * (i % 4), 478.0 + 39 * (i / 4)}; }

// The order of EFFECTS decides which entries are listed, not the time left. With five effects
// running, the first three in the table are shown and more is 2.
ActiveSystems activeSystems(const Effects& on) {
  ActiveSystems a;
  for (const TimedEffect& e : EFFECTS) {
    double left = on.*e.timer;
    if (!(left > 0)) continue;
    const Color color = e.tone == Tone::calm ? HP.primary : e.tone == Tone::warn ? HUD.orange : HUD.red;
    if (a.n < int(a.shown.size())) a.shown[size_t(a.n++)] = {kindOf(e.kind)->short_, left, e.seconds, color};
    else ++a.more;
  }
  return a;
}

std::string secondsText(double t) {
  char buf[32];
  // The upper bound keeps the text well within buf.
  std::snprintf(buf, sizeof buf, "%.1fS", std::clamp(t, 0.0, 1e6));
  return buf;
}

namespace {

// Byte offset of the start of the last code point of s (s not empty).
size_t lastCodePoint(const std::string& s) {
  size_t i = s.size() - 1;
  while (i > 0 && (uint8_t(s[i]) & 0xc0) == 0x80) --i;
  return i;
}

size_t codePoints(const std::string& s) {
  // Counts the bytes that begin a character, so "…" counts as one although it takes three bytes.
  return size_t(std::count_if(s.begin(), s.end(), [](char ch) { return (uint8_t(ch) & 0xc0) != 0x80; }));
}

}  // namespace

// The result goes into s, whose room can be reused from call to call. It may still be wider than
// width, since shortening stops at four characters.
void shortenToFit(Canvas& probe, const Font& f, std::string_view text, double width, std::string& s) {
  // Measured without letter spacing; the canvas state is left as found.
  const Font font = probe.font;
  const double spacing = probe.letterSpacing;
  probe.font = f;
  probe.letterSpacing = 0;
  s.assign(text);
  while (probe.measureText(s).width > width && codePoints(s) > 4) {
    // From the second pass on, one of the two characters removed is the "…" added before: "ABCDEF"
    // becomes "ABCD…", then "ABC…", where the length limit ends the loop.
    for (int k = 0; k < 2 && !s.empty(); ++k) s.erase(lastCodePoint(s));
    s += "\u2026";
  }
  probe.font = font;
  probe.letterSpacing = spacing;
}

std::string shortenToFit(Canvas& probe, const Font& f, std::string_view text, double width) {
  std::string s;
  shortenToFit(probe, f, text, width, s);
  return s;
}

TimelineWindow timelineWindow(int round) {
  int r = std::max(0, round);
  // Integer division finds the block of eight: round index 13 gives base 8 and slot 5. Negative
  // rounds count as 0.
  int base = 8 * (r / 8);
  return {base, r - base};
}

// The pointer refers into g.S.balls, so do not keep it once balls are added or removed.
const Ball* vectorBall(const Game& g) {
  for (const Ball& b : g.S.balls)
    if (!b.stuck) return &b;
  return g.S.balls.empty() ? nullptr : &g.S.balls.front();
}

double vectorSpeed(const Ball* b) { return b && !b->stuck ? std::hypot(b->vx, b->vy) : 0; }

// Speeds are re-timed by scaling the velocity, which can land a hair under the cap.
bool atSpeedCap(double sp) { return sp >= MAX_BALL_SPEED - 1e-6; }

Color heatColor(double heat) {
  heat = std::clamp(heat, 0.0, 1.0);
  // Mixes in whole 0 to 255 steps and returns a whole step: halfway between 10 and 21 is 15.5,
  // which becomes 16. Balls whose colours share a key in the sprite caches therefore have the same
  // colour, not just a similar one.
  auto mix = [heat](float a, float b) {
    double ca = std::round(a * 255.0), cb = std::round(b * 255.0);
    return float(std::floor(ca * (1 - heat) + cb * heat + 0.5) / 255.0);
  };
  const Color a = HP.accent, b = HUD.orange;
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 1};
}

double ballHeat(const Ball& b, bool mega) {
  // Comes before the speed test, so even a stuck ball is at full heat under mega.
  if (mega) return 1;
  double sp = b.stuck ? 0 : std::hypot(b.vx, b.vy);
  // Heat rises evenly from speed 400 to 680: 540 gives 0.5, and speeds outside that range give 0
  // or 1.
  return std::clamp((sp - 400) / 280, 0.0, 1.0);
}

}  // namespace zk
