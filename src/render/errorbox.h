// The error box: the latest error, drawn above everything in page pixels along the stage's bottom.
#pragma once
#include <string>

#include "platform/compositor.h"

namespace zk {
// Draws onto overlay (window pixels); dpr converts page pixels to window pixels. Empty text draws nothing.
void drawErrorBox(Surface& overlay, PixelRect stage, double dpr, const std::string& text);
}  // namespace zk
