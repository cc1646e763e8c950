// Stage rectangle in the window and the layers' pixel sizes.
#include <gtest/gtest.h>

#include "render/layers.h"
#include "support.h"

namespace zk {
namespace {

TEST(Stage, LargestCentredThreeByTwoRectangle) {
  struct Case {
    double winW, winH, x, y, w, h;
  } cases[] = {
      {1200, 800, 0, 0, 1200, 800},
      {1500, 800, 150, 0, 1200, 800},  // bars left and right
      {900, 900, 0, 150, 900, 600},    // bars above and below
      {900, 600, 0, 0, 900, 600},
      {2000, 800, 400, 0, 1200, 800},
  };
  for (auto& c : cases) {
    StageRect r = stageRect(c.winW, c.winH);
    EXPECT_DOUBLE_EQ(r.x, c.x) << c.winW << "x" << c.winH;
    EXPECT_DOUBLE_EQ(r.y, c.y) << c.winW << "x" << c.winH;
    EXPECT_DOUBLE_EQ(r.w, c.w) << c.winW << "x" << c.winH;
    EXPECT_DOUBLE_EQ(r.h, c.h) << c.winW << "x" << c.winH;
  }
}

TEST(Layers, PixelSizesFollowTheCappedDeviceRatio) {
  struct Case {
    double cssW, dpr;
    int mainW, mainH, planetW, planetH;
    double scale;
  } cases[] = {
      {1200, 1, 1200, 800, 1200, 800, 1},
      {1200, 1.5, 1800, 1200, 1500, 1000, 1.5},
      {1200, 3, 2400, 1600, 1500, 1000, 2},  // main capped at 2, planet at 1.25
      {1200, 0, 1200, 800, 1200, 800, 1},    // unknown ratio counts as 1
      {900, 2, 1800, 1200, 1125, 750, 1.5},
      {1001, 1, 1001, 667, 1001, 667, 1001.0 / 1200},  // heights rounded from the width, never read
  };
  test::World w;
  Layers layers;
  for (auto& c : cases) {
    resize(w.game, layers, c.cssW, c.dpr);
    SCOPED_TRACE(testing::Message() << c.cssW << " @ " << c.dpr);
    for (const Surface* s : {&layers.bg, &layers.orbit, &layers.game, &layers.fx}) {
      EXPECT_EQ(s->width(), c.mainW);
      EXPECT_EQ(s->height(), c.mainH);
    }
    EXPECT_EQ(layers.planet.width(), c.planetW);
    EXPECT_EQ(layers.planet.height(), c.planetH);
    EXPECT_DOUBLE_EQ(w.game.scale, c.scale);
  }
}

TEST(Layers, ResizeClearsTheLayers) {
  test::World w;
  Layers layers;
  resize(w.game, layers, 1200, 1);
  cairo_t* cr = cairo_create(layers.game.cairo());
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(layers.game.at(10, 10).a, 255);
  resize(w.game, layers, 1200, 1);  // same size: still cleared
  EXPECT_EQ(layers.game.at(10, 10).a, 0);
}

}  // namespace
}  // namespace zk
