// Canvas benchmark: a synthetic busy game layer at scale 1 and 2, beside the clear-and-copy floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu_time.h"
#include "canvas/canvas.h"
#include "render/tokens.h"

namespace zk {
namespace {

// Measures drawing a synthetic game layer against the bare cost of clearing and copying it. Scene
// prepares what can be reused, such as brick images, gradients and spark positions, so that draw()
// times only the per-frame work. draw() clears the layer, sets the scale and runs the parts chosen
// by a bit mask, while floor() works on the pixels directly. The benchmarks time both by thread
// CPU time and report medians, and BM_CanvasFrame also reports their ratio.
void loadOnce() {
  static bool ok = [] {
    std::string err;
    return loadTokens(err) && loadTypefaces(err);
  }();
  if (!ok) std::abort();
}

// size is half the shard's length, and the angle at time t is rot + vr * t, so drawing never
// changes a spark.
struct Spark {
  double x, y, size, rot, vr;
  Color color;
};

// Everything the frame draws that would be cached or held by the game between frames.
struct Scene {
  double scale;
  // Owned by Scene and released in the destructor; ctx draws on it.
  cairo_surface_t* surface;
  std::unique_ptr<Canvas> ctx;
  std::vector<std::unique_ptr<Raster>> bricks;  // the brick image cache
  Gradient field, panel;
  std::vector<Spark> sparks;
  std::vector<uint8_t> copy;  // where the floor copies the layer to
  int frame = 0;

  explicit Scene(double s) : scale(s) {
    loadOnce();
    int w = int(std::lround(1200 * s)), h = int(std::lround(800 * s));
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    ctx = std::make_unique<Canvas>(surface);
    // Uses the stride, not the width, because cairo may pad rows; floor() relies on this size for
    // both its clear and its copy.
    copy.resize(size_t(cairo_image_surface_get_stride(surface)) * h);
    for (int i = 0; i < 12; i++) {
      // A 54 x 24 brick plus a margin of 4 on each side makes 62 x 32, or 124 x 64 pixels at scale
      // 2.
      auto r = std::make_unique<Raster>(int(std::ceil(62 * s)), int(std::ceil(32 * s)));
      Canvas& b = r->ctx();
      b.scale(s, s);
      b.translate(4, 4);
      const RainbowFamily& f = RAINBOW[i % 8];
      Gradient g = Canvas::createLinearGradient(0, 0, 0, 24);
      g.addColorStop(0, f.light).addColorStop(1, f.dark);
      b.fillStyle = g;
      b.shadowColor = withAlpha(f.base, 0x80);
      // The blur is multiplied by the scale here, while the coordinates get it from b.scale().
      b.shadowBlur = 6 * s;
      b.beginPath();
      b.rrect(0, 0, 54, 24, 5);
      b.fill();
      // Switched off so that the outline and the symbol add no glow of their own.
      b.shadowBlur = 0;
      b.strokeStyle = withAlpha(f.light, 0xaa);
      b.stroke();
      // Images 8 to 11 carry a symbol, and 11 gets the question mark.
      if (i >= 8) {
        b.font = fonts::font("Rajdhani", 600, 16);
        b.fillStyle = "#fff";
        b.textAlign = TextAlign::center;
        b.textBaseline = TextBaseline::middle;
        b.fillText(i == 11 ? "?" : "\u2738", 27, 12);
      }
      bricks.push_back(std::move(r));
    }
    field = Canvas::createLinearGradient(0, 64, 0, 800);
    field.addColorStop(0, HP.bg).addColorStop(1, HP.bgDeep);
    panel = Canvas::createLinearGradient(0, 64, 0, 760);
    panel.addColorStop(0, "rgba(24,37,51,0.85)").addColorStop(1, "rgba(4,10,17,0.85)");
    // The fixed seed gives the same sparks in every run. The braced list below evaluates left to
    // right, so the random numbers also reach the same fields.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 700; i++)
      sparks.push_back({276 + 648 * u(rng), 100 + 600 * u(rng), 2 + 3 * u(rng), 6 * u(rng), -10 + 20 * u(rng),
                        RAINBOW[i % 8].base});
  }
  ~Scene() {
    // The canvas goes first because it was built on the surface; left to the member destructors,
    // it would outlive it.
    ctx.reset();
    cairo_surface_destroy(surface);
  }

  // Clear the layer and copy it out: what any frame costs before drawing anything.
  void floor() {
    // Cairo requires a flush before its pixels are touched directly, and mark_dirty afterwards so
    // that it notices the change.
    cairo_surface_flush(surface);
    uint8_t* d = cairo_image_surface_get_data(surface);
    std::memset(d, 0, copy.size());
    cairo_surface_mark_dirty(surface);
    std::memcpy(copy.data(), d, copy.size());
    benchmark::DoNotOptimize(copy.data());
  }

  // One bit per part, so parts combine with |; ALL is the sum of the six.
  enum Part { FIELD = 1, PANELS = 2, BRICKS = 4, TEXTS = 8, GLOWS = 16, SPARKS = 32, ALL = 63 };

  void draw(int parts = ALL) {
    Canvas& c = *ctx;
    // Time comes from the frame count, not a clock, so frame 100 looks the same however long the
    // frames take. drawTexts() sees the count already raised.
    double t = frame++ * 0.016;
    // The clear is in device pixels, so the scale left from the last frame has to go first.
    c.resetTransform();
    c.clearRect(0, 0, c.width(), c.height());
    c.setTransform(scale, 0, 0, scale, 0, 0);
    if (parts & FIELD) drawField(c);
    if (parts & PANELS) drawPanels(c);
    if (parts & BRICKS) drawBricks(c);
    if (parts & TEXTS) drawTexts(c);
    if (parts & GLOWS) drawGlows(c, t);
    if (parts & SPARKS) drawSparks(c, t);
    cairo_surface_flush(surface);
  }

  // The field and its 184 one-unit scanlines.
  void drawField(Canvas& c) {
    c.fillStyle = field;
    c.fillRect(276, 64, 648, 736);
    c.fillStyle = LINE_DIM;
    // A step of 4 spreads the lines over the full height: 184 * 4 = 736.
    for (int i = 0; i < 184; i++) c.fillRect(276, 64 + i * 4, 648, 1);
  }

  // Two glass panels.
  void drawPanels(Canvas& c) {
    for (double x : {20.0, 944.0}) {
      c.fillStyle = panel;
      c.beginPath();
      c.rrect(x, 64, 236, 696, 12);
      c.fill();
      c.strokeStyle = LINE;
      c.lineWidth = 1;
      c.stroke();
    }
  }

  // 132 bricks from the image cache.
  void drawBricks(Canvas& c) {
    for (int i = 0; i < 132; i++) {
      int col = i % 12, row = i / 12;
      // The offset of -4 puts the image's margin outside the grid cell, so neighbouring glows
      // overlap. Brick 13 is column 1, row 1: image 2, drawn at 326, 132.
      c.drawImage(*bricks[(col + row) % 12], 276 + col * 54 - 4, 112 + row * 24 - 4, 62, 32);
    }
  }

  // Forty texts in four fonts, half letter-spaced, two of them changing every frame.
  void drawTexts(Canvas& c) {
    char score[32], clock[32];
    // Frame 1234 gives "13,234".
    std::snprintf(score, sizeof score, "%d,%03d", 12 + frame / 1000, frame % 1000);
    // Counts 60 frames to a second: frame 3725 gives "T+01:02".
    std::snprintf(clock, sizeof clock, "T+%02d:%02d", frame / 3600 % 60, frame / 60 % 60);
    static const Font arcade = fonts::font("Audiowide", 400, 14);
    c.textAlign = TextAlign::left;
    // Ten passes of four texts; only the first pass uses the changing score and clock.
    for (int i = 0; i < 10; i++) {
      c.font = FU(11);
      c.letterSpacing = 1.5;
      c.fillStyle = HP.textMuted;
      c.fillText("TELEMETRY CHANNEL", 36, 120 + i * 60);
      c.font = FD(16);
      c.letterSpacing = 0;
      c.fillStyle = HP.text;
      c.fillText(i == 0 ? score : "48,210", 36, 144 + i * 60);
      c.font = FU(9.5, 500);
      c.fillStyle = HP.primary;
      c.textAlign = TextAlign::right;
      c.fillText("DETONATION \u00b7 +100", 1164, 120 + i * 60);
      c.textAlign = TextAlign::left;
      c.font = arcade;
      c.letterSpacing = 2;
      c.fillStyle = P.accent;
      c.fillText(i == 0 ? clock : "ROUND 07 \u2738", 960, 144 + i * 60);
      c.letterSpacing = 0;
    }
  }

  // Three glowing bars whose length changes every frame.
  void drawGlows(Canvas& c, double t) {
    const Color glow[] = {HP.accent, HUD.orange, HUD.red};
    // Without the save and restore, the shadow would carry over to the sparks and the next frame.
    c.save();
    for (int i = 0; i < 3; i++) {
      c.shadowColor = glow[i];
      c.shadowBlur = 14;
      c.fillStyle = glow[i];
      c.beginPath();
      // The length swings between 160 and 240, and adding i keeps the bars out of step.
      c.rrect(36 + i * 310, 30, 200 + 40 * std::sin(t + i), 8, 4);
      c.fill();
    }
    c.restore();
  }

  // 700 sparks: small turned shards.
  void drawSparks(Canvas& c, double t) {
    for (const Spark& s : sparks) {
      c.save();
      c.globalAlpha = 0.8;
      c.fillStyle = s.color;
      c.translate(s.x, s.y);
      c.rotate(s.rot + s.vr * t);
      // Centred on the origin, so the shard turns about its own middle. The save and restore
      // around it stop the transforms from piling up.
      c.fillRect(-s.size, -0.6, 2 * s.size, 1.2);
      c.restore();
    }
  }
};

template <class F>
double medianMs(benchmark::State& state, F&& f, int warmup) {
  for (int i = 0; i < warmup; i++) f();
  std::vector<double> ms;
  for (auto _ : state) {
    double t0 = cpuMs();
    f();
    ms.push_back(cpuMs() - t0);
  }
  // A partial sort is enough to put the median in place.
  std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
  return ms[ms.size() / 2];
}

void BM_CanvasFrame(benchmark::State& state) {
  Scene scene(double(state.range(0)));
  // The floor first, by the same measure.
  std::vector<double> fl;
  // Collected by hand because the state's own loop is used up by the frame timing below.
  for (int i = 0; i < 200; i++) {
    double t0 = cpuMs();
    scene.floor();
    fl.push_back(cpuMs() - t0);
  }
  std::nth_element(fl.begin(), fl.begin() + 100, fl.end());
  double floorMs = fl[100];
  double frameMs = medianMs(state, [&] { scene.draw(); }, 20);
  state.counters["frame_ms_median"] = frameMs;
  state.counters["floor_ms_median"] = floorMs;
  state.counters["ratio"] = frameMs / floorMs;
}
BENCHMARK(BM_CanvasFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2);

// One part of the frame alone (after the clear), to see where the time goes:
// 1 field, 2 panels, 4 bricks, 8 texts, 16 glows, 32 sparks.
void BM_CanvasPart(benchmark::State& state) {
  Scene scene(double(state.range(0)));
  // Part 0 matches no bit, so it times the clear alone, a baseline for the other parts.
  int part = int(state.range(1));
  state.counters["part_ms_median"] = medianMs(state, [&] { scene.draw(part); }, 20);
}
BENCHMARK(BM_CanvasPart)->ArgsProduct({{1, 2}, {0, 1, 2, 4, 8, 16, 32}})->ArgNames({"scale", "part"})
    ->Unit(benchmark::kMillisecond);

void BM_CanvasFloor(benchmark::State& state) {
  Scene scene(double(state.range(0)));
  state.counters["floor_ms_median"] = medianMs(state, [&] { scene.floor(); }, 20);
}
BENCHMARK(BM_CanvasFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zk
