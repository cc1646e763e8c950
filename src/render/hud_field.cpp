// The HUD playfield (background, sector grid, frame, ticks, defence line), the HUD brick images and live
// brick effects, and the HUD balls (heat colour, trails, glow, plasma core, reticle).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "game/game.h"
#include "game/brick.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

namespace {

constexpr double TAU = 2 * std::numbers::pi;
constexpr double MARGIN = 20;  // beyond the stage by more than any shake

void paintField(Canvas& c) {
  c.fillStyle = rgba(3, 9, 16, 0.64);
  c.fillRect(276, 64, 648, 736);

  c.fillStyle = rgba(110, 170, 230, 0.035);  // sector grid: column borders, every second brick row
  for (int col = 1; col < COLS; ++col) c.fillRect(276 + BW * col, 64, 1, 736);
  for (double y = BRICK_TOP; y < H; y += 2 * BH) c.fillRect(276, y, 648, 1);

  c.beginPath();
  c.moveTo(273, 800);
  c.lineTo(273, 61);
  c.lineTo(927, 61);
  c.lineTo(927, 800);
  c.strokeStyle = rgba(110, 170, 230, 0.08);
  c.lineWidth = 6;
  c.stroke();
  c.strokeStyle = LINE;
  c.lineWidth = 1.2;
  c.stroke();

  c.beginPath();
  c.moveTo(273, 82);
  c.lineTo(273, 61);
  c.lineTo(294, 61);
  c.moveTo(927, 82);
  c.lineTo(927, 61);
  c.lineTo(906, 61);
  c.strokeStyle = HP.accent;
  c.lineWidth = 2;
  c.stroke();

  c.fillStyle = LINE;
  for (int col = 0; col <= COLS; ++col) c.fillRect(276 + BW * col, 56, 1, 5);

  c.save();
  c.setLineDash({4, 6});
  c.beginPath();
  c.moveTo(276, PADDLE_Y + 22);
  c.lineTo(924, PADDLE_Y + 22);
  c.strokeStyle = rgba(251, 136, 45, 0.22);
  c.lineWidth = 1;
  c.stroke();
  c.restore();
  txt(c, "DEFENCE LINE", 284, 778, FU(8.5), rgba(251, 136, 45, 0.5), TextAlign::left, 3);
}

}  // namespace

void paintHudBase(Canvas& c) {
  paintField(c);
  paintTelemetryFixed(c);
  paintLedgerFixed(c);
  paintStripsFixed(c);
}

// The field together with the fixed art of the three panels: one copy that also clears the layer.
void drawHudField(Drawing& d) {
  HudDrawing& h = d.hudCaches();
  if (!h.base.image.raster) h.base = d.makeArt(-MARGIN, -MARGIN, W + 2 * MARGIN, H + 2 * MARGIN, paintHudBase);
  d.replaceWith(h.base);
}

// ---- bricks ----

void paintHudBrick(Canvas& c, Color edge, Color fillA, Color fillB, Color top) {
  Gradient body = Canvas::createLinearGradient(0, 0, 0, 20);
  body.addColorStop(0, fillA).addColorStop(1, fillB);
  c.fillStyle = body;
  c.fillRect(2, 2, 50, 20);
  c.fillStyle = top;
  c.fillRect(2, 2, 50, 2);
  c.fillStyle = edge;
  c.fillRect(2, 4, 3, 18);
  c.strokeStyle = edge;
  c.lineWidth = 1;
  c.strokeRect(2.5, 2.5, 49, 19);
  c.strokeStyle = rgba(255, 255, 255, 0.10);
  c.strokeRect(5.5, 5.5, 43, 13);
  c.fillStyle = edge;
  c.beginPath();
  c.moveTo(52, 15);
  c.lineTo(52, 22);
  c.lineTo(45, 22);
  c.closePath();
  c.fill();
}

void paintHudBrickFor(Canvas& c, const Brick& b) {
  switch (b.type) {
    case 's': {
      const Color pale = hex(0xdfe8f2);
      paintHudBrick(c, pale, hex(0x9fb3c8, 0x55 / 255.0), hex(0x3a4a5c, 0x88 / 255.0), hex(0xffffff));
      c.fillStyle = pale;  // one pip per hit point left, right to left
      for (int i = 0; i < std::min(b.hp, 4); ++i) c.fillRect(42 - 5 * i, 15, 3, 3);
      break;
    }
    case 'g':
      paintHudBrick(c, HUD.orange, withAlpha(HUD.orange, 0x44), hex(0x2a1608, 0x66 / 255.0), hex(0xffd9a8));
      c.save();
      c.beginPath();
      c.rect(6, 4, 42, 16);
      c.clip();
      c.beginPath();
      for (double x = -24; x < 54; x += 7) {
        c.moveTo(x, 24);
        c.lineTo(x + 24, 0);
      }
      c.strokeStyle = withAlpha(HUD.orange, 0x66);
      c.lineWidth = 1.2;
      c.stroke();
      c.restore();
      break;
    case 'x':
      paintHudBrick(c, HUD.red, hex(0x3a0d16, 0x88 / 255.0), hex(0x1a060b, 0x99 / 255.0), HUD.red);
      brickGlyph(c, fonts::font("Rajdhani", 600, 14), HUD.red, "\u2738", 12);
      break;
    case '?':
      paintHudBrick(c, HP.accent, withAlpha(HP.accentSoft, 0xaa), withAlpha(HP.bgDeep, 0x99), HP.accent);
      brickGlyph(c, fonts::font("Rajdhani", 600, 16), HP.text, "?", 12);
      break;
    default: {
      const RainbowFamily& r = RAINBOW[size_t(std::clamp(b.color, 0, 7))];
      paintHudBrick(c, withAlpha(r.base, 0xe6), withAlpha(r.soft, 0xcc), withAlpha(r.dark, 0x66), r.light);
    }
  }
}

const Sprite& hudSpriteFor(Drawing& d, const Brick& b) {
  char key[16];
  int n = 0;
  key[n++] = 'h';
  key[n++] = b.type;
  if (b.type == 'n' || b.type == 's') {
    int v = b.type == 'n' ? b.color : b.hp;
    n += std::snprintf(key + n, sizeof key - size_t(n), "%d", v);
  }
  return brickSprite(d, std::string_view(key, size_t(n)), [&b](Canvas& c) { paintHudBrickFor(c, b); });
}

void drawHudBrickFx(Drawing& d, const Brick& b, double t, double flash) {
  Canvas& c = d.ctx;
  const double x = b.x + 2, y = b.y + 2, w = 50, h = 20;

  // A diagonal light sweep crosses the whole wall every 1400 / 260 s.
  const double S = std::fmod(260 * t, 1400) - 200 + 276;
  const double dd = b.x + 0.6 * b.y - S;
  if (dd > -60 && dd < 20) {
    const double sx = S - 0.6 * b.y;
    c.save();
    c.beginPath();
    c.rect(x, y, w, h);
    c.clip();
    c.globalAlpha = 0.22 * (1 - std::abs(dd + 20) / 40);
    c.fillStyle = hex(0xffffff);
    c.beginPath();
    c.moveTo(sx, y);
    c.lineTo(sx + 14, y);
    c.lineTo(sx + 2, y + h);
    c.lineTo(sx - 12, y + h);
    c.closePath();
    c.fill();
    c.restore();
  }

  if (b.type == 'x') {
    c.fillStyle = HUD.red;
    c.globalAlpha = 0.25 + 0.25 * std::sin(7 * t + b.c) * flash;
    c.fillRect(x, y, w, h);
    c.globalAlpha = 0.9;
    c.strokeStyle = HUD.red;
    c.lineWidth = 1;
    c.strokeRect(x - 2.5, y - 2.5, w + 5, h + 5);
    c.globalAlpha = 1;
  } else if (b.type == '?') {
    c.fillStyle = HP.accent;
    c.globalAlpha = 0.7;
    c.fillRect(x + 4, y + std::fmod(30 * t + 7 * b.c, 20), w - 8, 1);
    c.globalAlpha = 1;
  }

  if (b.hit > 0) {
    const double k = std::min(b.hit, 1.0) * flash, g = 5 * (1 - std::min(b.hit, 1.0));
    c.save();
    c.shadowColor = HP.accent;
    c.shadowBlur = 10;
    c.globalAlpha = k;
    c.strokeStyle = hex(0xffffff);
    c.lineWidth = 1.5;
    c.strokeRect(x - g, y - g, w + 2 * g, h + 2 * g);
    c.globalAlpha = 0.35 * k;
    c.fillStyle = hex(0xffffff);
    c.fillRect(x, y, w, h);
    c.restore();
  }
}

// ---- balls ----

namespace {

uint32_t colorKey(Color c) {
  return uint32_t(std::lround(c.r * 255)) << 16 | uint32_t(std::lround(c.g * 255)) << 8 | uint32_t(std::lround(c.b * 255));
}

// A stroked segment with round caps, as the shape it covers, filled: small shapes then take the canvas's
// own rasteriser instead of Cairo's stroker.
void roundSegment(Canvas& c, double x0, double y0, double x1, double y1, double width) {
  const double r = width / 2, a = std::atan2(y1 - y0, x1 - x0), q = std::numbers::pi / 2;
  c.beginPath();
  c.arc(x1, y1, r, a - q, a + q);
  c.arc(x0, y0, r, a + q, a + 3 * q);
  c.closePath();
  c.fill();
}

// Round-capped arcs of radius r and line width w around (x, y), from each start angle over `sweep`, as
// one fill. The caps are round because the trail above set them and nothing sets them back.
void arcBands(Canvas& c, double x, double y, double r, double w, const double* starts, int n, double sweep) {
  const double h = w / 2, pi = std::numbers::pi;
  c.beginPath();
  for (int i = 0; i < n; ++i) {
    const double a = starts[i], e = a + sweep;
    c.moveTo(x + (r + h) * std::cos(a), y + (r + h) * std::sin(a));
    c.arc(x, y, r + h, a, e);
    c.arc(x + r * std::cos(e), y + r * std::sin(e), h, e, e + pi);  // the cap ahead
    c.arc(x, y, r - h, e, a, true);
    c.arc(x + r * std::cos(a), y + r * std::sin(a), h, a + pi, a + 2 * pi);  // the cap behind
    c.closePath();
  }
  c.fill();
}

// A round-capped radial tick from radius r0 to r1 at angle a, line width w.
void tick(Canvas& c, double x, double y, double a, double r0, double r1, double w) {
  const double ca = std::cos(a), sa = std::sin(a);
  roundSegment(c, x + r0 * ca, y + r0 * sa, x + r1 * ca, y + r1 * sa, w);
}

// Sprites by heat colour. A busy multiball shows up to about 45 colours in a frame, drifting as balls
// speed up: when the set is full, the colour stamped longest ago makes way. (Emptying the set instead
// had every colour on the field painted anew in one frame.)
PhasedSprite& spriteOf(Drawing& d, std::map<uint32_t, HudDrawing::HeatSprite>& set, uint32_t key, uint64_t frame) {
  constexpr size_t MAX_COLOURS = 48;
  auto it = set.find(key);
  if (it == set.end()) {
    if (set.size() >= MAX_COLOURS) {
      auto oldest = std::min_element(set.begin(), set.end(),
                                     [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
      d.recycle(oldest->second.sprite);
      set.erase(oldest);
    }
    it = set.emplace(key, HudDrawing::HeatSprite{}).first;
  }
  it->second.used = frame;
  return it->second.sprite;
}

}  // namespace

void drawHudBalls(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  HudDrawing& cache = d.hudCaches();
  const State& S = g.S;
  const bool mega = S.effects.mega > 0;
  const uint64_t frame = ++cache.ballFrame;
  cache.mapsLeft = 1;
  for (const Ball& b : S.balls) {
    const double heat = ballHeat(b, mega);
    const Color col = heatColor(heat);
    const uint32_t key = colorKey(col);

    // The trail: round-capped segments, each on its own.
    c.globalCompositeOperation = Composite::lighter;
    c.fillStyle = col;
    const int n = b.trail.n;
    for (int i = 1; i < n; ++i) {
      double k = double(i) / n;
      c.globalAlpha = k * (0.35 + 0.35 * heat);
      const Point &p0 = b.trail.p[size_t(i - 1)], &p1 = b.trail.p[size_t(i)];
      roundSegment(c, p0.x, p0.y, p1.x, p1.y, 8 * (1.1 + 0.6 * heat) * k);
    }
    // Glow and core come from sprites painted once per colour: a radial gradient per ball is costly.
    c.globalAlpha = 1;
    d.stamp(spriteOf(d, cache.glow, key, frame), 4 * BALL_R,
            [&col, &cache](Canvas& a, int phase) {  // two references: std::function holds them without allocating
              Gradient gr = Canvas::createRadialGradient(0, 0, 0, 0, 0, 4 * BALL_R);
              gr.addColorStop(0, col).addColorStop(1, rgba(0, 0, 0, 0));
              a.globalAlpha = 0.5;
              a.fillStyle = gr;
              a.beginPath();
              a.arc(0, 0, 4 * BALL_R, 0, TAU);
              if (cache.glowFill[size_t(phase)].fill(a, cache.mapsLeft > 0)) cache.mapsLeft--;
            },
            b.x, b.y);
    c.globalCompositeOperation = Composite::sourceOver;
    d.stamp(spriteOf(d, cache.core, key, frame), BALL_R,
            [&col, &cache](Canvas& a, int phase) {
              Gradient gr = Canvas::createRadialGradient(-2, -2, 0.5, 0, 0, BALL_R);
              gr.addColorStop(0, hex(0xffffff)).addColorStop(0.55, hex(0xe9fbff)).addColorStop(1, col);
              a.fillStyle = gr;
              a.beginPath();
              a.arc(0, 0, BALL_R - 1, 0, TAU);
              if (cache.coreFill[size_t(phase)].fill(a, cache.mapsLeft > 0)) cache.mapsLeft--;
            },
            b.x, b.y);

    // The reticle: arcs turn clockwise, ticks the other way at half the rate.
    const double a0 = S.time * (2 + 4 * heat);
    const double arcs[3] = {a0, a0 + TAU / 3, a0 + 2 * TAU / 3};
    c.fillStyle = col;
    c.globalAlpha = 0.9;
    arcBands(c, b.x, b.y, BALL_R + 4, 1.2, arcs, 3, 1.1);
    c.globalAlpha = 0.6;
    for (int i = 0; i < 4; ++i) tick(c, b.x, b.y, -0.5 * a0 + i * std::numbers::pi / 2, BALL_R + 7, BALL_R + 10, 1.2);
    c.globalAlpha = 1;
  }
}

}  // namespace zk
