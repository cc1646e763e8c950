// Error box: placed along the stage's bottom in page pixels, bordered, wrapping long lines.
#include <gtest/gtest.h>

#include "render/errorbox.h"

namespace zk {
namespace {

int rowsOfColour(const Surface& s, int x, uint8_t r, uint8_t g, uint8_t b) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y) {
    auto p = s.at(x, y);
    if (p.a > 200 && std::abs(p.r - r) < 12 && std::abs(p.g - g) < 12 && std::abs(p.b - b) < 12) ++n;
  }
  return n;
}

TEST(ErrorBox, SitsSixteenPixelsInsideTheStageBottomAtAnyRatio) {
  for (double dpr : {1.0, 2.0}) {
    Surface s(int(1500 * dpr), int(900 * dpr));
    PixelRect stage{int(150 * dpr), int(50 * dpr), int(1200 * dpr), int(800 * dpr)};
    drawErrorBox(s, stage, dpr, "Something went wrong \u2014 please report this:\nError: boom");
    int bottom = int((50 + 800 - 16) * dpr) - 1;  // last row of the box
    auto border = s.at(int(750 * dpr), bottom);
    EXPECT_NEAR(border.r, 0xd5, 12) << dpr;
    EXPECT_NEAR(border.g, 0x41, 12) << dpr;
    EXPECT_EQ(s.at(int(750 * dpr), bottom + 2).a, 0) << "nothing below the box";
    EXPECT_EQ(s.at(int((150 + 16) * dpr) - 2, bottom - 20).a, 0) << "nothing left of the box";
    auto panel = s.at(int((150 + 16 + 5) * dpr), bottom - int(8 * dpr));
    EXPECT_NEAR(panel.a, 235, 3);  // 0.92 opaque
  }
}

TEST(ErrorBox, LongLinesWrapAndMakeTheBoxTaller) {
  Surface a(1200, 800), b(1200, 800);
  PixelRect stage{0, 0, 1200, 800};
  drawErrorBox(a, stage, 1, "Heading\nshort");
  drawErrorBox(b, stage, 1, "Heading\n" + std::string(600, 'x'));
  // The panel colour down the left padding column measures the box height.
  int ha = rowsOfColour(a, 16 + 5, 20, 18, 28), hb = rowsOfColour(b, 16 + 5, 20, 18, 28);
  EXPECT_GT(hb, ha + 2 * 17);  // 600 characters need several more lines at 12 px
}

TEST(ErrorBox, EmptyTextDrawsNothing) {
  Surface s(300, 200);
  drawErrorBox(s, {0, 0, 300, 200}, 1, "");
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 300; x += 7) ASSERT_EQ(s.at(x, y).a, 0);
}

}  // namespace
}  // namespace zk
