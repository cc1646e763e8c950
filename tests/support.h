// Test fixtures: a game context on a virtual clock with a private store folder.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

#include "audio/sound.h"
#include "names.h"
#include "game/game.h"
#include "platform/clock.h"

namespace zk::test {

// A JSON file the headless host wrote (dumps).
inline nlohmann::json readJson(const std::filesystem::path& p) {
  std::ifstream in(p);
  return nlohmann::json::parse(in);
}

// A fresh, empty folder under the test temp dir; removed with the object.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string tmpl = testing::TempDir() + "zk-XXXXXX";
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Everything a Game needs, driven by hand: advance `clock.ms` and call `timers.run()`.
struct World {
  // No test plays through the sound card: an unknown audio driver leaves the game silent.
  static inline const int quiet = ::setenv("SDL_AUDIODRIVER", "zk-silent", 0);

  TempDir dir;
  VirtualClock clock;
  Timers timers{clock.fn()};
  Store store{dir.path / "store"};
  Random random;
  Sound sound{timers, random};  // the real audio module, so the game's effects reach it
  Game game{Services{timers, store, random, clock.fn(), &sound}};

  // Moves the virtual clock forward, running timers as they fall due.
  void advanceMs(double ms) {
    double end = clock.ms + ms;
    while (clock.ms < end) {
      clock.ms = std::min(end, clock.ms + 1);
      timers.run();
    }
  }
};

}  // namespace zk::test
