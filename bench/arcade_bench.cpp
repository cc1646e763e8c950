// Game-layer frame benchmarks: render() of a busy scene (full wall, many balls, sparks, bolts) in the ARCADE
// and the HUD view at scale 1 and 2, each part alone, and the clear-and-copy floor of the same layer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "game/game.h"
#include "levels/level.h"
#include "platform/clock.h"
#include "render/drawing.h"
#include "render/hud.h"
#include "render/layers.h"
#include "render/render.h"
#include "render/tokens.h"
#include "render/busy_scene.h"

namespace zk {
namespace {

struct Busy {
  VirtualClock clock;
  Timers timers{clock.fn()};
  Store store{"/tmp/zk-arcade-bench-store"};
  Random random;
  Game g{Services{timers, store, random, clock.fn()}};
  Layers layers;
  std::vector<uint8_t> copy;

  explicit Busy(double scale, View view = View::arcade) {
    static bool loaded = [] {
      std::string e;
      return loadTokens(e) && loadTypefaces(e);
    }();
    if (!loaded) std::abort();
    resize(g, layers, 1200, scale);
    copy.resize(size_t(layers.game.stride()) * layers.game.height());
    test::busyScene(g, view);
  }

  void advance() { test::busyStep(g); }

  void floor() {
    layers.game.clear();
    std::memcpy(copy.data(), layers.game.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
};

template <class F>
double medianMs(benchmark::State& state, F&& f) {
  for (int i = 0; i < 20; ++i) f();
  std::vector<double> ms;
  for (auto _ : state) {
    double t0 = cpuMs();
    f();
    ms.push_back(cpuMs() - t0);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.95))];
  return ms[ms.size() / 2];
}

void BM_ArcadeFrame(benchmark::State& state) {
  Busy b(double(state.range(0)));
  std::vector<double> fl;
  for (int i = 0; i < 100; ++i) {
    double t0 = cpuMs();
    b.floor();
    fl.push_back(cpuMs() - t0);
  }
  std::sort(fl.begin(), fl.end());
  double frame = medianMs(state, [&] {
    b.advance();
    render(b.g, b.layers);
  });
  state.counters["frame_ms_median"] = frame;
  state.counters["floor_ms_median"] = fl[50];
  state.counters["ratio"] = frame / fl[50];
}
BENCHMARK(BM_ArcadeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

// Times one draw function alone on a cleared layer of the busy scene in the given view.
template <class Draw>
void partBench(benchmark::State& state, View view, Draw&& draw) {
  Busy b(double(state.range(0)), view);
  render(b.g, b.layers);
  Drawing& d = *b.layers.drawing;
  int part = int(state.range(1));
  state.counters["part_ms_median"] = medianMs(state, [&] {
    b.advance();
    b.layers.game.clear();
    d.ctx.reset();
    d.home();
    draw(d, b.g, part);
  });
}

// One ARCADE draw function alone: 0 clear only, 1 field, 2 panels and texts, 3 bricks,
// 4 balls, 5 dynamite, 6 particles, bolts and popups, 7 view tabs, 8 flash.
void BM_ArcadePart(benchmark::State& state) {
  partBench(state, View::arcade, [](Drawing& d, Game& g, int part) {
    switch (part) {
      case 1: drawField(d); break;
      case 2: drawHud(d, g); break;
      case 3: drawBricks(d, g); break;
      case 4: drawBalls(d, g); break;
      case 5: drawDynamite(d, g); break;
      case 6: drawParticles(d, g); break;
      case 7: drawViewTabs(d, g); break;
      case 8: drawFlash(d, g); break;
      default: break;
    }
  });
}
BENCHMARK(BM_ArcadePart)->ArgsProduct({{1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8}})->ArgNames({"scale", "part"})
    ->Unit(benchmark::kMillisecond);

void BM_HudFrame(benchmark::State& state) {
  Busy b(double(state.range(0)), View::hud);
  state.counters["frame_ms_median"] = medianMs(state, [&] {
    b.advance();
    render(b.g, b.layers);
  });
}
BENCHMARK(BM_HudFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

// One HUD draw function alone on a cleared layer: 0 clear only, 1 field and the panels' fixed art,
// 2 telemetry, 3 ledger, 4 strips, 5 bricks, 6 balls, 7 frame and the header's fixed art, 8 clock and sub-line.
void BM_HudPart(benchmark::State& state) {
  partBench(state, View::hud, [](Drawing& d, Game& g, int part) {
    switch (part) {
      case 1: drawHudField(d); break;
      case 2: drawHudTelemetry(d, g); break;
      case 3: drawHudLedger(d, g); break;
      case 4: drawHudStrips(d, g); break;
      case 5: drawBricks(d, g); break;
      case 6: drawHudBalls(d, g); break;
      case 7: drawHudFrame(d); break;
      case 8: drawHudHeader(d, g); break;
      default: break;
    }
  });
}
BENCHMARK(BM_HudPart)->ArgsProduct({{1, 2}, {0, 1, 2, 3, 4, 5, 6, 7, 8}})->ArgNames({"scale", "part"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zk
