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

void resize(Game& g, Layers& layers, double cssW, double dpr) {
  double d = layerDpr(dpr);
  double pr = std::min(d, MAX_PLANET_DPR);
  int mainW = int(std::lround(cssW * d)), mainH = int(std::lround(cssW * d * H / W));
  int planetW = int(std::lround(cssW * pr)), planetH = int(std::lround(cssW * pr * H / W));
  for (Surface* s : {&layers.bg, &layers.orbit, &layers.game, &layers.fx}) s->resize(mainW, mainH);
  layers.planet.resize(planetW, planetH);
  g.scale = double(layers.game.width()) / W;
  ++layers.sizeGen;
}

}  // namespace zk
