// The options overlay's drawing, above everything on the fx layer.
#pragma once

namespace zk {

class Canvas;
struct Game;

// Draws the overlay in the view's look, in stage units, when it is open.
void drawOptions(Canvas& c, const Game& g);

}  // namespace zk
