// The game layer's cached backgrounds: copied, they give the very pixels that painting them anew gives,
// at every pixel ratio and shake, and a resize or a change of view never shows a stale picture. And the
// drawing of busy frames allocates nothing once warm.
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "busy_scene.h"
#include "probe.h"
#include "render/drawing.h"
#include "render/hud.h"

namespace zk {
namespace {

class StaticArtTest : public test::LayerProbe {
 protected:
  // Where two layers of one size differ: how many pixels, by how much at most, the first and the box.
  struct Diff {
    int n = 0, most = 0;
    std::string where;
  };
  static Diff differences(const Surface& a, const Surface& b) {
    if (a.width() != b.width() || a.height() != b.height()) return {1 << 30, 255, "sizes differ"};
    const uint8_t *pa = a.data(), *pb = b.data();
    Diff r;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    for (int y = 0; y < a.height(); ++y) {
      const uint8_t* ra = pa + size_t(y) * a.stride();
      const uint8_t* rb = pb + size_t(y) * b.stride();
      if (std::memcmp(ra, rb, size_t(a.width()) * 4) == 0) continue;
      for (int x = 0; x < a.width(); ++x) {
        int d = 0;
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs(int(ra[4 * x + k]) - int(rb[4 * x + k])));
        if (d == 0) continue;
        ++r.n, r.most = std::max(r.most, d);
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d pixels differ, by up to %d, within %d,%d - %d,%d", r.n, r.most, x0, y0, x1, y1);
    r.where = buf;
    return r;
  }

  // Paints art anew onto a cleared layer of this size at the shake (sx, sy) stage units.
  Surface fresh(double sx, double sy, const std::function<void(Canvas&)>& paint) const {
    Surface s(layers.game.width(), layers.game.height());
    s.clear();  // as a layer is before each frame
    Canvas c(s.cairo());
    c.setTransform(g.scale, 0, 0, g.scale, sx * g.scale, sy * g.scale);
    paint(c);
    return s;
  }

  // The drawing made by a frame in the current view and size, with this frame's shake set by hand.
  Drawing& drawing(double sx, double sy) {
    render(g, layers);
    Drawing& d = *layers.drawing;
    d.ctx.reset();
    d.sx = sx, d.sy = sy;
    d.home();
    return d;
  }

  // Each cached background of both views, as a frame copies it and as painted anew.
  struct Case {
    const char* name;
    View view;
    std::function<void(Drawing&, const Game&)> copy;
    std::function<void(Canvas&, const DrawFonts&)> paint;
    // Strokes painted under a moved matrix land up to 1/256 pixel apart from the same strokes moved as
    // pixels, which a few dozen edge pixels of the frame show as a level or two: the only difference allowed.
    bool exact = true;
  };
  static std::vector<Case> cases() {
    return {
        {"arcade field and panels", View::arcade, [](Drawing& d, const Game&) { drawField(d); },
         [](Canvas& c, const DrawFonts& f) { paintArcadeBase(c, f); }},
        {"arcade view tabs", View::arcade, drawViewTabs, [](Canvas& c, const DrawFonts& f) { paintViewTabs(c, f, View::arcade); }},
        {"hud field and panels", View::hud, [](Drawing& d, const Game&) { drawHudField(d); },
         [](Canvas& c, const DrawFonts&) { paintHudBase(c); }},
        {"hud frame and header over the field", View::hud,
         [](Drawing& d, const Game&) {
           drawHudField(d);
           drawHudFrame(d);
         },
         [](Canvas& c, const DrawFonts&) {
           paintHudBase(c);
           paintHudTop(c);
         },
         false},
        {"hud title overlay and frame", View::hud,
         [](Drawing& d, const Game& g) {
           drawHudTitle(d, g);
           drawHudFrame(d);
         },
         [](Canvas& c, const DrawFonts&) {
           paintHudTitle(c);
           paintHudTop(c);
         },
         false},
    };
  }

  // Copies each case's cache at a shake of (px, py) layer pixels and compares with painting it anew.
  void expectCopiesMatchPainting(int px, int py) {
    const double sx = px / g.scale, sy = py / g.scale;
    for (const Case& k : cases()) {
      SCOPED_TRACE(k.name);
      g.view = k.view;
      Drawing& d = drawing(sx, sy);
      layers.game.clear();
      k.copy(d, g);
      Surface want = fresh(sx, sy, [&](Canvas& c) { k.paint(c, d.fonts); });
      const Diff diff = differences(layers.game, want);
      const std::string at = "scale " + std::to_string(g.scale) + ", shake " + std::to_string(px) + "," + std::to_string(py);
      if (k.exact) {
        EXPECT_EQ(diff.n, 0) << diff.where << "; " << at;
      } else {
        EXPECT_LE(diff.most, 2) << diff.where << "; " << at;
        EXPECT_LE(diff.n, 64) << diff.where << "; " << at;
      }
    }
  }
};

// Shakes are whole layer pixels (render() rounds them), so a shaken copy lands on the painted pixels.
TEST_F(StaticArtTest, CopiesMatchPaintingAnewAtBothRatiosAndAnyShake) {
  struct Shake {
    int px, py;
  } shakes[] = {{0, 0}, {5, -3}, {-1, 2}, {-12, 11}};
  for (double dpr : {1.0, 2.0}) {
    resize(g, layers, 1200, dpr);
    for (Shake s : shakes) expectCopiesMatchPainting(s.px, s.py);
  }
}

TEST_F(StaticArtTest, ShakeIsRoundedToWholeLayerPixels) {
  for (double dpr : {1.0, 1.5, 2.0}) {
    resize(g, layers, 1200, dpr);
    g.S.shake = 7;
    for (int i = 0; i < 20; ++i) {
      frame();
      const double px = layers.shakeX * g.scale, py = layers.shakeY * g.scale;
      ASSERT_DOUBLE_EQ(px, std::round(px)) << dpr;
      ASSERT_DOUBLE_EQ(py, std::round(py)) << dpr;
    }
  }
}

// A resize or a new pixel ratio paints the caches anew at the new scale: the copies still match.
TEST_F(StaticArtTest, ResizeAndNewRatioPaintAnew) {
  struct Size {
    double cssW, dpr;
  } sizes[] = {{1200, 1}, {1200, 2}, {900, 1}, {1000, 1.5}, {1200, 1}};
  for (Size z : sizes) {
    resize(g, layers, z.cssW, z.dpr);
    SCOPED_TRACE(std::to_string(z.cssW) + " at " + std::to_string(z.dpr));
    expectCopiesMatchPainting(3, -2);
  }
}

// A whole frame after resizes and changes of view is the frame a brand-new layer stack draws.
TEST_F(StaticArtTest, NoStalePictureAfterResizeOrViewChange) {
  addBrick('n', 0, 0, 1, 3);
  addBrick('s', 1, 4, 2);
  addBall(500, 500);
  g.S.score = 1234;
  g.utc = [] { return 1709251199000.0; };  // one clock for both stacks
  struct Step {
    View view;
    double cssW, dpr;
  } steps[] = {{View::arcade, 1200, 1}, {View::hud, 1200, 1}, {View::hud, 1200, 2}, {View::arcade, 1200, 2}, {View::arcade, 800, 1}, {View::hud, 1200, 1}};
  for (Step s : steps) {
    SCOPED_TRACE(std::string(name(s.view)) + " " + std::to_string(s.cssW) + " at " + std::to_string(s.dpr));
    g.view = s.view;
    if (layers.game.width() != int(std::round(s.cssW * s.dpr))) resize(g, layers, s.cssW, s.dpr);
    render(g, layers);
    Layers other;
    resize(g, other, s.cssW, s.dpr);
    render(g, other);
    const Diff diff = differences(layers.game, other.game);
    EXPECT_EQ(diff.n, 0) << diff.where;
  }
}

// Ball sprites of heat colours that made way are painted again for new colours: the frame is the one a
// brand-new layer stack draws, which paints every sprite on a new raster.
TEST_F(StaticArtTest, RecycledBallSpritesPaintAsNewOnes) {
  test::busyScene(g, View::hud);
  g.S.shake = 0, g.S.effects.dynamite = 0;  // these draw with the game's random numbers
  resize(g, layers, 1200, 1);
  const int n = int(g.S.balls.size());
  for (int round = 0; round < 4; ++round) {  // 96 heats: the 48-colour sets give way and recycle
    for (int i = 0; i < n; ++i) {
      Ball& b = g.S.balls[size_t(i)];
      const double speed = 400 + 280.0 * (round * n + i) / (4 * n - 1), a = -0.5 - 0.1 * i;
      b.vx = speed * std::cos(a), b.vy = speed * std::sin(a);
      b.x += 0.3, b.y += 0.45;  // other sub-pixel phases: sprites change hands between them
    }
    render(g, layers);
  }
  ASSERT_EQ(layers.drawing->hudCaches().glow.size(), 48u);  // full: colours made way for others
  Layers other;
  resize(g, other, 1200, 1);
  render(g, other);
  const Diff diff = differences(layers.game, other.game);
  EXPECT_EQ(diff.n, 0) << diff.where;
}

// ---- no allocation per frame ----

TEST_F(StaticArtTest, BusyFramesAllocateNothingOnceWarm) {
  if (!test::ALLOC_COUNTING) GTEST_SKIP() << "sanitizer builds count no allocations";
  for (View view : {View::arcade, View::hud})
    for (double dpr : {1.0, 2.0}) {
      SCOPED_TRACE(std::string(name(view)) + " at " + std::to_string(dpr));
      test::World world;
      Game& game = world.game;
      Layers busy;
      resize(game, busy, 1200, dpr);
      test::busyScene(game, view);
      for (int i = 0; i < 30; ++i) test::busyStep(game), render(game, busy);  // warm: caches, sprites, shaped texts
      test::allocsCounted = 0;
      test::countAllocs = true;
      // Shaken frames, then still ones as the shake dies down: a cache made only on a still frame would
      // be made here whenever the warm frames' random shake never came out still.
      for (double shake : {6.0, 0.0})
        for (int i = 0; i < 3; ++i) game.S.shake = shake, test::busyStep(game), render(game, busy);
      test::countAllocs = false;
      EXPECT_EQ(test::allocsCounted.load(), 0);
    }
}

}  // namespace
}  // namespace zk
