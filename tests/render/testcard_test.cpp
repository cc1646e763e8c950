// The canvas test card draws at both densities, with "lighter" adding up to white where it should.
#include <gtest/gtest.h>

#include "canvas/probe.h"
#include "render/testcard.h"
#include "render/tokens.h"

namespace zk {
namespace {

TEST(TestCard, DrawsAtBothDensities) {
  std::string err;
  ASSERT_TRUE(loadTokens(err) && loadTypefaces(err)) << err;
  for (double scale : {1.0, 2.0}) {
    Raster img(int(1200 * scale), int(800 * scale));
    drawTestCard(img.ctx(), scale);
    auto at = [&](double x, double y) { return test::px(img, int(x * scale), int(y * scale)); };
    EXPECT_TRUE(test::near(at(1, 799), 4, 10, 17, 255)) << scale;     // the page background, HP.bgDeep
    EXPECT_TRUE(test::near(at(840, 560), 255, 255, 255, 255)) << scale;  // red + green + blue discs
    EXPECT_TRUE(test::near(at(840, 515), 255, 0, 0, 255)) << scale;      // the red disc alone
    EXPECT_EQ(cairo_status(img.ctx().cairo()), CAIRO_STATUS_SUCCESS);
  }
}

}  // namespace
}  // namespace zk
