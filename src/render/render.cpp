// render(): draws the frame into the layers; the views fill it in.
#include "render/render.h"

#include "game/game.h"
#include "render/layers.h"

namespace zk {

void render(Game& g, Layers& layers) {
  layers.game.clear();
  layers.planetVisible = layers.orbitVisible = g.view == "hud";
}

}  // namespace zk
