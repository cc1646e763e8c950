// The game context: S, the module values, and the platform services the plain functions use.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "game/actors.h"
#include "game/hall_of_fame_port.h"
#include "game/options.h"
#include "game/sound_port.h"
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
  SoundPort* sound = nullptr;  // the audio module; none: a silent one
};

struct Game {
 private:
  SilentSound silent_;  // stands in when the host gives no audio module; before `sound`, which may bind to it

 public:
  explicit Game(Services sv)
      : sound(sv.sound ? *sv.sound : silent_), timers(sv.timers), store(sv.store), random(sv.random),
        clock(std::move(sv.clock)) {}

  State S;                    // the game state
  View view = View::hud;  // changed only by setView
  long long hiScore = 0;      // best score kept in the store
  double scale = 1;           // main layers' pixels per stage unit
  SoundPort& sound;           // the single audio entry point

  HeldKeys keys;                    // key values held now
  std::optional<double> pointerX;   // pointer target in stage units, or none
  std::shared_ptr<RiveActor> title; // the title actor, or none
  Banner banner;                    // both views' banner texts and last trigger
  PaddleActors paddleActors;        // both views' paddle inputs
  ActorHooks actors;                // actor makers and drivers (unset: no actors)
  std::unique_ptr<HallOfFamePort> hallOfFame = std::make_unique<HallOfFamePort>();
  Settings settings;                // the player's settings in effect
  OptionsMenu options;              // the options overlay
  std::unique_ptr<DisplayPort> display = std::make_unique<DisplayPort>();
  std::function<void(const Ball&)> bounceTap;  // observer for tests: a ball right after a paddle or brick bounce

  Timers& timers;
  Store& store;
  Random& random;
  ClockFn clock;
  ClockFn utc = utcNowMs;  // wall-clock UTC in ms since 1970, read by the HUD clock; tests fix it

  // A uniform number in [a, b) from the unseeded source.
  double rand(double a, double b) { return a + (b - a) * random.next(); }

  // The drawing's own numbers (shake offsets, the fizzing fuse): they never take from `random`, so the
  // simulation's sequence is the same whether the game is drawn or not. A fixed seed: looks need no
  // surprise, and seeded runs stay repeatable to the pixel.
  Random looks{0x5eed10c5};
  double looksRand(double a, double b) { return a + (b - a) * looks.next(); }
};

template <class T>
constexpr T clamp(T v, T a, T b) { return v < a ? a : (v > b ? b : v); }

}  // namespace zk
