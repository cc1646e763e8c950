// The stage's stacked layer surfaces and the stage's place in the window: all a compositor needs.
#pragma once
#include "platform/surface.h"

namespace zk {

constexpr unsigned PAGE_BG = 0x040a11;  // letter-box and page background

// The largest 3:2 rectangle centred in a window, in window pixels.
struct StageRect {
  double x = 0, y = 0, w = 0, h = 0;
};
StageRect stageRect(double winW, double winH);

// The five layers back to front, as pixels. The drawing side extends it with its own caches.
struct LayerStack {
  Surface bg;      // backdrop or the star field behind the planet
  Surface planet;  // the globe (HUD view only)
  Surface orbit;   // overlays in front of the planet (HUD view only)
  Surface game;    // immediate-mode drawing
  Surface fx;      // title, chips, capsules, paddle, banners
  bool planetVisible = true;
  bool orbitVisible = true;
  unsigned sizeGen = 0;  // bumped by every resize: size-bound caches rebuild on a change
};

}  // namespace zk
