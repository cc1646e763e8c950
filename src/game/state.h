// The one mutable game-state record S and its sub-records.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/effects.h"
#include "game/geometry.h"
#include "game/modes.h"
#include "game/brick.h"

namespace zk {

class RiveActor;  // an animation actor (artboard plus state machine), owned by the animation layer

struct Paddle {
  double x = W / 2;   // centre x, stage units
  double size = 20;   // current size parameter, eased toward target
  double target = 20; // size being eased to: 4, 20 or 50
  double vx = 0;      // speed in the last frame, stage units per second
};

struct Point {
  double x = 0, y = 0;
};

// The last positions of a ball, oldest first; fixed storage so a moving ball never allocates.
struct Trail {
  static constexpr int MAX = 12;
  std::array<Point, MAX> p{};  // positions, oldest first
  int n = 0;                   // positions held

  void clear() { n = 0; }
  void push(Point q) {
    if (n == MAX) {
      for (int i = 1; i < MAX; ++i) p[i - 1] = p[i];
      --n;
    }
    p[n++] = q;
  }
};

struct Ball {
  double x = 0, y = 0;    // centre, stage units
  double vx = 0, vy = 0;  // velocity, stage units per second; negative vy is upward
  bool stuck = false;     // resting on the paddle and carried with it
  double offset = 0;      // x distance from the paddle's centre while stuck
  Trail trail;            // last positions, emptied while stuck
  bool dead = false;      // left the field through the bottom; removed after the ball pass
};

struct Capsule {
  char k = 'S';                      // kind key of KINDS
  double x = 0, y = 0;               // centre; x never changes
  double vy = 140;                   // fall speed, stage units per second
  std::shared_ptr<RiveActor> arcade; // actor of the ARCADE view
  std::shared_ptr<RiveActor> hud;    // actor of the HUD view
  bool got = false;                  // caught by the paddle
  bool dead = false;                 // to be removed (caught or fallen out)
};

// A spark (from burst) or, with ring set, a ring (from ping and explode).
struct Particle {
  bool ring = false;      // true for a ring
  double x = 0, y = 0;    // position or ring centre, stage units
  double vx = 0, vy = 0;  // spark velocity, stage units per second
  double life = 0;        // seconds left
  double max = 0;         // reference life for fading: 0.9 for sparks, life at birth for rings
  double size = 0;        // spark size, stage units
  std::string color;      // colour text
  double rot = 0;         // spark rotation, radians
  double vr = 0;          // spark turn rate, radians per second
  double r = 0;           // ring: how far it grows over its life, stage units
  double w = 0;           // ring: line width at birth
};

struct Popup {
  double x = 0, y = 0;  // start point, stage units
  std::string text;     // the floating text
  std::string color;    // colour text
  double t = 0;         // age, seconds
};

struct Bolt {
  double x = 0, y = 0;  // head of the bolt, stage units
  double age = 0;       // seconds since it was fired
  bool dead = false;    // spent
};

struct LogEntry {
  double t = 0;     // S.runT when it was made
  std::string text; // main line
  std::string cls;  // category line
  std::string st;   // "info", "good", "bad" or "warn"
};

inline constexpr int HIST_LEN = 48;     // seconds of broken-brick history
inline constexpr size_t MAX_PARTS = 700;  // sparks stop here; rings still come

struct State {
  State() { parts.reserve(MAX_PARTS + 64); }

  Mode mode = Mode::title;        // only setMode changes it
  long long score = 0;            // points of the current game
  int lives = 3;                  // balls in reserve, not counting the one in play
  int round = 0;                  // zero-based round index, shown as round + 1
  long long nextLifeAt = 20000;   // score at which the next extra life is due
  std::vector<Brick> bricks;      // the round's bricks in map order, broken ones included
  Grid grid;                      // unbroken bricks by map cell; empty until the first round
  std::vector<Ball> balls;        // balls in play
  std::vector<Capsule> caps;      // falling capsules
  std::vector<Bolt> bolts;        // laser bolts in flight
  std::vector<Particle> parts;    // sparks and rings
  std::vector<Popup> popups;      // floating texts
  Paddle paddle;                  // the paddle
  Effects effects;                // timed effects
  double sink = 0;                // how far quicksand has lowered the bricks, stage units
  std::vector<std::string> pending;  // queued "next" / "kill" actions, drained after the capsule pass
  double shake = 0;               // screen-shake amplitude, stage units
  double flash = 0;               // full-stage flash strength, 0..0.35
  double flashedAt = -1;          // S.time of the last flash
  double time = 0;                // unpaused seconds since start-up; never reset
  double modeT = 0;               // unpaused seconds since the last setMode
  double laserCd = 0;             // seconds until the laser may fire again
  int hits = 0;                   // brick contacts by balls since the last serve
  int returns = 0;                // paddle returns since the last serve
  bool paused = false;            // only togglePause changes it
  double runT = 0;                // mission clock, seconds; ledger time stamps
  std::vector<LogEntry> log;      // event ledger, newest first, at most 40
  std::array<int, HIST_LEN> hist{};  // bricks broken per second, current second last
  double histT = 0;               // time gathered toward the next second of hist
  uint64_t gen = 0;               // round generation: bumped whenever the bricks are replaced or emptied

  // The unbroken brick at a map cell, or nullptr (outside the map, no round, or already broken).
  Brick* brickAt(int r, int c) {
    int i = grid.at(r, c);
    if (i < 0 || size_t(i) >= bricks.size()) return nullptr;
    Brick& b = bricks[size_t(i)];
    return b.alive && b.r == r && b.c == c ? &b : nullptr;
  }
};

}  // namespace zk
