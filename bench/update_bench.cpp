// The simulation step on a busy scene: 7 balls, 3 falling capsules, 700 particles and a full wall.
#include <benchmark/benchmark.h>

#include <cmath>

#include "game/capsules.h"
#include "game/flow.h"
#include "game/game.h"
#include "game/update.h"
#include "game/bricks.h"
#include "levels/level.h"

namespace {

// Times one simulation step from an identical busy state on each iteration. The constructor starts
// a game, loads a full wall, adds balls, capsules and particles, and then saves the state as a
// snapshot. BM_UpdateBusy restores that snapshot with the timer paused and then times a single
// update() of 1/60 s.
struct Busy {
  zk::VirtualClock clock;
  zk::Timers timers{clock.fn()};
  zk::Store store{""};
  zk::Random random;
  zk::Game game{zk::Services{timers, store, random, clock.fn()}};
  zk::State snapshot;

  Busy() {
    zk::Game& g = game;
    zk::Level full{"FULL", {}, false, "", 0};
    const char* rows[] = {"ssssssssssss", "888888888888", "777777777777", "666666666666", "555555555555", "x4444444444x",
                          "333333333333", "222222222222", "111111111111", "gsgsgsgsgsgs", "?1?1?1?1?1?1"};
    for (const char* r : rows) full.map.push_back(r);
    zk::newGame(g);
    zk::loadLevel(g, full, 0);
    zk::setMode(g, zk::Mode::play);
    // Drops any balls the setup calls left, so exactly the seven below remain.
    g.S.balls.clear();
    for (int i = 0; i < 7; ++i) {
      zk::Ball b;
      // Angles run from -2.6 to -0.8 radians, each ball moving at speed 400.
      const double a = -2.6 + 0.3 * i;  // mostly upward, spread out
      b.x = 330 + 80 * i;
      b.y = 560 + 12 * i;
      b.vx = std::cos(a) * 400;
      b.vy = std::sin(a) * 400;
      g.S.balls.push_back(b);
    }
    for (int i = 0; i < 3; ++i) {
      zk::Capsule c;
      c.k = "SLM"[i];
      c.x = 400.0 + 150 * i;
      c.y = 420.0 + 40 * i;
      g.S.caps.push_back(std::move(c));
    }
    while (g.S.parts.size() < zk::MAX_PARTS) zk::burst(g, 600, 400, "#ffffff", 50, 260);
    for (auto& p : g.S.parts) p.life = 0.9;  // all still alive after the frame
    // Must stay last, since anything added later would be lost at the first restore.
    snapshot = g.S;
  }
};

void BM_UpdateBusy(benchmark::State& st) {
  Busy busy;
  for (auto _ : st) {
    st.PauseTiming();
    // Without this, bricks, balls and particle lifetimes would change from step to step and the
    // load would drift.
    busy.game.S = busy.snapshot;
    st.ResumeTiming();
    zk::update(busy.game, 1.0 / 60);
    benchmark::ClobberMemory();
  }
  // Counted after the last step, so the counters show what one update leaves.
  st.counters["balls"] = double(busy.game.S.balls.size());
  st.counters["parts"] = double(busy.game.S.parts.size());
}
BENCHMARK(BM_UpdateBusy)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
