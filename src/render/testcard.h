// A test card of the canvas layer: every face and weight, fallback glyphs, gradients, glows, "lighter".
#pragma once
#include "canvas/canvas.h"

namespace zk {

// Draws the card on the stage (1200 × 800 units) at `scale` pixels per unit. Needs the tokens and the
// typefaces loaded.
void drawTestCard(Canvas& ctx, double scale);

}  // namespace zk
