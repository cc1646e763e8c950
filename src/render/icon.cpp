// The application icon: ARCADE bricks, a glowing ball and the paddle on the page's dark tile.
#include "render/icon.h"

#include <cmath>

#include "canvas/canvas.h"
#include "game/brick.h"
#include "render/drawing.h"
#include "render/tokens.h"

namespace zk {

namespace {

constexpr double UNITS = 64;  // the icon is designed on a 64 × 64 grid

void roundRect(Canvas& c, double x, double y, double w, double h, double r) {
  c.beginPath();
  c.rrect(x, y, w, h, r);
  c.fill();
}

}  // namespace

void drawIcon(Canvas& c, double px) {
  c.save();
  c.scale(px / UNITS, px / UNITS);

  // The tile: the page's colours, with the stage's line colour as its rim.
  Gradient tile = Canvas::createLinearGradient(0, 2, 0, 62);
  tile.addColorStop(0, P.bg).addColorStop(1, P.bgDeep);
  c.fillStyle = tile;
  roundRect(c, 2, 2, 60, 60, 13);
  c.strokeStyle = P.primarySoft;
  c.lineWidth = 1.5;
  c.beginPath();
  c.rrect(2.75, 2.75, 58.5, 58.5, 12.25);
  c.stroke();

  // Two rows of rainbow bricks, one knocked out where the ball came through. A brick's 54 × 24 cell
  // is drawn a third of its size.
  const double bw = 18, k = bw / 54;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 2) continue;
      Brick b;
      b.color = row * 3 + col;
      c.save();
      c.translate(5 + col * bw, 10 + row * 9);
      c.scale(k, k);
      paintArcadeBrick(c, b);
      c.restore();
    }

  // The ball: a glow added to what is below, then the core.
  const double bx = 41, by = 33;
  c.globalCompositeOperation = Composite::lighter;
  Gradient glow = Canvas::createRadialGradient(bx, by, 0, bx, by, 10);
  glow.addColorStop(0, P.accent).addColorStop(1, rgba(0, 0, 0, 0));
  c.fillStyle = glow;
  c.beginPath();
  c.arc(bx, by, 10, 0, 2 * M_PI);
  c.fill();
  c.globalCompositeOperation = Composite::sourceOver;
  Gradient core = Canvas::createRadialGradient(bx - 1.3, by - 1.3, 0.4, bx, by, 3.6);
  core.addColorStop(0, hex(0xffffff)).addColorStop(0.5, hex(0xbfeeff)).addColorStop(1, P.accent);
  c.fillStyle = core;
  c.beginPath();
  c.arc(bx, by, 3.6, 0, 2 * M_PI);
  c.fill();

  // The paddle under it, in the primary gradient with a light edge on top.
  Gradient body = Canvas::createLinearGradient(0, 47, 0, 54);
  body.addColorStop(0, tokens.gradients.primary[0]).addColorStop(1, tokens.gradients.primary[1]);
  c.fillStyle = body;
  roundRect(c, 17, 47, 30, 7, 3.5);
  c.globalAlpha = 0.6;
  c.fillStyle = P.text;
  roundRect(c, 21, 48, 22, 1.5, 0.75);
  c.globalAlpha = 1;

  c.restore();
}

}  // namespace zk
