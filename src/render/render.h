// Per-frame composition of the layers.
#pragma once

namespace zk {
struct Game;
struct Layers;
void render(Game& g, Layers& layers);
}  // namespace zk
