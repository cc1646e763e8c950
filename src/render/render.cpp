// render(): composes one frame: the shaken game layer in the current view, the flash, the animation layers.
#include "render/render.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "game/game.h"
#include "render/actors.h"
#include "render/drawing.h"
#include "render/options_overlay.h"
#include "render/hud.h"
#include "render/layers.h"

namespace zk {

// Canvases over the three animation layers, remade when the layers are resized.
struct ActorDrawing {
  explicit ActorDrawing(Layers& l) : bg(l.bg.cairo()), orbit(l.orbit.cairo()), fx(l.fx.cairo()), sizeGen(l.sizeGen) {}
  Canvas bg, orbit, fx;
  unsigned sizeGen;
  // While the game is paused the chips, capsules and paddle stand still: they are drawn once into a
  // raster of their own, which each paused frame copies (only where the banner drew over it), so that
  // only the banner is drawn anew. stillKey says what the raster shows; 0 is nothing.
  std::unique_ptr<Raster> still;
  uint64_t stillKey = 0;
};

namespace {

// Each layer is cleared only where its canvas drew last frame (most of an animation layer stays empty),
// and where the layer's first drawing is a cached image copied whole, that copy replaces the clear.
// Once drawn, the layer notes where its pixels changed, for a compositor that updates only those.
void noteChanges(Surface& layer, Canvas& c) {
  layer.markDrawn(c.changed());
  c.forgetChanged();
}

// Made by beginFrame(), before the layers are shared out between threads.
ActorDrawing& actorDrawing(Layers& layers) { return *layers.actorDrawing; }

void stage(const Game& g, Canvas& c) {
  c.reset();
  c.setTransform(g.scale, 0, 0, g.scale, 0, 0);
}

}  // namespace

// The backdrop (ARCADE) or the orbits (HUD) on bg and orbit.
void renderBackLayers(const Game& g, Layers& layers, Actors& A) {
  ActorDrawing& ad = actorDrawing(layers);
  const bool hud = g.view == View::hud;
  ad.bg.clearDrawn();
  stage(g, ad.bg);
  if (hud) {
    A.orbitBack.draw(ad.bg, 0, 0);
    ad.orbit.clearDrawn();
    stage(g, ad.orbit);
    A.orbitFront.draw(ad.orbit, 0, 0);
  } else {
    A.backdrop.draw(ad.bg, 0, 0);
  }
  for (Canvas* c : {&ad.bg, &ad.orbit}) c->settle();  // a layer that drew nothing owes its clear
  noteChanges(layers.bg, ad.bg);
  if (hud) noteChanges(layers.orbit, ad.orbit);
}

namespace {

// Chips, capsules and paddle: what the pause freezes on fx.
void drawPlayActors(const Game& g, Canvas& fx, Actors& A, double sx, double sy) {
  const bool hud = g.view == View::hud;
  const State& S = g.S;
  for (int i = 0; i < int(A.legend.size()); ++i) {
    if (hud) {
      Pt slot = legendSlot(i);
      A.legend[size_t(i)].hud->draw(fx, slot.x, slot.y, 0.5);
    } else A.legend[size_t(i)].arcade->draw(fx, 964, 104 + 38 * i, 0.7);
  }
  for (const Capsule& c : S.caps) {
    const auto& actor = hud ? c.hud : c.arcade;
    if (actor) actor->draw(fx, c.x - 40 + sx, c.y - 20 + sy);
  }
  if (S.mode != Mode::over) A.paddleActor.draw(fx, hud, S.paddle.x - PADDLE_CX + sx, PADDLE_Y - PADDLE_CY + sy);
}

// What a paused frame's chips, capsules and paddle look like: the view, where each capsule is and which
// actor draws it (a timer may still drop one during a pause), and the paddle. The actors themselves
// do not advance while paused.
uint64_t stillKeyOf(const Game& g) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  auto mixDouble = [&mix](double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    mix(bits);
  };
  mix(g.view == View::hud);
  for (const Capsule& c : g.S.caps) {
    mixDouble(c.x), mixDouble(c.y);
    mix(reinterpret_cast<uintptr_t>(c.hud.get())), mix(reinterpret_cast<uintptr_t>(c.arcade.get()));
  }
  mixDouble(g.S.paddle.x);
  mix(g.S.mode == Mode::over);
  return h | 1;  // never 0
}

}  // namespace

// Title, chips, capsules, paddle and banner on fx. Capsules and paddle take the shake; nothing else does.
void renderFxLayer(const Game& g, Layers& layers, Actors& A) {
  ActorDrawing& ad = actorDrawing(layers);
  const bool hud = g.view == View::hud;
  const State& S = g.S;
  const double sx = layers.shakeX, sy = layers.shakeY;
  const bool paintedElsewhere = layers.fxPaintedElsewhere;
  ad.fx.clearDrawn(paintedElsewhere);
  layers.fxPaintedElsewhere = false;
  Canvas& fx = ad.fx;
  stage(g, fx);
  if (S.mode == Mode::title && g.title) {
    g.title->draw(fx, 0, 0);
  } else if (S.paused && sx == 0 && sy == 0 && !paintedElsewhere) {
    if (const uint64_t key = stillKeyOf(g); !ad.still || key != ad.stillKey) {
      if (!ad.still) ad.still = std::make_unique<Raster>(fx.width(), fx.height());
      Canvas& sc = ad.still->ctx();
      sc.clearDrawn(true);
      stage(g, sc);
      drawPlayActors(g, sc, A, 0, 0);
      sc.settle();
      sc.check();
      ad.stillKey = key;
    }
    fx.replaceWith(*ad.still, 0, 0);
    stage(g, fx);
  } else {
    ad.stillKey = 0;
    drawPlayActors(g, fx, A, sx, sy);
  }
  A.banner.draw(fx, hud, 0, 0);
  drawOptions(fx, g);
  fx.settle();
  noteChanges(layers.fx, fx);
}

void beginFrame(Game& g, Layers& layers, const Actors* actors) {
  auto& ad = layers.actorDrawing;
  if (actors && (!ad || ad->sizeGen != layers.sizeGen)) ad = std::make_shared<ActorDrawing>(layers);
  const State& S = g.S;
  // Screen shake, kept to whole layer pixels so cached art and brick images copy without filtering.
  // None while paused: the shake decays only as the game runs, and a blast chain still striking would
  // leave the paused stage jittering.
  double sx = 0, sy = 0;
  if (S.shake != 0 && !S.paused) {
    sx = g.looksRand(-S.shake, S.shake) / 2;
    sy = g.looksRand(-S.shake, S.shake) / 2;
    if (g.scale > 0) sx = std::round(sx * g.scale) / g.scale, sy = std::round(sy * g.scale) / g.scale;
  }
  layers.shakeX = sx, layers.shakeY = sy;
}

void renderGame(Game& g, Layers& layers) {
  const State& S = g.S;
  const bool hud = g.view == View::hud;
  layers.planetVisible = layers.orbitVisible = hud;
  const double sx = layers.shakeX, sy = layers.shakeY;
  Drawing* d = drawingFor(g, layers);
  if (d) {
    Canvas& c = d->ctx;
    c.reset();
    // Cleared where it was drawn; the HUD and ARCADE play then copy their base art, which stands in for
    // the clear, and where that art is the same as last frame's only what was drawn over it comes back.
    c.clearDrawn();
    d->sx = sx, d->sy = sy;
    d->home();

    if (hud) {
      if (S.mode == Mode::title) {
        drawHudTitle(*d, g);
      } else {
        drawHudField(*d);
        drawHudTelemetry(*d, g);
        drawHudLedger(*d, g);
        drawHudStrips(*d, g);
        drawBricks(*d, g);
        drawHudBalls(*d, g);
        drawDynamite(*d, g);
        drawParticles(*d, g);
      }
      drawHudFrame(*d);
      drawHudHeader(*d, g);
    } else {
      if (S.mode == Mode::title) {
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
    c.settle();  // a frame that drew nothing still owes its clear
    noteChanges(layers.game, c);
  }
}

void renderActors(const Game& g, Layers& layers, Actors& actors) {
  renderBackLayers(g, layers, actors);
  renderFxLayer(g, layers, actors);
}

void render(Game& g, Layers& layers, Actors* actors) {
  beginFrame(g, layers, actors);
  renderGame(g, layers);
  if (actors) renderActors(g, layers, *actors);
}

}  // namespace zk
