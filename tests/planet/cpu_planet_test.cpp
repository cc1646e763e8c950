// The CPU planet: its picture against the program in double precision with the GPU's filter and against
// the GPU pass itself (Mesa through EGL), on the game's own maps; when it redraws and what it reports;
// resizes, the fade-in, failures, and frames that allocate nothing.
#include "planet/cpu_planet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <thread>
#include <functional>

#include "alloc_count.h"
#include "filtered_reference.h"
#include "game/geometry.h"
#include "planet/cpu_planet_pixels.h"
#include "platform/gpu_target.h"

namespace zk {
namespace {

using test::FilteredReference;
using test::MipMap;
using test::Rgba;

PlanetOptions gameOptions() { return {.center = {PLANET.x, PLANET.y}, .radius = PLANET.r}; }

// The game's maps, decoded once for every test here.
struct GameMaps {
  RgbImage images[3];
  std::unique_ptr<MipMap> mips[3];
  PlanetSources sources = defaultPlanetSources();

  GameMaps() {
    for (int i = 0; i < 3; ++i) {
      images[i] = defaultPlanetSources().loadImage(PLANET_MAPS[i]);
      mips[i] = std::make_unique<MipMap>(images[i]);
    }
    // The renderers take copies of the decoded images instead of decoding again.
    sources.loadImage = [this](const std::string& path) {
      for (int i = 0; i < 3; ++i)
        if (path == PLANET_MAPS[i]) return images[i];
      throw std::runtime_error("no map " + path);
    };
  }
  static GameMaps& get() {
    static GameMaps maps;
    return maps;
  }
};

struct Judged {
  double mean[4] = {};  // per channel, over the disc and the halo, in 8-bit steps
  int worst = 0;        // the largest difference outside the city lights' edges
  long pixels = 0, overEight = 0, lightEdges = 0;
};

// On a city light's edge: the night side, where the night map's brightness lies on the lights' ramp
// (0.14 to 0.7), whose smoothstep turns a small step of the filtered night map into up to six times
// as much colour.
bool onLightsRamp(const FilteredReference::Pixel& p) { return p.lit < 0.99 && p.lum > 0.14 && p.lum < 0.7; }

// The pixel or one of its eight neighbours on that ramp.
bool nearLightsEdge(const FilteredReference& ref, int x, int y, int w, int h, double scale) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h && onLightsRamp(ref.at(x + dx, y + dy, h, scale))) return true;
  return false;
}

// Compares a layer with the reference on rows y where y % 6 < 2 (pairs of rows, as the GPU shades
// them); the reference's neighbours are consulted only where a pixel differs by more than 8.
Judged judge(const Surface& layer, const FilteredReference& ref, double scale) {
  const int w = layer.width(), h = layer.height();
  Judged j;
  double sum[4] = {};
  for (int y = 0; y < h; ++y) {
    if (y % 6 >= 2) continue;
    for (int x = 0; x < w; ++x) {
      FilteredReference::Pixel want = ref.at(x, y, h, scale);
      if (want.r > 1 && want.rgba.a < 0.5 / 255) continue;  // beyond the halo
      Rgba got = test::premultipliedAt(layer, x, y);
      double d[4] = {std::abs(got.r - want.rgba.r), std::abs(got.g - want.rgba.g), std::abs(got.b - want.rgba.b),
                     std::abs(got.a - want.rgba.a)};
      ++j.pixels;
      int most = 0;
      for (int k = 0; k < 4; ++k) sum[k] += d[k] * 255, most = std::max(most, int(std::lround(d[k] * 255)));
      if (most > 8 && nearLightsEdge(ref, x, y, w, h, scale)) {
        ++j.lightEdges;
        continue;
      }
      j.worst = std::max(j.worst, most);
      if (most > 8) ++j.overEight;
    }
  }
  for (int k = 0; k < 4; ++k) j.mean[k] = sum[k] / double(std::max(j.pixels, 1L));
  return j;
}

// Three turns of the surface and the clouds, at the layer sizes of 1x and 2x displays.
struct View {
  int w;
  double spin, cloud;
} const VIEWS[] = {
    {1200, 0.3, 0.0}, {1200, 0.52, 0.37}, {1200, 0.91, 0.81}, {1500, 0.3, 0.0}, {1500, 0.52, 0.37}, {1500, 0.91, 0.81},
};

void expectClose(const Judged& j, const char* against) {
  std::printf("[ %s ] mean %.3f %.3f %.3f %.3f, worst %d outside %ld light edges, over 8: %ld of %ld\n", against, j.mean[0],
              j.mean[1], j.mean[2], j.mean[3], j.worst, j.lightEdges, j.overEight, j.pixels);
  for (int k = 0; k < 4; ++k) EXPECT_LE(j.mean[k], 1.0) << "channel " << k;
  EXPECT_LE(j.worst, 8);
  EXPECT_GT(j.pixels, 20000);
}

TEST(CpuPlanetPicture, MatchesTheReferenceAtThreeTurnsAndBothDensities) {
  GameMaps& maps = GameMaps::get();
  for (const View& v : VIEWS) {
    SCOPED_TRACE(testing::Message() << v.w << " wide, spin " << v.spin);
    Surface layer(v.w, v.w * 2 / 3);
    auto planet = createCpuPlanet(layer, gameOptions(), maps.sources);
    planet->spin = v.spin, planet->cloud = v.cloud;
    PlanetDraw d = planet->render(0, v.w / W);
    EXPECT_TRUE(d.changed);
    FilteredReference ref{gameOptions(), maps.mips[0].get(), maps.mips[1].get(), maps.mips[2].get(), wrapTurns(v.spin),
                          wrapTurns(v.cloud)};
    expectClose(judge(layer, ref, v.w / W), "reference");
  }
}

// The wide lanes where the processor has AVX2 and the baseline ones of every x86-64 draw the same
// pixels: the same fixed-point sums in both.
TEST(CpuPlanetPicture, EveryInstructionSetDrawsTheSamePixels) {
  GameMaps& maps = GameMaps::get();
  Surface wide(1200, 800), baseline(1200, 800);
  for (Surface* layer : {&wide, &baseline}) {
    cpuplanet::useBaselineOnly(layer == &baseline);
    auto planet = createCpuPlanet(*layer, gameOptions(), maps.sources);
    planet->spin = 0.91, planet->cloud = 0.81;
    planet->render(0, 1);
  }
  cpuplanet::useBaselineOnly(false);
  long differing = 0;
  for (int y = 0; y < 800; ++y) differing += std::memcmp(wide.data() + y * wide.stride(), baseline.data() + y * baseline.stride(), 1200 * 4) != 0;
  EXPECT_EQ(differing, 0) << "rows";
}

// Against the GPU pass on Mesa: every pixel of the disc and the halo, the reference consulted for the
// few that differ by more than 8. Mesa's anisotropic filter has ways of its own on a few 2 x 2 blocks
// of the lit limb (it decides that a block is minified by the larger of its two spans while taking
// the mip level from the smaller, and blurs along the larger where only that one exceeds a texel):
// there a pixel may differ by more, so those are counted, and held to a small share and a bound.
TEST(CpuPlanetPicture, MatchesTheGpuPass) {
  GameMaps& maps = GameMaps::get();
  std::unique_ptr<GpuTarget> gpu = test::requireGpu();
  ASSERT_TRUE(gpu);
  for (const View& v : VIEWS) {
    SCOPED_TRACE(testing::Message() << v.w << " wide, spin " << v.spin);
    const int w = v.w, h = w * 2 / 3;
    const double scale = w / W;
    Surface cpuLayer(w, h), gpuLayer(w, h);
    auto cpu = createCpuPlanet(cpuLayer, gameOptions(), maps.sources);
    auto gl = createPlanet(gpu.get(), gpuLayer, gameOptions(), maps.sources);
    ASSERT_TRUE(gl);
    for (PlanetRenderer* p : {static_cast<PlanetRenderer*>(cpu.get()), static_cast<PlanetRenderer*>(gl.get())}) {
      p->spin = v.spin, p->cloud = v.cloud;
      p->render(0, scale);
    }
    FilteredReference ref{gameOptions(), maps.mips[0].get(), maps.mips[1].get(), maps.mips[2].get(), wrapTurns(v.spin),
                          wrapTurns(v.cloud)};
    Judged j;
    double sum[4] = {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Rgba a = test::premultipliedAt(cpuLayer, x, y), b = test::premultipliedAt(gpuLayer, x, y);
        if (a.a == 0 && b.a == 0) continue;  // beyond the halo
        ++j.pixels;
        const double d[4] = {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)};
        int most = 0;
        for (int k = 0; k < 4; ++k) sum[k] += d[k] * 255, most = std::max(most, int(std::lround(d[k] * 255)));
        if (most > 8 && nearLightsEdge(ref, x, y, w, h, scale)) ++j.lightEdges;
        else if (most > 8) ++j.overEight, j.worst = std::max(j.worst, most);
      }
    for (int k = 0; k < 4; ++k) j.mean[k] = sum[k] / double(std::max(j.pixels, 1L));
    std::printf("[ GPU pass ] mean %.3f %.3f %.3f %.3f, %ld of %ld over 8 outside %ld light edges, worst %d\n", j.mean[0], j.mean[1],
                j.mean[2], j.mean[3], j.overEight, j.pixels, j.lightEdges, j.worst);
    for (int k = 0; k < 4; ++k) EXPECT_LE(j.mean[k], 1.0) << "channel " << k;
    EXPECT_LE(j.overEight, j.pixels / 10000);
    EXPECT_LE(j.worst, 32);
    EXPECT_GT(j.pixels, 500000);
  }
}

// Layer pixels from inside the game's globe outwards across its limb along a row or a column, so that
// each is farther from the centre than the one before: up from the top, left at stage y 500 (towards
// the sun's side), right at stage y 250 (away from it).
std::vector<std::pair<int, int>> acrossTheLimb(double scale, int ray) {
  std::vector<std::pair<int, int>> out;
  auto r = [&](int x, int y) { return std::hypot((x + 0.5) / scale - PLANET.x, (y + 0.5) / scale - PLANET.y) / PLANET.r; };
  const int cx = int(PLANET.x * scale), row = int((ray == 1 ? 500 : 250) * scale);
  for (int i = 0; i < 4000; ++i) {
    int x = ray == 0 ? cx : ray == 1 ? int(PLANET.x * scale) - i : int(PLANET.x * scale) + i;
    int y = ray == 0 ? int(PLANET.y * scale) - i : row;
    if (y < 0 || x < 0 || x >= int(W * scale)) break;
    if (r(x, y) >= 0.99 && r(x, y) <= 1.012) out.emplace_back(x, y);
  }
  return out;
}

// Where the rim fades out the halo takes over: outwards across the limb the coverage only falls, in
// the GPU pass and on the CPU alike. Were the halo still cut off below r = 1, the backdrop would show
// through in a dark notch a few pixels wide, the coverage dipping to almost nothing and rising again.
TEST(PlanetLimb, CoverageFallsSteadilyAcrossTheRim) {
  GameMaps& maps = GameMaps::get();
  std::unique_ptr<GpuTarget> gpu = test::requireGpu();
  ASSERT_TRUE(gpu);
  for (int w : {1200, 1500}) {
    const double scale = w / W;
    Surface cpuLayer(w, w * 2 / 3), gpuLayer(w, w * 2 / 3);
    auto cpu = createCpuPlanet(cpuLayer, gameOptions(), maps.sources);
    auto gl = createPlanet(gpu.get(), gpuLayer, gameOptions(), maps.sources);
    ASSERT_TRUE(gl);
    cpu->render(0, scale), gl->render(0, scale);
    for (int ray : {0, 1, 2}) {
      for (const Surface* layer : {&cpuLayer, &gpuLayer}) {
        SCOPED_TRACE(testing::Message() << w << " wide, " << (layer == &cpuLayer ? "CPU" : "GPU") << ", ray " << ray);
        auto pixels = acrossTheLimb(scale, ray);
        ASSERT_GT(pixels.size(), 8u);
        double before = test::premultipliedAt(*layer, pixels[0].first, pixels[0].second).a;
        EXPECT_EQ(before, 1.0);
        for (auto [x, y] : pixels) {
          double a = test::premultipliedAt(*layer, x, y).a;
          EXPECT_LE(a, before + 1.5 / 255) << "at " << x << "," << y;
          before = a;
        }
        EXPECT_LT(before, 0.9) << "the pixels end in the halo";
      }
    }
  }
}

// Frames at 60 Hz and 144 Hz: the layer changes exactly on the frames where the fastest point of the
// picture (the clouds, turning a tenth faster than the surface, where the equator faces the viewer)
// has moved a whole layer pixel since the last picture; in between it keeps its pixels.
TEST(CpuPlanetRedraw, OnlyWhenThePictureMovedAPixel) {
  GameMaps& maps = GameMaps::get();
  struct Case {
    int w;
    double hz;
  } cases[] = {{1200, 60}, {1500, 60}, {1200, 144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " wide at " << c.hz << " Hz");
    const double scale = c.w / W;
    Surface layer(c.w, c.w * 2 / 3);
    auto planet = createCpuPlanet(layer, gameOptions(), maps.sources);
    PlanetDraw first = planet->render(0, scale);
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(first.w, c.w) << "a new size is drawn whole";
    // The globe's top point, where the body's equator faces the viewer, moves 2 pi R pixels a turn.
    const double pixelsPerTurn = 2 * M_PI * PLANET.r * scale;
    double drawnAt = planet->spin + planet->cloud;
    int redraws = 0;
    for (int f = 0; f < int(c.hz); ++f) {
      std::vector<uint8_t> before(layer.data(), layer.data() + size_t(layer.stride()) * size_t(layer.height()));
      uint64_t version = layer.version();
      PlanetDraw d = planet->render(1 / c.hz, scale);
      double moved = (planet->spin + planet->cloud - drawnAt) * pixelsPerTurn;
      ASSERT_EQ(d.changed, moved >= CpuPlanet::REDRAW_STEP) << "frame " << f << ", moved " << moved;
      if (!d.changed) {
        EXPECT_EQ(layer.version(), version);
        EXPECT_EQ(std::memcmp(before.data(), layer.data(), before.size()), 0);
        continue;
      }
      ++redraws;
      drawnAt = planet->spin + planet->cloud;
      // Every changed pixel lies in the reported rectangle; the halo above the disc is not redrawn.
      EXPECT_GT(d.y, 0);
      for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x) {
          const size_t at = size_t(y) * size_t(layer.stride()) + size_t(x) * 4;
          if (std::memcmp(&before[at], layer.data() + at, 4) == 0) continue;
          ASSERT_TRUE(x >= d.x && x < d.x + d.w && y >= d.y && y < d.y + d.h) << x << "," << y;
        }
    }
    EXPECT_GT(redraws, 0);
  }
}

TEST(CpuPlanetRedraw, AClearedOrResizedLayerIsDrawnWhole) {
  GameMaps& maps = GameMaps::get();
  Surface layer(240, 160);
  auto planet = createCpuPlanet(layer, gameOptions(), maps.sources);
  auto haloTop = [&] {  // where the halo over the globe's top reaches half strength, in stage units
    const int x = int(PLANET.x * layer.width() / W);
    int top = 0;
    while (top < layer.height() && test::premultipliedAt(layer, x, top).a < 0.5) ++top;
    return (top + 0.5) * W / layer.width();
  };
  ASSERT_TRUE(planet->render(0, 240 / W).changed);
  const double first = haloTop();
  // Straight up, against the sun's screen direction (-0.8, 0.6): the halo's share is 0.25 + 0.75 * 0.8.
  EXPECT_NEAR(first, PLANET.y - PLANET.r - PLANET.r * std::log(2 * 0.85) / 55, W / 240);
  for (auto step : {std::function<void()>([&] { layer.clear(); }), std::function<void()>([&] { layer.resize(360, 240); }),
                    std::function<void()>([&] { layer.resize(150, 100); })}) {
    step();
    PlanetDraw d = planet->render(0, layer.width() / W);
    EXPECT_TRUE(d.changed);
    EXPECT_EQ(std::vector<int>({d.x, d.y, d.w, d.h}), std::vector<int>({0, 0, layer.width(), layer.height()}));
    EXPECT_NEAR(haloTop(), first, 1.5 * W / layer.width()) << "the globe keeps its place in stage units";
  }
}

// Drawing ahead: a step's picture is begun on the planet's thread and shows on a later frame, with
// the pixels a planet drawing in the frame makes for the same turn; until then the layer keeps its
// picture. A globe far behind, a cleared layer or a new size is drawn within the frame.
TEST(CpuPlanetRedraw, AheadOfTheFramesShowsTheSamePictureLater) {
  GameMaps& maps = GameMaps::get();
  const double scale = 600 / W;
  Surface inFrame(600, 400), ahead(600, 400);
  PlanetOptions opts = gameOptions();
  auto now = createCpuPlanet(inFrame, opts, maps.sources);
  opts.drawAhead = true;
  auto later = createCpuPlanet(ahead, opts, maps.sources);
  auto same = [&] {
    return std::memcmp(inFrame.data(), ahead.data(), size_t(ahead.stride()) * size_t(ahead.height())) == 0;
  };
  auto bytes = [](const Surface& s) { return std::vector<uint8_t>(s.data(), s.data() + size_t(s.stride()) * size_t(s.height())); };
  ASSERT_TRUE(now->render(0, scale).changed);
  ASSERT_TRUE(later->render(0, scale).changed) << "a new size is drawn in the frame";
  ASSERT_TRUE(same());

  // A step of about two pixels at the fastest point: begun now, shown a few frames later.
  const double step = 2 / (2 * M_PI * PLANET.r * scale) / (1 / 240.0 + 1 / CLOUD_PERIOD);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(now->render(step, scale).changed);
    const std::vector<uint8_t> before = bytes(ahead);
    EXPECT_FALSE(later->render(step, scale).changed);
    PlanetDraw shown{};
    for (int frame = 0; frame < 2000 && !shown.changed; ++frame) {
      if (frame > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!(shown = later->render(0, scale)).changed) {
        ASSERT_EQ(bytes(ahead), before) << "a picture half drawn reached the layer";
      }
    }
    ASSERT_TRUE(shown.changed) << "no picture within two seconds";
    EXPECT_TRUE(same());
    EXPECT_GT(shown.y, 0) << "the disc only, not the halo above it";
  }

  // Far behind: drawn at once.
  const double far = 3 * CpuPlanet::CATCH_UP * step / 2;
  ASSERT_TRUE(now->render(far, scale).changed);
  EXPECT_TRUE(later->render(far, scale).changed);
  EXPECT_TRUE(same());

  // A step in hand when the layer changes size: the old geometry's picture never lands in it.
  now->render(step, scale);
  later->render(step, scale);
  ahead.resize(450, 300);
  inFrame.resize(450, 300);
  EXPECT_TRUE(now->render(step, 450 / W).changed);
  PlanetDraw d = later->render(step, 450 / W);
  EXPECT_TRUE(d.changed);
  EXPECT_EQ(d.w, 450);
  EXPECT_TRUE(same());
}

// Maps that come in while frames go on: nothing until they are in, then the globe and its halo fade
// in over half a second, never jumping; on the CPU and on the GPU alike.
TEST(PlanetFade, FadesInWhenTheMapsComeLate) {
  GameMaps& maps = GameMaps::get();
  std::unique_ptr<GpuTarget> gpu = test::requireGpu();
  ASSERT_TRUE(gpu);
  for (bool onGpu : {false, true}) {
    SCOPED_TRACE(onGpu ? "GPU" : "CPU");
    Surface layer(240, 160);
    PlanetOptions opts = gameOptions();
    opts.mapsInBackground = true;
    std::unique_ptr<PlanetRenderer> planet;
    if (onGpu) planet = createPlanet(gpu.get(), layer, opts, maps.sources);
    else planet = createCpuPlanet(layer, opts, maps.sources);
    ASSERT_TRUE(planet);
    // Nothing until the maps are in (they decode on other threads: real time, bounded generously for a
    // busy machine or a sanitizer build).
    for (int frame = 0; frame < 6000 && !planet->render(1.0 / 60, 240 / W).changed; ++frame) {
      EXPECT_EQ(test::premultipliedAt(layer, 120, 150).a, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(planet->mapsIn()) << "the maps did not come in within a minute";
    double before = test::premultipliedAt(layer, 120, 150).a;
    EXPECT_LE(before, 0.05) << "the first picture is faint";
    int frames = 1;
    for (; frames < 60 && before < 1; ++frames) {
      EXPECT_TRUE(planet->render(1.0 / 60, 240 / W).changed) << "each frame of the fade is drawn";
      double a = test::premultipliedAt(layer, 120, 150).a;
      EXPECT_GE(a, before);
      EXPECT_LE(a - before, 0.05) << "frame " << frames;
      before = a;
    }
    EXPECT_EQ(before, 1.0);
    EXPECT_NEAR(frames, PLANET_FADE_SECONDS * 60, 2);
  }
}

TEST(CpuPlanetFailures, OneWarningInTheBackgroundAThrowOtherwise) {
  GameMaps& maps = GameMaps::get();
  struct Case {
    const char* name;
    std::function<RgbImage(const std::string&)> load;
    const char* message;
  } cases[] = {
      {"missing map", [](const std::string& path) -> RgbImage {
         if (path == PLANET_MAPS[2]) throw std::runtime_error("asset not found: /earth/clouds.jpg");
         return test::syntheticMap(path);
       }, "asset not found"},
      {"night of another size", [](const std::string& path) {
         return path == PLANET_MAPS[1] ? test::syntheticMap(path, 256, 128) : test::syntheticMap(path);
       }, "not the size of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanetSources sources = maps.sources;
    sources.loadImage = c.load;
    Surface layer(60, 40);
    try {
      createCpuPlanet(layer, gameOptions(), sources);
      ADD_FAILURE() << "no throw";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    PlanetOptions opts = gameOptions();
    opts.mapsInBackground = true;
    testing::internal::CaptureStderr();
    auto planet = createCpuPlanet(layer, opts, sources);
    for (int i = 0; i < 500 && !planet->failed(); ++i) {
      planet->render(1.0 / 60, 60 / W);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(planet->failed());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(planet->mapsIn());
    EXPECT_EQ(err.find("[zenthrak] planet disabled: "), 0u) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.find("[zenthrak]", 1), std::string::npos) << "one line: " << err;
  }
  PlanetOptions bad = gameOptions();
  bad.radius = NAN;
  Surface layer(60, 40);
  EXPECT_THROW(createCpuPlanet(layer, bad, maps.sources), std::invalid_argument);
}

// Once a size is worked out, frames take no memory: neither those that keep the picture nor redraws.
TEST(CpuPlanetFrames, AllocateNothingOnceWarm) {
  if (!test::ALLOC_COUNTING) GTEST_SKIP() << "a sanitizer owns operator new";
  GameMaps& maps = GameMaps::get();
  Surface layer(600, 400);
  auto planet = createCpuPlanet(layer, gameOptions(), maps.sources);
  planet->render(0, 600 / W);
  int redraws = 0;
  test::allocsCounted = 0;
  test::countAllocs = true;
  for (int f = 0; f < 120; ++f) redraws += planet->render(1.0 / 60, 600 / W).changed;
  planet->spin += 0.25;
  redraws += planet->render(0, 600 / W).changed;
  test::countAllocs = false;
  EXPECT_EQ(test::allocsCounted.load(), 0);
  EXPECT_GT(redraws, 10);
}

// A headless host skips the frames nobody looks at: the turn goes on, the layer waits for the next
// frame that is looked at, which shows the globe where it has turned to.
TEST(CpuPlanetFrames, UnobservedFramesTurnWithoutDrawing) {
  GameMaps& maps = GameMaps::get();
  Surface layer(240, 160);
  auto planet = createCpuPlanet(layer, gameOptions(), maps.sources);
  planet->render(0, 240 / W);
  planet->unobserved = true;
  const uint64_t version = layer.version();
  for (int f = 0; f < 30; ++f) EXPECT_FALSE(planet->render(1.0 / 60, 240 / W).changed);
  EXPECT_EQ(layer.version(), version);
  EXPECT_NEAR(planet->spin, 0.3 + 0.5 / 240, 1e-12);
  planet->unobserved = false;
  EXPECT_TRUE(planet->render(0, 240 / W).changed);
}

}  // namespace
}  // namespace zk
