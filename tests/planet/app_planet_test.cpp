// The planet in the running game: created at start-up, drawn by the frame loop in the HUD view only,
// and a planet that cannot be made leaves one warning and a game that still renders.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/app.h"
#include "game/flow.h"
#include "maps.h"
#include "support.h"

namespace zk {
namespace {

struct PlanetWorld : test::World {
  std::unique_ptr<GpuTarget> gpu = test::requireGpu();
  App app{Services{timers, store, random, clock.fn()}};
  PlanetSources sources = test::syntheticSources();
  double t = 0;

  PlanetWorld() {
    app.gpu = gpu.get();
    app.planetSources = &sources;
  }
  void frames(int n, double ms = 1000.0 / 60) {
    for (int i = 0; i < n; ++i) {
      t += ms;
      clock.ms = t;
      timers.run();
      app.frame(t);
    }
  }
};

bool anyOpaque(const Surface& s) {
  for (int y = 0; y < s.height(); y += 2)
    for (int x = 0; x < s.width(); x += 2)
      if (s.at(x, y).a) return true;
  return false;
}

TEST(PlanetInGame, TurnsWithHudFramesAlsoPausedAndRestsInArcade) {
  PlanetWorld w;
  ASSERT_TRUE(w.gpu);
  ASSERT_TRUE(w.app.startup(240, 1));
  ASSERT_TRUE(w.app.planet());
  EXPECT_EQ(w.app.hookMember("planet")->call({})["size"], nlohmann::json({240, 160}));
  double spin0 = w.app.planet()->spin;
  EXPECT_DOUBLE_EQ(spin0, 0.3);

  w.frames(60);  // HUD title screen: one second
  double afterHud = w.app.planet()->spin;
  EXPECT_NEAR(afterHud - spin0, 1.0 / 240, 1e-9);
  EXPECT_EQ(test::premultipliedAt(w.app.layers().planet, 120, 150).a, 1.0) << "the cap fills the lower stage";

  newGame(w.app.game());
  togglePause(w.app.game());
  w.frames(30);
  EXPECT_NEAR(w.app.planet()->spin - afterHud, 0.5 / 240, 1e-9) << "it turns on while paused";
  togglePause(w.app.game());

  w.app.onKey("v", true, false);  // ARCADE: no drawing, no turning, layer hidden
  w.app.onKey("v", false, false);
  double beforeArcade = w.app.planet()->spin;
  w.frames(30);
  EXPECT_EQ(w.app.planet()->spin, beforeArcade);
  EXPECT_FALSE(w.app.layers().planetVisible);

  // The hook reads and sets the rotation.
  EXPECT_EQ(w.app.hookMember("planet")->call({"2.25"})["spin"], 2.25);
  EXPECT_THROW(w.app.hookMember("planet")->call({"nan"}), std::invalid_argument);
}

TEST(PlanetInGame, ProfileTimesThePlanet) {
  PlanetWorld w;
  ASSERT_TRUE(w.gpu);
  ASSERT_TRUE(w.app.startup(240, 1));
  std::vector<FrameProfile> prof;
  w.app.prof = &prof;
  w.frames(3);
  ASSERT_EQ(prof.size(), 3u);
  for (auto& p : prof) EXPECT_GT(p.planet, 0);
}

// Each failure ends in one warning line; the game runs on and draws, over an empty planet layer.
TEST(PlanetInGame, FailuresDisableThePlanetWithOneWarning) {
  auto brokenImage = [](const char* bad) {
    return [bad](const std::string& path) {
      if (path != bad) return test::syntheticMap(path);
      static const uint8_t cut[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
      return decodeJpeg(cut, sizeof cut);
    };
  };
  struct Case {
    const char* name;
    bool gpu;
    std::function<void(PlanetSources&)> breakIt;
    const char* warning;  // regular expression; null: no warning at all
  } cases[] = {
      {"vertex shader", true, [](PlanetSources& s) { s.vertex = "#version 300 es\nvoid main() { gl_Position = nope; }"; },
       "planet disabled: .*(error|undeclared|nope)"},
      {"fragment shader", true, [](PlanetSources& s) { s.fragment += "\nthis is not GLSL"; },
       "planet disabled: .*error"},
      {"link", true,
       [](PlanetSources& s) {
         s.fragment = "#version 300 es\nprecision highp float;\nin vec3 vNormal;\nout vec4 c;\nvoid main() { c = vec4(vNormal, 1.0); }";
       },
       "planet disabled: .*vNormal"},
      {"missing map", true,
       [](PlanetSources& s) {
         // The asset store's own loader, asked for a map that is not in the table.
         s.loadImage = [](const std::string& path) {
           return defaultPlanetSources().loadImage(path == PLANET_MAPS[2] ? "earth/none.jpg" : path);
         };
       },
       "planet disabled: asset not found: /earth/none.jpg"},
      {"damaged map", true, [&](PlanetSources& s) { s.loadImage = brokenImage(PLANET_MAPS[1]); },
       "planet disabled: JPEG: "},
      {"no GL context", false, [](PlanetSources&) {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanetWorld w;
    ASSERT_TRUE(w.gpu);
    if (!c.gpu) w.app.gpu = nullptr;
    c.breakIt(w.sources);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w.app.startup(240, 1));
    w.frames(5);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(w.app.planet());
    if (c.warning) {
      EXPECT_TRUE(std::regex_search(err, std::regex(std::string("^\\[zenthrak\\] ") + c.warning))) << err;
      size_t lines = 0;
      for (size_t at = 0; (at = err.find("[zenthrak]", at)) != std::string::npos; ++at) ++lines;
      EXPECT_EQ(lines, 1u) << err;
    } else {
      EXPECT_EQ(err.find("planet"), std::string::npos) << err;
    }
    EXPECT_TRUE(w.app.errorText().empty());
    EXPECT_TRUE(anyOpaque(w.app.layers().bg) && anyOpaque(w.app.layers().fx)) << "the game still draws";
    EXPECT_FALSE(anyOpaque(w.app.layers().planet));
    EXPECT_TRUE(w.app.hookMember("planet")->call({}).is_null());
  }
}

// The window's start-up does not wait for the maps: the first frames show no globe, it appears once
// the three maps are in (one reaches the GPU per frame), and a map that fails then leaves one warning.
TEST(PlanetInGame, MapsLoadedInTheBackgroundShowTheGlobeLater) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged map" : "good maps");
    PlanetWorld w;
    ASSERT_TRUE(w.gpu);
    w.app.planetInBackground = true;
    if (damaged) w.sources.loadImage = [](const std::string& path) {
      if (path == PLANET_MAPS[1]) throw std::runtime_error("JPEG: cut short");
      return test::syntheticMap(path);
    };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w.app.startup(240, 1));
    setView(w.app.game(), View::hud);
    w.frames(2);
    EXPECT_FALSE(anyOpaque(w.app.layers().planet)) << "two frames take in at most two maps";
    // The maps decode on other threads: give them real time, within bounds.
    for (int i = 0; i < 200 && !anyOpaque(w.app.layers().planet); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      w.frames(1);
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(anyOpaque(w.app.layers().planet), !damaged);
    EXPECT_EQ(err.find("[zenthrak] planet disabled: JPEG: cut short") != std::string::npos, damaged) << err;
    EXPECT_TRUE(w.app.errorText().empty());
  }
}

// Without GL the host asks for the CPU planet: the same globe in the same layer, turning with the HUD
// frames, and the frame loop tells what each frame did to the layer.
TEST(PlanetInGame, TheCpuPlanetDrawsWithoutGl) {
  test::World world;
  App app{Services{world.timers, world.store, world.random, world.clock.fn()}};
  PlanetSources sources = test::syntheticSources();
  app.planetSources = &sources;
  app.cpuPlanet = true;
  ASSERT_TRUE(app.startup(240, 1));
  ASSERT_TRUE(app.planet());
  setView(app.game(), View::hud);
  double t = 0;
  int changed = 0;
  for (int i = 0; i < 60; ++i) {
    t += 1000.0 / 60;
    world.clock.ms = t;
    world.timers.run();
    app.frame(t);
    const PlanetDraw& d = app.planetDrawn();
    if (!d.changed) continue;
    ++changed;
    EXPECT_TRUE(d.x >= 0 && d.y >= 0 && d.x + d.w <= app.layers().planet.width() && d.y + d.h <= app.layers().planet.height());
  }
  EXPECT_GT(changed, 3);
  EXPECT_LT(changed, 60) << "not every frame";
  EXPECT_NEAR(app.planet()->spin - 0.3, 1.0 / 240, 1e-3);
  EXPECT_EQ(test::premultipliedAt(app.layers().planet, 120, 150).a, 1.0) << "the cap fills the lower stage";
  setView(app.game(), View::arcade);
  app.frame(t + 17);
  EXPECT_FALSE(app.planetDrawn().changed);
}

}  // namespace
}  // namespace zk
