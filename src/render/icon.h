// The application icon, painted from the game's own art: a wall of bricks, the ball and the paddle.
#pragma once

namespace zk {

class Canvas;

// The icon sizes a desktop asks for, in pixels.
inline constexpr int ICON_SIZES[] = {16, 32, 48, 64, 128, 256, 512};

// Paints the icon into a px × px square at the canvas origin. The design tokens must be loaded.
void drawIcon(Canvas& c, double px);

}  // namespace zk
