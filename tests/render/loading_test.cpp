// Loading screen: the text sits centred on the stage, in its colour.
#include <gtest/gtest.h>

#include "render/loading.h"

namespace zk {
namespace {

// Bounding box of pixels close to the loading colour.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box textBox(const Surface& s) {
  Box b;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) {
      auto p = s.at(x, y);
      if (p.a > 200 && std::abs(p.r - 0x16) < 8 && std::abs(p.g - 0xbd) < 8 && std::abs(p.b - 0xfa) < 8) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
      }
    }
  return b;
}

TEST(Loading, CentredOnTheStageAtTheDeviceRatio) {
  for (double dpr : {1.0, 2.0}) {
    Surface s(int(1500 * dpr), int(800 * dpr));
    PixelRect stage{int(150 * dpr), 0, int(1200 * dpr), int(800 * dpr)};
    drawLoading(s, stage, dpr);
    Box b = textBox(s);
    ASSERT_GE(b.x1, 0) << "no text drawn at dpr " << dpr;
    double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0;
    // The trailing letter spacing (0.2 em) counts in the centred width, so ink sits a little left.
    EXPECT_NEAR(cx, 750 * dpr - 0.1 * 24 * dpr, 6 * dpr);
    EXPECT_NEAR(cy, 400 * dpr, 6 * dpr);
    // 24 px capitals with wide spacing: roughly 190 px of ink, 17 px tall.
    EXPECT_GT(b.x1 - b.x0, 150 * dpr);
    EXPECT_LT(b.x1 - b.x0, 260 * dpr);
    EXPECT_NEAR(b.y1 - b.y0, 17 * dpr, 5 * dpr);
  }
}

}  // namespace
}  // namespace zk
