// Round generation and the cached lookup the views make several times per frame.
#include <benchmark/benchmark.h>

#include "game/bricks.h"
#include "levels/level.h"
#include "game/game.h"

namespace {

void BM_GenerateLevel(benchmark::State& st) {
  int n = 8;
  for (auto _ : st) {
    benchmark::DoNotOptimize(zk::generateLevel(n));
    n = n < 5000 ? n + 1 : 8;
  }
}
BENCHMARK(BM_GenerateLevel);

void BM_LevelForCached(benchmark::State& st) {
  zk::levelFor(4170);
  for (auto _ : st) benchmark::DoNotOptimize(&zk::levelFor(4170));
}
BENCHMARK(BM_LevelForCached);

// Breaking all 84 bricks of the first round: score, sparks (up to the 700 limit), rings, capsule rolls.
void BM_DamageNormalBrick(benchmark::State& st) {
  zk::VirtualClock clock;
  zk::Timers timers{clock.fn()};
  zk::Store store{"/nonexistent/zk-bench"};
  zk::Random random;
  zk::Game g{zk::Services{timers, store, random, clock.fn()}};
  for (auto _ : st) {
    st.PauseTiming();
    zk::loadRound(g, 0);
    g.S.parts.clear();
    g.S.caps.clear();
    st.ResumeTiming();
    for (zk::Brick& b : g.S.bricks) zk::damage(g, b);
    benchmark::DoNotOptimize(g.S.score);
  }
  st.SetItemsProcessed(st.iterations() * 84);
}
BENCHMARK(BM_DamageNormalBrick);

}  // namespace
