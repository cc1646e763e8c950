// Animation benchmark: advancing and drawing what one busy frame shows (backdrop, 16 chips, a paddle,
// 3 capsules, a banner) at 1200 x 800, in each view, and each actor alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "canvas/canvas.h"
#include "game/capsules.h"
#include "render/actors.h"
#include "render/tokens.h"

namespace zk {
namespace {

// Measures the CPU cost of animating actors with fixed time steps. Each benchmark builds its own
// actors from the animation files that files() loads once per process, then hands a closure to
// medianMs, which warms it up, times each pass and returns the median for a counter. Frame holds
// the actors and two layers, and its run() advances an actor before drawing it; the part number
// selects a group or everything. Argument 0 picks the view, 1 being HUD.
const AnimFiles& files() {
  static AnimFiles f = [] {
    std::string err;
    // Typefaces are tried only if the tokens loaded; either failure aborts, so no benchmark runs
    // without them.
    if (!loadTokens(err) || !loadTypefaces(err)) std::abort();
    return loadAnimFiles();
  }();
  return f;
}

struct Frame {
  Actors actors{files()};
  // Built from actors, so it must stay declared after it: members initialise in declaration order.
  ActorPair caps[3] = {actors.capActors('L'), actors.capActors('G'), actors.capActors('E')};
  Raster bg{1200, 800}, fx{1200, 800};
  bool hud;
  int n = 0;

  explicit Frame(bool hudView) : hud(hudView) {
    actors.showBanner("ROUND 12", "SECTOR NEBULA \u00b7 SEED 3F2A", "enter");
    actors.paddleActor.boolean("laser", true);
  }

  // part: 0 everything, 1 backdrop, 2 chips, 3 paddle, 4 capsules, 5 banner
  void run(int part = 0) {
    const double dt = 1.0 / 60;
    n++;
    Canvas& b = bg.ctx();
    Canvas& f = fx.ctx();
    if (part == 0 || part == 1) {
      if (hud) {
        actors.orbitBack.advance(dt), actors.orbitFront.advance(dt);
        actors.orbitBack.draw(b, 0, 0), actors.orbitFront.draw(b, 0, 0);
      } else {
        actors.backdrop.advance(dt);
        actors.backdrop.draw(b, 0, 0);
      }
    }
    // The backdrop draws on bg alone, so part 1 skips this clear; the other parts include it in
    // their time.
    if (part != 1) f.clearRect(0, 0, 1200, 800);
    if (part == 0 || part == 2)
      for (int i = 0; i < 16; i++) {
        RiveActor& a = actors.legend[size_t(i)].of(hud);
        a.advance(dt);
        // HUD lays the chips out four to a row: chip 5 lands at x 93, y 517. The other view stacks
        // them in one column, chip 5 at y 294.
        if (hud) a.draw(f, 43 + 50 * (i % 4), 478 + 39 * (i / 4), 0.5);
        else a.draw(f, 964, 104 + 38 * i, 0.7);
      }
    if (part == 0 || part == 4)
      for (int i = 0; i < 3; i++) {
        caps[i].advance(dt);
        caps[i].of(hud).draw(f, 380 + 180 * i, 300 + 40 * i);
      }
    if (part == 0 || part == 3) {
      // Steps through 20, 30 and 40, changing every 60 runs, so the paddle's size input keeps
      // moving: run 59 gives 20, run 60 gives 30.
      actors.paddleActor.num("size", 20 + 10 * ((n / 60) % 3));
      actors.paddleActor.advance(dt);
      actors.paddleActor.draw(f, hud, 600 - 160, 690);
    }
    if (part == 0 || part == 5) {
      actors.banner.advance(dt);
      actors.banner.draw(f, hud, 0, 0);
    }
  }
};

template <class F>
double medianMs(benchmark::State& state, F&& f) {
  for (int i = 0; i < 60; i++) f();
  std::vector<double> ms;
  for (auto _ : state) {
    double t0 = cpuMs();
    f();
    ms.push_back(cpuMs() - t0);
  }
  // Only the middle element needs its sorted place; with an even count this is the upper of the
  // two middle values.
  std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
  return ms[ms.size() / 2];
}

void BM_AnimFrame(benchmark::State& state) {
  Frame frame(state.range(0) == 1);
  state.counters["frame_ms_median"] = medianMs(state, [&] { frame.run(); });
  state.SetLabel(state.range(0) ? "hud" : "arcade");
}
BENCHMARK(BM_AnimFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_AnimPart(benchmark::State& state) {
  Frame frame(state.range(0) == 1);
  state.counters["part_ms_median"] = medianMs(state, [&] { frame.run(int(state.range(1))); });
}
BENCHMARK(BM_AnimPart)->ArgsProduct({{0, 1}, {1, 2, 3, 4, 5}})->ArgNames({"hud", "part"})
    ->Unit(benchmark::kMillisecond);

// The title card of either view alone, advanced and drawn on a cleared layer at pixel ratio 1 or 2.
void BM_AnimTitle(benchmark::State& state) {
  Actors actors{files()};
  bool hud = state.range(0) == 1;
  double k = double(state.range(1));
  std::unique_ptr<RiveActor> title = actors.newTitle(hud);
  // The layer grows with the ratio, 2400 x 1600 at 2, and draw() gets the same factor.
  Raster fx{int(1200 * k), int(800 * k)};
  Canvas& f = fx.ctx();
  state.counters["title_ms_median"] = medianMs(state, [&] {
    title->advance(1.0 / 60);
    f.clearRect(0, 0, fx.width(), fx.height());
    title->draw(f, 0, 0, k);
  });
}
BENCHMARK(BM_AnimTitle)->ArgsProduct({{0, 1}, {1, 2}})->ArgNames({"hud", "dpr"})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zk
