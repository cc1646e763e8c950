// The loading screen: "LOADING…" centred over the stage until the game is ready.
#pragma once
#include "platform/compositor.h"

namespace zk {
// Draws onto overlay (window pixels); dpr converts page pixels to window pixels.
void drawLoading(Surface& overlay, PixelRect stage, double dpr);
}  // namespace zk
