// Fixture for simulation tests: a game on a virtual clock, custom walls, and sound and random control.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/capsules.h"
#include "game/flow.h"
#include "game/physics.h"
#include "game/scoring.h"
#include "game/update.h"
#include "game/bricks.h"
#include "names.h"
#include "levels/level.h"
#include "support.h"

namespace zk::test {

struct Sim : testing::Test {
  World w;
  Game& g = w.game;
  State& S = g.S;
  std::vector<std::string> sounds;  // effect names, in order
  double next = 0.5;                // what the random source returns

  void SetUp() override {
    g.sound.tap = [this](const char* name, double) { sounds.emplace_back(name); };
    w.random.setSource([this] { return next; });
  }

  // A wall from map rows, as round index n.
  void wall(std::vector<std::string> rows, int n = 0) { loadLevel(g, Level{"TEST", std::move(rows), false, "", 0}, n); }

  Ball& ball(double x, double y, double vx, double vy) {
    Ball b;
    b.x = x, b.y = y, b.vx = vx, b.vy = vy;
    S.balls.push_back(b);
    return S.balls.back();
  }

  // One unpaused frame of dt seconds, then the timers that fall due during it.
  void frame(double dt = 1.0 / 60) {
    update(g, dt);
    w.advanceMs(dt * 1000);
  }
  void frames(double seconds, double dt = 1.0 / 60) {
    for (double t = 0; t < seconds; t += dt) frame(dt);
  }

  static double speed(const Ball& b) { return std::hypot(b.vx, b.vy); }
  std::vector<std::string> ledger() const {
    std::vector<std::string> out;
    for (auto& e : S.log) out.push_back(e.text);
    return out;
  }
};

}  // namespace zk::test
