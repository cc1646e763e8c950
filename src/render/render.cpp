// render(): composes one frame: the shaken game layer in the current view, the flash, the animation layers.
#include "render/render.h"

#include <cmath>

#include "game/game.h"
#include "render/drawing.h"
#include "render/layers.h"

namespace zk {

namespace {

// The animation layers: backdrop or orbits on bg and orbit; title, chips, capsules, paddle and banner on fx.
// Capsules and paddle take the shake (sx, sy); nothing else there does.
void drawActorLayers(Game& g, Layers& layers, double sx, double sy) {
  // Filled in by the animation actors.
  (void)g, (void)layers, (void)sx, (void)sy;
}

}  // namespace

void render(Game& g, Layers& layers) {
  const State& S = g.S;
  const bool hud = g.view == "hud";
  layers.planetVisible = layers.orbitVisible = hud;

  // Screen shake, kept to whole layer pixels so cached art and brick images copy without filtering.
  double sx = 0, sy = 0;
  if (S.shake != 0) {
    sx = g.rand(-S.shake, S.shake) / 2;
    sy = g.rand(-S.shake, S.shake) / 2;
    if (g.scale > 0) sx = std::round(sx * g.scale) / g.scale, sy = std::round(sy * g.scale) / g.scale;
  }

  Drawing* d = drawingFor(g, layers);
  if (d) {
    Canvas& c = d->ctx;
    c.reset();
    // In ARCADE play the field's art is copied over every pixel, which clears the layer as well.
    const bool cleared = !hud && S.mode != "title";
    if (!cleared) layers.game.clear();
    d->sx = sx, d->sy = sy;
    d->home();

    if (hud) {
      if (S.mode != "title") {
        drawBricks(*d, g);
        drawDynamite(*d, g);
        drawParticles(*d, g);
      }
    } else {
      if (S.mode == "title") {
        drawArcadeTitle(*d, g);
      } else {
        drawField(*d);
        drawHud(*d, g);
        drawBricks(*d, g);
        drawBalls(*d, g);
        drawDynamite(*d, g);
        drawParticles(*d, g);
      }
      drawViewTabs(*d, g);
    }
    drawFlash(*d, g);
  }

  drawActorLayers(g, layers, sx, sy);
}

}  // namespace zk
