// The timed effects a capsule starts: their timers, and one table of what each is, how long it runs
// and how the two views list it.
#pragma once

namespace zk {

// Seconds left of each; an effect is on while its timer is above 0.
struct Effects {
  double laser = 0;      // LASERS
  double catch_ = 0;     // CATCH BALL
  double slow = 0;       // SLOW BALL
  double fast = 0;       // FAST BALL
  double mega = 0;       // BRICKTHROUGH
  double gravity = 0;    // GRAVITY BALL
  double quicksand = 0;  // QUICKSAND
  double repel = 0;      // MAGNETISM
  double dynamite = 0;   // DYNAMITE
};

// How the HUD colours an effect's bar: a help, a help with a risk, a hindrance.
enum class Tone : unsigned char { calm, warn, hazard };

struct TimedEffect {
  char kind;                 // the capsule that starts it
  double Effects::*timer;
  double seconds;            // its full run, which a new capsule starts again
  const char* name;          // in the state dump
  const char* arcadeLabel;   // ARCADE's ACTIVE block (the HUD lists the capsule's short name)
  Tone tone;
  double Effects::*ends;     // the effect it stops when it starts, or nullptr
  bool paces;                // starting or ending it re-times the balls
};

// Every timed effect, in the order both views list them.
inline constexpr TimedEffect EFFECTS[] = {
    {'L', &Effects::laser, 12, "laser", "LASER", Tone::calm, nullptr, false},
    {'C', &Effects::catch_, 15, "catch", "CATCH", Tone::calm, nullptr, false},
    {'B', &Effects::mega, 10, "mega", "THRU", Tone::calm, nullptr, false},
    {'T', &Effects::dynamite, 20, "dynamite", "TNT", Tone::warn, nullptr, false},
    {'S', &Effects::slow, 12, "slow", "SLOW", Tone::calm, &Effects::fast, true},
    {'F', &Effects::fast, 10, "fast", "FAST", Tone::hazard, &Effects::slow, true},
    {'G', &Effects::gravity, 12, "gravity", "GRAV", Tone::hazard, nullptr, false},
    {'Q', &Effects::quicksand, 12, "quicksand", "SAND", Tone::hazard, nullptr, false},
    {'U', &Effects::repel, 12, "repel", "MAGNET", Tone::hazard, nullptr, false},
};

// The effect capsule `kind` starts, or nullptr for a kind that acts at once.
constexpr const TimedEffect* effectOf(char kind) {
  for (const TimedEffect& e : EFFECTS)
    if (e.kind == kind) return &e;
  return nullptr;
}

}  // namespace zk
