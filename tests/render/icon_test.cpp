// The application icon: the same picture at every size, on a round-cornered tile with clear corners.
#include <gtest/gtest.h>

#include "canvas/canvas.h"
#include "render/icon.h"
#include "render/tokens.h"

namespace zk {
namespace {

TEST(Icon, EverySizeShowsTileBricksBallAndPaddle) {
  std::string error;
  ASSERT_TRUE(loadTokens(error)) << error;
  for (int n : ICON_SIZES) {
    Raster img(n, n);
    drawIcon(img.ctx(), n);
    img.flush();
    // Probes on the 64-unit design grid, read at this size.
    auto at = [&](double ux, double uy) {
      int x = std::min(n - 1, int(ux * n / 64)), y = std::min(n - 1, int(uy * n / 64));
      const uint8_t* p = img.data() + y * img.stride() + x * 4;  // B, G, R, A premultiplied
      struct { int r, g, b, a; } c{p[2], p[1], p[0], p[3]};
      return c;
    };
    for (auto [x, y] : {std::pair{0.2, 0.2}, {63.8, 0.2}, {0.2, 63.8}, {63.8, 63.8}})
      EXPECT_EQ(at(x, y).a, 0) << n << "px: the corners stay clear";
    auto tile = at(12, 40);
    EXPECT_EQ(tile.a, 255) << n;
    EXPECT_LT(tile.r + tile.g + tile.b, 120) << n << "px: a dark tile";
    auto brick = at(14, 14);  // the first brick, rainbow colour 0
    EXPECT_GT(brick.r, brick.b + 40) << n << "px: the first brick is warm";
    if (n >= 32) {  // below that the ball is a few pixels that blend with the glow
      auto ball = at(41, 33);
      EXPECT_GT(ball.b, 200) << n << "px: the ball is bright";
      EXPECT_GT(ball.g, 200) << n;
    }
    auto paddle = at(32, 52);
    EXPECT_GT(paddle.b, paddle.g) << n << "px: the paddle in the primary colours";
    EXPECT_EQ(paddle.a, 255) << n;
  }
}

}  // namespace
}  // namespace zk
