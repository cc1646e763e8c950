// The game context: S, the module values, and the platform services the plain functions use.
#pragma once
#include <string>

#include "audio/sound.h"
#include "game/state.h"
#include "platform/random.h"
#include "platform/store.h"
#include "platform/timers.h"

namespace zk {

// Services a host (window, headless, test) provides; they outlive the Game.
struct Services {
  Timers& timers;  // wall-clock timers on the game thread
  Store& store;    // key-value store
  Random& random;  // unseeded uniform source
  ClockFn clock;   // monotonic milliseconds, same base as the timers
};

struct Game {
  explicit Game(Services sv) : timers(sv.timers), store(sv.store), random(sv.random), clock(std::move(sv.clock)) {
    sound.attach(timers, random);
  }

  State S;                    // the game state
  std::string view = "hud";   // "hud" or "arcade"; changed only by setView
  long long hiScore = 0;      // best score kept in the store
  double scale = 1;           // main layers' pixels per stage unit
  Sound sound;                // the single audio entry point

  Timers& timers;
  Store& store;
  Random& random;
  ClockFn clock;

  // A uniform number in [a, b) from the unseeded source.
  double rand(double a, double b) { return a + (b - a) * random.next(); }
};

template <class T>
constexpr T clamp(T v, T a, T b) { return v < a ? a : (v > b ? b : v); }

}  // namespace zk
