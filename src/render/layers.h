// The five stacked layers of the stage with the drawing caches that live beside them, and their pixel sizes.
#pragma once
#include <memory>

#include "game/geometry.h"
#include "platform/layer_stack.h"

namespace zk {

struct Game;
struct Drawing;
struct ActorDrawing;

constexpr double MAX_DPR = 2;           // main layers never exceed 2 pixels per layout pixel
constexpr double MAX_PLANET_DPR = 1.25; // the soft globe is the costliest per pixel

// The stage in device pixels, each edge rounded as resize() rounds the layers' size: at a ratio up to
// the cap the layers land on it pixel for pixel, never resampled by a pixel's difference.
StageRect stagePixels(const StageRect& stage, double dpr);

struct Layers : LayerStack {
  double shakeX = 0, shakeY = 0;  // shake offset the last frame was drawn with, stage units
  std::shared_ptr<Drawing> drawing;  // the game layer's context and caches, made by render()
  std::shared_ptr<ActorDrawing> actorDrawing;  // canvases of bg, orbit and fx, made by render()
  // Each animation layer is cleared where its canvas drew the frame before; whatever paints on fx
  // without that canvas (the Hall of Fame's panel) sets this, and fx is then cleared whole.
  bool fxPaintedElsewhere = false;
};

// Sizes (and so clears) every layer for a stage cssW layout pixels wide at device-pixel ratio dpr,
// and sets g.scale.
void resize(Game& g, Layers& layers, double cssW, double dpr);

// The device-pixel ratio as the layers use it: unknown or zero counts as 1, capped at 2.
double layerDpr(double dpr);

}  // namespace zk
