// Planet pass on Mesa's software renderer: the game's globe at 1200 x 800 (1x) and 1500 x 1000 (the
// planet layer at dpr 2, capped at 1.25), drawn as the window draws it (no read-back, waiting for the
// GPU to finish) and as the headless host does (read back into the layer); and the CPU planet at the
// same sizes. Both draw on several threads, so beside wall time the process CPU time per frame is
// reported (cpu_ms).
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>
#include <time.h>

#include <memory>

#include "game/geometry.h"
#include "planet/cpu_planet.h"
#include "planet/planet.h"
#include "platform/gpu_target.h"
#include "platform/surface.h"

namespace zk {
namespace {

double processCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

struct Rig {
  std::unique_ptr<GpuTarget> egl = createEglTarget();
  std::unique_ptr<GpuTarget> window;
  Surface layer;
  std::unique_ptr<Planet> planet;

  Rig(int w, int h, bool readBack) : layer(w, h) {
    if (!egl) return;
    GpuTarget* target = egl.get();
    if (!readBack) {
      window = std::make_unique<WindowGpuTarget>([this] { return egl->makeCurrent(); });
      target = window.get();
    }
    planet = createPlanet(target, layer, {.center = {PLANET.x, PLANET.y}, .radius = PLANET.r});
  }
};

void planetPass(benchmark::State& state) {
  const int w = int(state.range(0)), h = w * 2 / 3;
  const bool readBack = state.range(1) != 0;
  static std::unique_ptr<Rig> rig;  // the maps decode once per size, not once per repetition
  static int rigKey = -1;
  if (rigKey != w * 2 + readBack) rig = std::make_unique<Rig>(w, h, readBack), rigKey = w * 2 + readBack;
  if (!rig->planet) {
    state.SkipWithError("no OpenGL ES 3.0 context through EGL");
    return;
  }
  rig->planet->render(1.0 / 60, w / W);  // warm: shader variants compile on first use
  glFinish();
  double cpu0 = processCpuMs();
  for (auto _ : state) {
    rig->planet->render(1.0 / 60, w / W);
    if (!readBack) glFinish();
  }
  state.counters["cpu_ms"] = benchmark::Counter((processCpuMs() - cpu0) / double(state.iterations()));
}
BENCHMARK(planetPass)->ArgsProduct({{1200, 1500}, {0, 1}})->ArgNames({"width", "readback"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU planet frame by frame at 60 Hz: most frames keep the picture, every second or third redraws
// it (on two threads), so cpu_ms is the average a frame costs; redraw_cpu_ms what one redraw costs.
void planetCpu(benchmark::State& state) {
  const int w = int(state.range(0)), h = w * 2 / 3;
  static std::unique_ptr<Surface> layer;
  static std::unique_ptr<CpuPlanet> planet;
  static int rigWidth = -1;
  if (rigWidth != w) {
    layer = std::make_unique<Surface>(w, h);
    planet = createCpuPlanet(*layer, {.center = {PLANET.x, PLANET.y}, .radius = PLANET.r});
    rigWidth = w;
  }
  planet->render(0, w / W);  // the geometry of this size, worked out once
  double cpu0 = processCpuMs();
  int64_t redraws = 0;
  for (auto _ : state) redraws += planet->render(1.0 / 60, w / W).changed;
  const double frames = double(state.iterations());
  state.counters["cpu_ms"] = benchmark::Counter((processCpuMs() - cpu0) / frames);
  state.counters["redraws"] = benchmark::Counter(double(redraws) / frames);
  // Whole redraws on their own: the spin set a turn-tenth on each time.
  cpu0 = processCpuMs();
  for (int i = 0; i < 20; ++i) {
    planet->spin += 0.1;
    planet->render(0, w / W);
  }
  state.counters["redraw_cpu_ms"] = benchmark::Counter((processCpuMs() - cpu0) / 20);
}
BENCHMARK(planetCpu)->Arg(1200)->Arg(1500)->ArgName("width")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zk
