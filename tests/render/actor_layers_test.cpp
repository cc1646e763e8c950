// The animation layers as render() composes them: what shows in which mode, and what the shake moves.
#include <gtest/gtest.h>

#include <cstring>

#include "canvas/canvas.h"
#include "app/app.h"
#include "game/capsules.h"
#include "game/flow.h"
#include "render/actors.h"
#include "render/render.h"
#include "support.h"

namespace zk {
namespace {

// Declaration order matters here: the app is built on the services in w, and g and L are
// references into the app.
struct ActorLayers : testing::Test {
  test::World w;
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  Game& g = app.game();
  Layers& L = app.layers();

  void SetUp() override {
    // Stored before startup, which reads the view from the store; without it the game would open
    // in the HUD view.
    w.store.set("zenthrak-view", "arcade");
    ASSERT_TRUE(app.startup(1200, 1));
    ASSERT_EQ(g.view, View::arcade);
  }
  void draw() { render(g, L, app.actors()); }

  // Bounding box of opaque-ish pixels of a surface inside a stage rectangle.
  struct Box {
    // The corners start inside out, so the first pixel found sets all four, and x1 stays at -1
    // when there is none.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x1 < 0; }
  };
  // The rectangle excludes x1 and y1 and must lie within the surface. Alpha of 128 or less is
  // ignored, so faint glows and soft edges do not widen the box.
  static Box ink(const Surface& s, int x0, int y0, int x1, int y1) {
    Box b;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (s.at(x, y).a > 128) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
    return b;
  }
  // Compares bytes row by row at 4 per pixel, so even a difference too faint for ink() counts.
  static bool same(const Surface& a, const Surface& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      if (std::memcmp(a.data() + y * a.stride() + x0 * 4, b.data() + y * b.stride() + x0 * 4, size_t(x1 - x0) * 4)) return false;
    return true;
  }
  static Surface copy(const Surface& s) {
    Surface c(s.width(), s.height());
    std::memcpy(c.data(), s.data(), size_t(s.stride()) * s.height());
    // The pixels were written behind cairo's back, so it has to be told.
    c.markDirty();
    return c;
  }
};

TEST_F(ActorLayers, TitleShowsOnlyTheTitleCardAndNoChipsOrPaddle) {
  ASSERT_TRUE(g.title);
  g.title->advance(2.0);  // past the intro
  draw();
  // The fx layer holds exactly the title card: no chips, capsules or paddle (the banner is hidden).
  Surface alone(1200, 800);
  // The title is not advanced between the two drawings, so they must match to the byte.
  Canvas c(alone.cairo());
  g.title->draw(c, 0, 0);
  alone.markDirty();
  EXPECT_TRUE(same(alone, L.fx, 0, 0, 1200, 800));
  EXPECT_FALSE(ink(L.fx, 0, 0, 1200, 800).empty()) << "the title card";
  EXPECT_FALSE(ink(L.bg, 0, 0, 1200, 800).empty()) << "the backdrop";
}

TEST_F(ActorLayers, PaddleGoesInOverWhileChipsStay) {
  newGame(g);
  draw();
  EXPECT_FALSE(ink(L.fx, 540, 725, 660, 760).empty()) << "paddle in ready";
  EXPECT_FALSE(ink(L.fx, 960, 100, 1020, 720).empty()) << "chips in ready";
  g.S.mode = Mode::over;
  draw();
  // Searches a much wider strip than the check in ready, so a paddle away from the centre would be
  // found too.
  EXPECT_TRUE(ink(L.fx, 260, 725, 940, 760).empty()) << "no paddle in over";
  EXPECT_FALSE(ink(L.fx, 960, 100, 1020, 720).empty()) << "chips in over";
}

TEST_F(ActorLayers, ShakeMovesCapsulesAndPaddleButNotBackdropChipsOrBanner) {
  newGame(g);
  g.S.caps.clear();
  g.S.balls.clear();
  dropCapsule(g, 600, 300, 0);
  ASSERT_EQ(g.S.caps.size(), 1u);
  draw();
  // Copies are needed because the next draw() renders into the same layers.
  Surface fx0 = copy(L.fx), bg0 = copy(L.bg);

  g.S.shake = 20;
  g.looks.setSource([] { return 0.95; });  // both offsets: (-20 + 40 * 0.95) / 2 = 9 units
  draw();
  g.looks.setSource(nullptr);

  // The second box reaches 20 further right and 10 further down, so a paddle shifted by 9 is not
  // cut off at the edge.
  Box paddle0 = ink(fx0, 500, 720, 700, 780), paddle1 = ink(L.fx, 500, 720, 720, 790);
  ASSERT_FALSE(paddle0.empty());
  EXPECT_EQ(paddle1.x0 - paddle0.x0, 9);
  EXPECT_EQ(paddle1.y0 - paddle0.y0, 9);
  Box cap0 = ink(fx0, 540, 270, 660, 330), cap1 = ink(L.fx, 540, 270, 680, 350);
  ASSERT_FALSE(cap0.empty());
  EXPECT_EQ(cap1.x0 - cap0.x0, 9);
  EXPECT_EQ(cap1.y0 - cap0.y0, 9);

  EXPECT_TRUE(same(bg0, L.bg, 0, 0, 1200, 800)) << "the backdrop never shakes";
  EXPECT_TRUE(same(fx0, L.fx, 950, 90, 1200, 720)) << "the chips never shake";
  // The band starts at 340, below the capsule dropped at 300 even after its shift of 9, so the
  // moved capsule does not disturb the comparison.
  EXPECT_TRUE(same(fx0, L.fx, 0, 340, 1200, 460)) << "the banner never shakes";
}

}  // namespace
}  // namespace zk
