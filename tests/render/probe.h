// A game-layer test fixture: a game on a virtual clock, its layers, and pixel probes in stage units.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "game/game.h"
#include "game/brick.h"
#include "render/layers.h"
#include "render/render.h"
#include "render/tokens.h"
#include "support.h"

namespace zk::test {

using Px = Surface::RGBA;

struct Ink {
  int n = 0;                                         // pixels that matched
  int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;  // their bounds, layer pixels, inclusive
};

class LayerProbe : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string e;
    ASSERT_TRUE(loadTokens(e) && loadTypefaces(e)) << e;
  }

  // Renders the game layer; ZK_TEST_PNG_DIR keeps a copy named after the test.
  void frame() {
    render(g, layers);
    if (const char* dir = std::getenv("ZK_TEST_PNG_DIR"))
      layers.game.writePng((std::string(dir) + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".png").c_str());
  }

  // The pixel under stage point (x, y).
  Px at(double x, double y) const {
    return layers.game.at(int(std::floor(x * g.scale)), int(std::floor(y * g.scale)));
  }

  // Pixels of a stage box that pass a test.
  Ink ink(double x0, double y0, double x1, double y1, const std::function<bool(Px)>& test) const {
    Ink r;
    for (int y = int(y0 * g.scale); y < int(y1 * g.scale); ++y)
      for (int x = int(x0 * g.scale); x < int(x1 * g.scale); ++x)
        if (test(layers.game.at(x, y))) {
          ++r.n;
          r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y), r.x1 = std::max(r.x1, x), r.y1 = std::max(r.y1, y);
        }
    return r;
  }

  static std::function<bool(Px)> brighterThan(int v) {
    return [v](Px p) { return p.a > 100 && (p.r + p.g + p.b) / 3 > v; };
  }

  Brick& addBrick(char type, int r, int c, int hp = 1, int color = 0) {
    Brick b;
    b.type = type, b.r = r, b.c = c, b.hp = hp, b.color = color;
    b.x = FIELD.left + BW * c;
    b.y = BRICK_TOP + BH * r;
    g.S.bricks.push_back(b);
    return g.S.bricks.back();
  }

  Ball& addBall(double x, double y) {
    Ball b;
    b.x = x, b.y = y;
    g.S.balls.push_back(b);
    return g.S.balls.back();
  }

  World w;
  Game& g = w.game;
  Layers layers;
};

}  // namespace zk::test
