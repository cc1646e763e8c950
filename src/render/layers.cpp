// Layer sizing and the stage rectangle.
#include "render/layers.h"

#include <algorithm>
#include <cmath>

#include "game/game.h"

namespace zk {

static_assert(W == H * 1.5, "stageRect assumes a 3:2 stage");

double layerDpr(double dpr) {
  if (!(dpr > 0) || !std::isfinite(dpr)) dpr = 1;
  return std::min(dpr, MAX_DPR);
}

StageRect stagePixels(const StageRect& stage, double dpr) {
  // The height comes from the width by 3:2, never from the rectangle's own height.
  return {std::round(stage.x * dpr), std::round(stage.y * dpr), std::round(stage.w * dpr),
          std::round(stage.w * dpr * H / W)};
}

void resize(Game& g, Layers& layers, double cssW, double dpr) {
  double d = layerDpr(dpr);
  double pr = std::min(d, MAX_PLANET_DPR);
  const StageRect main = stagePixels({0, 0, cssW, 0}, d), planet = stagePixels({0, 0, cssW, 0}, pr);
  for (Surface* s : {&layers.bg, &layers.orbit, &layers.game, &layers.fx}) s->resize(int(main.w), int(main.h));
  layers.planet.resize(int(planet.w), int(planet.h));
  g.scale = double(layers.game.width()) / W;
  ++layers.sizeGen;
}

}  // namespace zk
