// The CPU planet: its picture against the program in double precision with the GPU's filter and against
// the GPU pass itself (Mesa through EGL), on the game's own maps; when it redraws and what it reports;
// resizes, the fade-in, failures, and frames that allocate nothing.
#include "planet/cpu_planet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <thread>

#include "alloc_count.h"
#include "filtered_reference.h"
#include "game/geometry.h"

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

// A city light's edge: the night side, where the lights' ramp turns a small step of the night map's
// brightness into up to six times as much colour, between two neighbours that differ clearly.
bool lightsEdge(const FilteredReference::Pixel& p, double neighbourLum) {
  return p.lit < 0.99 && std::max(p.lum, neighbourLum) > 0.14 && std::min(p.lum, neighbourLum) < 0.7 &&
         std::abs(p.lum - neighbourLum) > 0.03;
}

// Compares a layer with the reference on rows y where y % 6 < 2 (pairs of rows, as the GPU shades them).
Judged judge(const Surface& layer, const FilteredReference& ref, double scale) {
  const int w = layer.width(), h = layer.height();
  Judged j;
  double sum[4] = {};
  for (int y = 0; y < h; ++y) {
    if (y % 6 >= 2) continue;
    FilteredReference::Pixel prev = ref.at(0, y, h, scale);
    for (int x = 0; x < w; ++x) {
      FilteredReference::Pixel want = x == 0 ? prev : ref.at(x, y, h, scale);
      bool edge = x > 0 && lightsEdge(want, prev.lum);
      if (x + 1 < w) {
        FilteredReference::Pixel next = ref.at(x + 1, y, h, scale);
        edge = edge || lightsEdge(want, next.lum);
      }
      prev = want;
      if (want.r > 1 && want.rgba.a < 0.5 / 255) continue;  // beyond the halo
      Rgba got = test::premultipliedAt(layer, x, y);
      double d[4] = {std::abs(got.r - want.rgba.r), std::abs(got.g - want.rgba.g), std::abs(got.b - want.rgba.b),
                     std::abs(got.a - want.rgba.a)};
      ++j.pixels;
      for (int k = 0; k < 4; ++k) {
        sum[k] += d[k] * 255;
        int steps = int(std::lround(d[k] * 255));
        if (edge) continue;
        j.worst = std::max(j.worst, steps);
        if (steps > 8) ++j.overEight;
      }
      if (edge) ++j.lightEdges;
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

}  // namespace
}  // namespace zk
