// The five stacked layers of the stage, their pixel sizes, and the stage's place in the window.
#pragma once
#include <memory>

#include "game/geometry.h"
#include "platform/surface.h"

namespace zk {

struct Game;
struct Drawing;
struct ActorDrawing;

constexpr double MAX_DPR = 2;           // main layers never exceed 2 pixels per layout pixel
constexpr double MAX_PLANET_DPR = 1.25; // the soft globe is the costliest per pixel
constexpr unsigned PAGE_BG = 0x040a11;  // letter-box and page background

// The largest 3:2 rectangle centred in a window, in window pixels.
struct StageRect {
  double x = 0, y = 0, w = W, h = H;
};
StageRect stageRect(double winW, double winH);

// The stage in device pixels, each edge rounded as resize() rounds the layers' size: at a ratio up to
// the cap the layers land on it pixel for pixel, never resampled by a pixel's difference.
StageRect stagePixels(const StageRect& stage, double dpr);

struct Layers {
  Surface bg;      // backdrop or the star field behind the planet
  Surface planet;  // the globe (HUD view only)
  Surface orbit;   // overlays in front of the planet (HUD view only)
  Surface game;    // immediate-mode drawing
  Surface fx;      // title, chips, capsules, paddle, banners
  bool planetVisible = true;
  bool orbitVisible = true;
  unsigned sizeGen = 0;              // bumped by every resize: size-bound caches rebuild on a change
  std::shared_ptr<Drawing> drawing;  // the game layer's context and caches, made by render()
  std::shared_ptr<ActorDrawing> actorDrawing;  // canvases of bg, orbit and fx, made by render()
};

// Sizes (and so clears) every layer for a stage cssW layout pixels wide at device-pixel ratio dpr,
// and sets g.scale.
void resize(Game& g, Layers& layers, double cssW, double dpr);

// The device-pixel ratio as the layers use it: unknown or zero counts as 1, capped at 2.
double layerDpr(double dpr);

}  // namespace zk
