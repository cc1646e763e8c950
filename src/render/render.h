// Per-frame composition of the layers.
#pragma once

namespace zk {
struct Game;
struct Layers;
struct Actors;
// Draws the frame into the layers; without actors the animation layers are left as they are.
void render(Game& g, Layers& layers, Actors* actors = nullptr);

// The same in three steps, for a host that draws on two threads: the frame's shake first, then the game
// layer and the animation layers, which share nothing and may be drawn at the same time.
void shakeLayers(Game& g, Layers& layers);
void renderGame(Game& g, Layers& layers);
void renderActors(const Game& g, Layers& layers, Actors& actors);
}  // namespace zk
