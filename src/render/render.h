// Per-frame composition of the layers.
#pragma once

namespace zk {
struct Game;
struct Layers;
struct Actors;
// Draws the frame into the layers; without actors the animation layers are left as they are.
void render(Game& g, Layers& layers, Actors* actors = nullptr);
}  // namespace zk
