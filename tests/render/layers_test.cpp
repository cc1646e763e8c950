// Stage rectangle in the window and the layers' pixel sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/compositor.h"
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

// Any window shape: the stage's place in device pixels has exactly the layers' size, so composing
// copies them pixel for pixel (a fine checker comes through with no grey).
TEST(Layers, PlacedWhereTheyAreSizedPixelForPixel) {
  struct Case {
    double winW, winH, dpr;
  } cases[] = {{1200, 800, 1}, {1001, 700, 1}, {1003, 801, 1}, {1280, 721, 1.5}, {999, 1000, 2}, {1366, 705, 1.25}};
  test::World w;
  Layers layers;
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.winW << "x" << c.winH << " @ " << c.dpr);
    const StageRect stage = stageRect(c.winW, c.winH);
    resize(w.game, layers, stage.w, c.dpr);
    const PixelRect at = snap(stagePixels(stage, c.dpr));
    ASSERT_EQ(at.w, layers.game.width());
    ASSERT_EQ(at.h, layers.game.height());

    uint8_t* d = layers.game.data();
    for (int y = 0; y < layers.game.height(); y++)
      for (int x = 0; x < layers.game.width(); x++)
        reinterpret_cast<uint32_t*>(d + size_t(y) * layers.game.stride())[x] = (x + y) % 2 ? 0xffffffff : 0xff000000;
    layers.game.markDirty();
    Surface out(int(std::lround(c.winW * c.dpr)), int(std::lround(c.winH * c.dpr)));
    composeTo(out, layers, at, nullptr);
    int grey = 0;
    for (int y = at.y; y < at.y + at.h; y += 7)
      for (int x = at.x; x < at.x + at.w; x += 5) {
        const Surface::RGBA p = out.at(x, y);
        grey += p.r != 0 && p.r != 255;
      }
    EXPECT_EQ(grey, 0);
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
