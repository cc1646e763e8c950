// Per-frame composition of the layers.
#pragma once

namespace zk {
struct Game;
struct Layers;
struct Actors;
// Draws the frame into the layers; without actors the animation layers are left as they are.
void render(Game& g, Layers& layers, Actors* actors = nullptr);

// The same in steps, for a host that draws on two threads: beginFrame() first (the frame's shake, the
// animation layers' canvases), then the game layer, the back animation layers (bg and orbit) and the fx
// layer, which share nothing and may be drawn at the same time, in any order.
void beginFrame(Game& g, Layers& layers, const Actors* actors);
void renderGame(Game& g, Layers& layers);
void renderBackLayers(const Game& g, Layers& layers, Actors& actors);
void renderFxLayer(const Game& g, Layers& layers, Actors& actors);
void renderActors(const Game& g, Layers& layers, Actors& actors);  // back layers, then fx
}  // namespace zk
