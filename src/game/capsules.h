// Capsule kinds and their release from broken bricks.
#pragma once
#include <cstddef>

namespace zk {

struct Game;

struct Kind {
  char key;           // one upper-case letter naming the kind everywhere
  const char* name;   // popups, ledger, ARCADE legend
  const char* short_; // HUD capsule index
  const char* cls;    // "good", "bad" or "size"
  double w;           // drop weight
  bool good;          // every class but "bad"
  int art;            // the ARCADE chip's colour family in the art generator (tools/animgen)
};

constexpr Kind kind(char key, const char* name, const char* shortName, const char* cls, double w,
                    int art) {
  return {key, name, shortName, cls, w, !(cls[0] == 'b' && cls[1] == 'a' && cls[2] == 'd'), art};
}

// The kinds in their fixed order: the weighted choice walks it and the legends list it.
inline constexpr Kind KINDS[] = {
    kind('S', "SLOW BALL", "SLOW", "good", 6, 5),
    kind('N', "NEXT BOARD", "NEXT", "good", 1.2, 6),
    kind('L', "LASERS", "LASERS", "good", 6, 0),
    kind('G', "GRAVITY BALL", "GRAVITY", "bad", 4, 1),
    kind('C', "CATCH BALL", "CATCH", "good", 6, 3),
    kind('Q', "QUICKSAND", "QUICKSAND", "bad", 3, 2),
    kind('D', "DIET PILL", "DIET PILL", "size", 4, 4),
    kind('K', "KILL (YOU)", "KILL", "bad", 1.2, 0),
    kind('P', "GET A LIFE", "LIFE", "good", 1.5, 7),
    kind('E', "EXPAND PADDLE", "EXPAND", "size", 6, 4),
    kind('B', "BRICKTHROUGH", "THROUGH", "good", 4, 6),
    kind('Z', "ZAP GOLD", "ZAP GOLD", "good", 2, 2),
    kind('T', "DYNAMITE", "DYNAMITE", "good", 4, 1),
    kind('U', "MAGNETISM", "MAGNETISM", "bad", 3, 5),
    kind('M', "MULTIBALL", "MULTI", "good", 5, 3),
    kind('F', "FAST BALL", "FAST", "bad", 4, 7),
};

// The kind of a key, or nullptr for a letter that names none.
constexpr const Kind* kindOf(char key) {
  for (const Kind& k : KINDS)
    if (k.key == key) return &k;
  return nullptr;
}

inline constexpr double CAPSULE_VY = 140;  // fall speed, stage units per second
inline constexpr std::size_t MAX_CAPS = 3;      // capsules falling at once
inline constexpr std::size_t MAX_BALLS_FOR_DROP = 6;  // more balls than this and nothing drops

inline constexpr double ZAP_STEP_MS = 45;  // wall-clock time between two gold zaps

// Releases at most one capsule at (x, y), a broken brick's centre; rare (mystery) never gives a bad kind.
void dropCapsule(Game& g, double x, double y, bool rare);

// Applies kind k as if its capsule had just been caught.
void applyCapsule(Game& g, char k);

// Falling, catching and losing capsules for one frame; half is the paddle's half-width.
void stepCapsules(Game& g, double dt, double half);

// Every running effect timer falls by dt; SLOW or FAST running out re-times the balls at once.
void countdownEffects(Game& g, double dt);

}  // namespace zk
