// Drawing both views share: the brick loop, the dynamite ring, particles, laser bolts, popups, the flash.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/game.h"
#include "game/brick.h"
#include "render/drawing.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

namespace {

constexpr double TAU = 2 * std::numbers::pi;
constexpr double POPUP_LIFE = 1.1;    // seconds until a popup has faded out
constexpr double POPUP_RISE = 40;     // stage units per second
constexpr double MUZZLE_TIME = 0.08;  // seconds the HUD muzzle flare lasts
constexpr double MUZZLE_Y = 712;      // the paddle's top, where bolts leave it

void brickShape(Canvas& c, const Brick& b) {
  c.beginPath();
  c.rrect(b.x + 2, b.y + 2, 50, 20, 5);
}

// A stroked circle as the ring it covers, filled: small ones then take the canvas's own rasteriser.
void ring(Canvas& c, double x, double y, double r, double w) {
  double outer = r + w / 2, inner = r - w / 2;
  c.beginPath();
  c.arc(x, y, outer, 0, TAU);
  if (inner > 0) {
    c.moveTo(x + inner, y);
    c.arc(x, y, inner, 0, TAU, true);
  }
  c.fill();
}

}  // namespace

void drawBricks(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const double t = g.S.time;
  const bool hud = g.view == View::hud;
  for (const Brick& b : g.S.bricks) {
    if (!b.alive) continue;
    d.drawSprite(spriteFor(d, g, b), b.x - 4, b.y - 4, 62, 32);
    if (hud) {
      drawHudBrickFx(d, b, t, flashScale(g.settings));
      continue;
    }

    if (b.type == 'x') {
      // A pulse, each column out of phase.
      c.globalCompositeOperation = Composite::lighter;
      c.globalAlpha = 0.25 + 0.2 * std::sin(6 * t + b.c) * flashScale(g.settings);
      c.fillStyle = WARM.accent[1];
      brickShape(c, b);
      c.fill();
      c.globalCompositeOperation = Composite::sourceOver;
      c.globalAlpha = 1;
    } else if (b.type == 's' || b.type == 'g') {
      // A light band crossing the brick for 1.68 s every 4.8 s, earlier for each column right and row down.
      double phase = std::fmod(0.5 * t + 0.06 * b.c + 0.04 * b.r, 2.4) / 2.4;
      if (phase >= 0 && phase < 0.35) {
        double sx = b.x + phase / 0.35 * 74 - 10;
        c.save();
        brickShape(c, b);
        c.clip();
        c.beginPath();
        c.moveTo(sx, b.y);
        c.lineTo(sx + 8, b.y);
        c.lineTo(sx - 2, b.y + 24);
        c.lineTo(sx - 10, b.y + 24);
        c.closePath();
        c.globalAlpha = 0.55;
        c.fillStyle = hex(0xffffff);
        c.fill();
        c.restore();
      }
    }
    if (b.hit > 0) {
      c.globalAlpha = std::min(1.0, b.hit * 0.8) * flashScale(g.settings);
      c.fillStyle = hex(0xffffff);
      brickShape(c, b);
      c.fill();
      c.globalAlpha = 1;
    }
  }
}

void drawDynamite(Drawing& d, Game& g) {
  const State& S = g.S;
  if (!(S.effects.dynamite > 0)) return;
  Canvas& c = d.ctx;
  const double k = 0.5 + 0.5 * std::sin(14 * S.time) * flashScale(g.settings);
  const Color col = g.view == View::hud ? HUD.red : WARM.accent[1];
  c.globalAlpha = 0.5 + 0.5 * k;
  for (const Ball& b : S.balls) {
    c.fillStyle = col;
    ring(c, b.x, b.y, BALL_R + 13 + 3 * k, 2);
    // The fizzing fuse: a spark somewhere new every frame.
    double u = g.looksRand(-4, 4), v = g.looksRand(-2, 2);
    c.fillStyle = hex(0xffd9a8);
    c.beginPath();
    c.arc(b.x + u, b.y - 11 + v, 1.6, 0, TAU);
    c.fill();
  }
  c.globalAlpha = 1;
}

void drawParticles(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const State& S = g.S;
  const bool hud = g.view == View::hud;

  // Sparks and rings.
  for (const Particle& p : S.parts) {
    if (!(p.max > 0)) continue;
    double k = p.life / p.max;
    if (!(k > 0)) continue;
    if (p.ring) {
      c.globalCompositeOperation = Composite::lighter;
      c.globalAlpha = k;
      c.fillStyle = p.color;
      ring(c, p.x, p.y, (1 - k) * p.r + 6, p.w * k);
      c.globalCompositeOperation = Composite::sourceOver;
    } else {
      c.globalAlpha = std::min(1.0, 1.5 * k);
      c.fillStyle = p.color;
      double s = d.scale, cs = std::cos(p.rot) * s, sn = std::sin(p.rot) * s;
      c.setTransform(cs, sn, -sn, cs, (d.sx + p.x) * s, (d.sy + p.y) * s);
      if (hud) c.fillRect(-p.size, -0.6, 2 * p.size, 1.2);  // a glass shard
      else c.fillRect(-p.size / 2, -p.size / 2, p.size, 0.6 * p.size);
      d.home();
    }
  }
  c.globalAlpha = 1;

  // Laser bolts; (x, y) is the tip.
  c.globalCompositeOperation = Composite::lighter;
  for (const Bolt& b : S.bolts) {
    if (!hud) {
      d.at(b.x, b.y);
      c.fillStyle = d.bolt;
      c.fillRect(-2, 0, 4, 26);
      continue;
    }
    d.at(b.x, b.y);
    c.fillStyle = d.hudBolt;
    c.globalAlpha = 0.35;
    c.fillRect(-4, -2, 8, 46);  // sheath
    c.globalAlpha = 1;
    c.fillRect(-1, 0, 2, 44);  // core
    c.fillStyle = hex(0xffffff);
    c.fillRect(-1.5, -3, 3, 5);  // hot tip
    if (b.age < MUZZLE_TIME) {
      d.at(b.x, MUZZLE_Y);
      c.globalAlpha = 1 - b.age / MUZZLE_TIME;
      c.fillStyle = d.muzzle;
      c.beginPath();
      c.arc(0, 0, 16, 0, TAU);
      c.fill();
      c.globalAlpha = 1;
    }
  }
  d.home();
  c.globalCompositeOperation = Composite::sourceOver;

  // Popups rise and fade out over their life.
  c.font = hud ? d.fonts.rajdhani600x18 : d.fonts.audiowide18;
  c.textAlign = TextAlign::center;
  c.letterSpacing = 0;
  for (const Popup& p : S.popups) {
    double a = 1 - p.t / POPUP_LIFE;
    if (!(a > 0)) continue;
    c.globalAlpha = std::min(1.0, a);
    c.fillStyle = p.color;
    c.fillText(p.text, p.x, p.y - POPUP_RISE * p.t);
  }
  c.globalAlpha = 1;
}

void drawFlash(Drawing& d, const Game& g) {
  if (!(g.S.flash > 0)) return;
  Canvas& c = d.ctx;
  c.globalAlpha = std::min(1.0, g.S.flash * 0.35);
  c.fillStyle = rgba(255, 220, 180);
  c.fillRect(-20, -20, 1240, 840);  // the overscan covers the shake
  c.globalAlpha = 1;
}

}  // namespace zk
