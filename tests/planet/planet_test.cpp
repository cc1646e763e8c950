// The planet on a real GL ES 3.0 context (Mesa through EGL): its picture against a CPU reference of
// the fragment program, the halo and rim, the turning, resizes.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/geometry.h"
#include "maps.h"

namespace zk {
namespace {

using test::Reference;
using test::Rgba;

struct Rig {
  std::unique_ptr<GpuTarget> gpu = test::requireGpu();
  Surface layer;
  RgbImage maps[3] = {test::syntheticMap(PLANET_MAPS[0]), test::syntheticMap(PLANET_MAPS[1]),
                      test::syntheticMap(PLANET_MAPS[2])};
  std::unique_ptr<Planet> planet;

  Rig(int w, int h, const PlanetOptions& opts) : layer(w, h) {
    if (gpu) planet = createPlanet(gpu.get(), layer, opts, test::syntheticSources());
  }
  Reference reference(const PlanetOptions& opts) const {
    return {opts, {&maps[0], &maps[1], &maps[2]}, wrapTurns(planet->spin), wrapTurns(planet->cloud)};
  }
};

PlanetOptions gameOptions() { return {.center = {PLANET.x, PLANET.y}, .radius = PLANET.r}; }

TEST(PlanetPicture, MatchesTheReferenceInEveryRegion) {
  // The game's cap turned so that the map's wrap runs down its middle, and whole discs lit from behind
  // and from the front.
  struct Case {
    const char* name;
    PlanetOptions opts;
    double spin, cloud;
  } cases[] = {
      {"game", gameOptions(), 0.52, 0.25},
      {"backlit disc", {.center = {600, 400}, .radius = 330}, 0.85, 0.3},
      {"frontlit disc", {.center = {600, 400}, .radius = 330, .sun = {0.45, 0.4, 0.8}, .tilt = 0}, 0.55, 0.7},
  };
  const int w = 240, h = 160;
  const double scale = w / W;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(w, h, c.opts);
    ASSERT_TRUE(rig.planet);
    rig.planet->spin = c.spin;
    rig.planet->cloud = c.cloud;
    rig.planet->render(0, scale);
    Reference ref = rig.reference(c.opts);

    enum { HALO, RIM, LIMB, DAY, NIGHT, GLINT, REGIONS };
    const char* names[] = {"halo", "rim", "limb", "day", "night", "glint"};
    int seen[REGIONS] = {};
    double worst = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Reference::Terms t;
        Rgba want = ref.at(x, y, h, scale, &t);
        if (t.r <= 1 && ref.footprint(x, y, h, scale) > 16) continue;  // mip levels differ from texels
        Rgba got = test::premultipliedAt(rig.layer, x, y);
        double err = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                               std::abs(got.a - want.a)});
        worst = std::max(worst, err);
        // Bilinear texels against trilinear, anisotropic ones of smooth maps, and 8-bit rounding; the
        // city lights multiply a texel's difference by up to six.
        EXPECT_LE(err, 8 / 255.0) << "pixel " << x << "," << y << " r=" << t.r << " want " << want.r << " " << want.g
                                  << " " << want.b << " " << want.a << " got " << got.r << " " << got.g << " " << got.b
                                  << " " << got.a;
        if (t.r > 1 && want.a > 0.02) ++seen[HALO];
        else if (t.r > 0.996 && t.r <= 1) ++seen[RIM];
        else if (t.r > 0.9 && t.r <= 0.996) ++seen[LIMB];
        if (t.r < 0.9 && t.lit > 0.99) ++seen[DAY];
        if (t.r < 0.9 && t.lit < 0.01) ++seen[NIGHT];
        if (t.spec > 0.2) ++seen[GLINT];
      }
    std::printf("[ %s ] worst difference %.1f / 255\n", c.name, worst * 255);
    int expected[REGIONS] = {1, 1, 1, std::string(c.name) != "game", 1, std::string(c.name) == "frontlit disc"};
    for (int i = 0; i < REGIONS; ++i)
      if (expected[i]) {
        EXPECT_GT(seen[i], 0) << "no pixel of the " << names[i] << " in this view";
      }
  }
}

TEST(PlanetPicture, HaloDependsOnTheDirectionOfTheSun) {
  // Scale 1, centre on a pixel centre, sun to the right on screen: exact radii along the axes.
  const PlanetOptions opts{.center = {100.5, 100.5}, .radius = 50, .sun = {1, 0, 0.5}};
  Rig rig(200, 200, opts);
  ASSERT_TRUE(rig.planet);
  rig.planet->render(0, 1);
  struct Case {
    int x, y;
    double t, factor;  // distance beyond the rim in radii; the direction's share of the halo
  } cases[] = {
      {151, 100, 0.02, 1.0},   // towards the sun
      {49, 100, 0.02, 0.25},   // away from it
      {100, 49, 0.02, 0.625},  // above: at right angles
      {100, 151, 0.02, 0.625}, // below
      {150, 100, 0, 1.0},      // r exactly 1: the rim has faded and only the halo is left
      {100, 50, 0, 0.625},
      {50, 100, 0, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.x << "," << c.y);
    double halo = std::exp(-55 * c.t) * c.factor;
    Rgba got = test::premultipliedAt(rig.layer, c.x, c.y);
    EXPECT_NEAR(got.a, halo, 1 / 255.0);
    EXPECT_NEAR(got.r, 0.30 * halo, 1 / 255.0);
    EXPECT_NEAR(got.g, 0.62 * halo, 1 / 255.0);
    EXPECT_NEAR(got.b, 1.00 * halo, 1 / 255.0);
  }
}

TEST(PlanetPicture, EveryPixelIsWrittenAlsoBeyondTheHalo) {
  // Paint the framebuffer first: what the halo cannot reach must come out transparent, not stale,
  // and the pixels within its reach as the reference has them.
  const PlanetOptions opts{.center = {60.5, 40.5}, .radius = 20};
  Rig rig(160, 100, opts);
  ASSERT_TRUE(rig.planet);
  ASSERT_TRUE(rig.gpu->begin(160, 100));
  glClearColor(1, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  rig.planet->render(0, 1);
  Reference ref = rig.reference(opts);
  int far = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) {
      Reference::Terms t;
      Rgba want = ref.at(x, y, 100, 1, &t);
      Rgba got = test::premultipliedAt(rig.layer, x, y);
      if (t.r > 1.2) {
        ++far;
        ASSERT_EQ(got.r + got.g + got.b + got.a, 0) << x << "," << y;
      } else if (t.r > 1) {
        ASSERT_NEAR(got.a, want.a, 1 / 255.0) << x << "," << y;
      }
    }
  EXPECT_GT(far, 8000);
}

TEST(PlanetTurning, OneTurnIn240SecondsAndCloudsATenth) {
  Rig rig(24, 16, gameOptions());
  ASSERT_TRUE(rig.planet);
  const double scale = 24 / W;
  rig.planet->render(0, scale);
  Surface start(24, 16);
  std::memcpy(start.data(), rig.layer.data(), size_t(rig.layer.stride()) * 16);
  for (int i = 0; i < 240 * 8; ++i) rig.planet->render(1.0 / 8, scale);
  EXPECT_NEAR(rig.planet->spin, 1.3, 1e-9);
  EXPECT_NEAR(rig.planet->cloud, 0.1, 1e-9);
  auto differs = [&](int tolerance) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24 * 4; ++x)
        if (std::abs(int(start.data()[y * start.stride() + x]) - int(rig.layer.data()[y * rig.layer.stride() + x])) > tolerance)
          return true;
    return false;
  };
  EXPECT_TRUE(differs(2)) << "the clouds should have moved";
  rig.planet->cloud = 0;  // the surface alone is back where it started
  rig.planet->render(0, scale);
  EXPECT_FALSE(differs(1));
}

TEST(PlanetTurning, ShaderTurnsStayBelowOneTurn) {
  struct Case {
    double turns, want;
  } cases[] = {{0.3, 0.3},      {1.3, 0.3},        {-0.25, 0.75}, {1e15 + 0.5, 0.5}, {1e300, 0},
               {-1e-20, 0},     {1 - 1e-12, 0},    {7.0, 0},      {NAN, 0},          {INFINITY, 0}};
  for (const Case& c : cases) {
    float v = wrapTurns(c.turns);
    EXPECT_GE(v, 0.0f) << c.turns;
    EXPECT_LT(v, 1.0f) << c.turns;
    EXPECT_NEAR(v, c.want, 1e-6) << c.turns;
  }
  // Days of play at 60 frames a second: the sums grow, what the program receives does not.
  Rig rig(12, 8, gameOptions());
  ASSERT_TRUE(rig.planet);
  rig.planet->spin = 0.3 + 1e9;
  rig.planet->cloud = 1e8 + 0.25;
  rig.planet->render(1.0 / 60, 0.01);
  EXPECT_NEAR(wrapTurns(rig.planet->spin), 0.3 + 1.0 / 60 / 240, 1e-5);
  EXPECT_EQ(test::premultipliedAt(rig.layer, 6, 7).a, 1.0);
}

TEST(PlanetResize, PlaceAndSizeStayInStageUnits) {
  // Where the halo above the globe's top (stage y 180) reaches half strength, and one inner colour,
  // at three layer sizes.
  struct Case {
    int w, h;
  } cases[] = {{240, 160}, {360, 240}, {150, 100}};
  std::unique_ptr<GpuTarget> gpu = test::requireGpu();
  ASSERT_TRUE(gpu);
  Surface layer(1, 1);
  auto planet = createPlanet(gpu.get(), layer, gameOptions(), test::syntheticSources());
  ASSERT_TRUE(planet);
  Rgba first{};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    layer.resize(c.w, c.h);
    double scale = c.w / W;
    planet->render(0, scale);
    int x = int(PLANET.x * scale);
    int top = 0;
    while (top < c.h && test::premultipliedAt(layer, x, top).a < 0.5) ++top;
    double sunSide = 0.5 + 0.5 * 0.6;  // straight up against the sun's screen direction (-0.8, 0.6)
    double halfHalo = PLANET.y - PLANET.r - PLANET.r * std::log(2 * (0.25 + 0.75 * sunSide)) / 55;
    EXPECT_NEAR((top + 0.5) / scale, halfHalo, 1 / scale);
    Rgba inner = test::premultipliedAt(layer, int(600 * scale), int(500 * scale));
    if (&c == cases) first = inner;
    EXPECT_NEAR(inner.r, first.r, 0.03);
    EXPECT_NEAR(inner.b, first.b, 0.03);
  }
}

}  // namespace
}  // namespace zk
