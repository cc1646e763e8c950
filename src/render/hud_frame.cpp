// The HUD title overlay, the double frame and the header strip.
#include <cmath>

#include "game/game.h"
#include "game/input.h"
#include "game/text.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

namespace {

// Beyond the stage by more than any shake, so a shaken copy still has art at its edges.
constexpr double MARGIN = 20;
constexpr double HEADER = 64;  // the header's fixed art lies above this

}  // namespace

void paintHudTitle(Canvas& c) {
  Gradient v = Canvas::createRadialGradient(600, 400, 60, 600, 400, 560);
  v.addColorStop(0, rgba(4, 10, 17, 0.72)).addColorStop(1, rgba(4, 10, 17, 0.25));
  c.fillStyle = v;
  c.fillRect(0, 0, 1200, 800);
  txt(c, "H  \u00b7  HALL OF FAME", 600, 764, FU(12), HP.primary, TextAlign::center, 4);
  txt(c, "DEVELOPED BY", 1096, 770, FU(10), HP.textMuted, TextAlign::right, 4);
  txt(c, "VURO", 1166, 771, FD(13), HUD.orange, TextAlign::right, 4);
}

namespace {

void polyline(Canvas& c, std::initializer_list<Pt> pts) {
  c.beginPath();
  bool first = true;
  for (Pt p : pts) {
    first ? c.moveTo(p.x, p.y) : c.lineTo(p.x, p.y);
    first = false;
  }
}

void outerFrame(Canvas& c, Color color, double width) {
  chamfer(c, 6, 6, 1188, 788, 34);
  c.strokeStyle = color;
  c.lineWidth = width;
  c.stroke();
}
void frameHalo(Canvas& c) { outerFrame(c, rgba(110, 170, 230, 0.07), 6); }
void frameLine(Canvas& c) { outerFrame(c, LINE, 1.2); }
void innerFrame(Canvas& c) {
  chamfer(c, 13, 13, 1174, 774, 30);
  c.strokeStyle = LINE_DIM;
  c.lineWidth = 1;
  c.stroke();
}

// The mark's outer stroke, which its inner one overlaps.
void markOuter(Canvas& c) {
  c.lineJoin = LineJoin::miter;
  polyline(c, {{36, 50}, {45, 19}, {56, 38}, {67, 19}, {76, 50}});
  c.strokeStyle = HP.text;
  c.lineWidth = 2.2;
  c.stroke();
}

// The header up to the clock but for markOuter: none of it changes while the HUD view is shown.
void paintHeaderFixed(Canvas& c) {
  c.lineJoin = LineJoin::miter;
  polyline(c, {{44, 50}, {48, 35}, {56, 47}, {64, 35}, {68, 50}});
  c.strokeStyle = HP.primary;
  c.lineWidth = 1.6;
  c.stroke();

  txt(c, "ZENTHRAK", 88, 38, FD(16), HP.text, TextAlign::left, 7);
  txt(c, "BRICK ARCHIVE", 90, 54, FU(9), HP.textMuted, TextAlign::left, 6);
  txt(c, "EVERY BRICK \u00b7 ONE BALL", 470, 34, FU(9), HP.textMuted, TextAlign::right, 3);
  txt(c, "VIEW /", 500, 34, FU(11), HP.textMuted, TextAlign::left, 2);
  chamfer(c, 488, 14, 216, 30, 8);
  c.strokeStyle = LINE_DIM;
  c.lineWidth = 1;
  c.stroke();
  // The HUD view draws this, so its tab is the current one.
  for (const Tab& t : TABS) {
    const bool current = t.view == View::hud;
    txt(c, current ? "HUD" : "ARCADE", t.x + t.w / 2, 34, FU(12), current ? HP.text : HP.textMuted, TextAlign::center, 3);
    if (current) {
      c.fillStyle = HP.accent;
      c.fillRect(t.x + 10, 40, t.w - 20, 2);
    }
  }
  c.globalAlpha = 0.6;
  c.fillStyle = HP.primary;
  c.fillRect(606, 24, 2, 10);
  c.globalAlpha = 1;
  txt(c, "RIVE \u00b7 WEBGL \u00b7 WEBAUDIO", 740, 34, FU(9), HP.textMuted, TextAlign::left, 3);
}

}  // namespace

void paintHudTop(Canvas& c) {
  frameHalo(c);
  frameLine(c);
  innerFrame(c);
  markOuter(c);
  paintHeaderFixed(c);
}

void drawHudTitle(Drawing& d, const Game&) {
  HudDrawing& h = d.hudCaches();
  if (!h.title.image.raster) h.title = d.makeArt(-MARGIN, -MARGIN, W + 2 * MARGIN, H + 2 * MARGIN, paintHudTitle);
  d.replaceWith(h.title);
}

namespace {

// Copies the part of static art within stage box [x0, x1) × [y0, y1); boxes with common edges neither
// overlap nor leave a gap between them.
void blitBox(Drawing& d, const StaticArt& art, double x0, double y0, double x1, double y1) {
  auto px = [&d](double v) { return int(std::lround(v * d.scale)); };
  d.blitPart(art, px(x0) - art.x0, px(y0) - art.y0, px(x1) - px(x0), px(y1) - px(y0));
}

}  // namespace

// The frame together with the header's fixed part, copied over what the frame lies on. Parts that lie on
// each other (the line on its halo, the view tabs on the inner frame) are cached apart and copied in
// turn, so that every pixel blends as it would if painted straight onto the layer. Only the bands along
// the edges hold any of it, so only they are copied.
void drawHudFrame(Drawing& d) {
  HudDrawing& h = d.hudCaches();
  if (!h.top.image.raster) {
    h.topHalo = d.makeArt(0, 0, W, H, frameHalo);
    h.topLine = d.makeArt(0, 0, W, H, [](Canvas& c) {
      frameLine(c);
      innerFrame(c);
      markOuter(c);
    });
    h.top = d.makeArt(0, 0, W, HEADER, paintHeaderFixed);
  }
  // Halo and line lie within 10 units of the edges, their cut corners within 44; the inner frame's
  // within 20 and 48; the header within 64 of the top.
  auto edges = [&d](const StaticArt& art, double e, double c) {
    blitBox(d, art, 0, 0, W, e);
    blitBox(d, art, 0, H - e, W, H);
    blitBox(d, art, 0, e, e, H - e);
    blitBox(d, art, W - e, e, W, H - e);
    for (double x : {e, W - c})
      for (double y : {e, H - c}) blitBox(d, art, x, y, x + c - e, y + c - e);
  };
  edges(h.topHalo, 10, 44);
  edges(h.topLine, 20, 48);
  blitBox(d, h.topLine, 48, 20, 80, 54);  // the mark's outer stroke, beside the corner box
  blitBox(d, h.topLine, 20, 48, 48, 54);  // and below it
  blitBox(d, h.top, 0, 0, W, HEADER);
}

// The header's changing part: the clock and the sub-line. Its fixed part came with the frame.
void drawHudHeader(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const State& S = g.S;
  clockText(g.utc ? g.utc() : utcNowMs(), d.text);
  txt(c, d.text, 1166, 34, FD(11), HP.text, TextAlign::right, 1);

  if (S.mode == Mode::title) {
    if (!g.sound.ready()) {
      c.globalAlpha = 0.6 + 0.4 * std::sin(3 * S.time) * flashScale(g.settings);
      txt(c, "\u266a  PRESS M FOR MUSIC", 1166, 52, FU(10), HP.accent, TextAlign::right, 3);
      c.globalAlpha = 1;
    } else {
      d.text.assign("HI-SCORE ").append(fmt(g.hiScore));
      txt(c, d.text, 1166, 52, FU(10), HP.textMuted, TextAlign::right, 3);
    }
    return;
  }
  int left = 0;
  for (const Brick& b : S.bricks) left += b.alive && b.type != 'g';
  d.text.assign("ROUND ").append(pad2(S.round + 1)).append(" \u00b7 ").append(std::to_string(left)).append(" BRICKS REMAINING");
  txt(c, d.text, 1166, 52, FU(10), HP.textMuted, TextAlign::right, 3);
}

}  // namespace zk
