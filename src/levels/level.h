// Rounds as data: the Level record, the eight handcrafted rounds and the seeded generator of every later one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zk {

// One round: a name and map rows of 12 legend characters
// ('.' empty, '1'-'8' rainbow, 's' silver, 'g' gold, 'x' explosive, '?' mystery).
struct Level {
  std::string name;              // upper case, shown in banners, ledger and HUD
  std::vector<std::string> map;  // rows top first, 12 characters each
  bool procedural = false;       // true only for generated rounds
  std::string pattern;           // generated rounds: the pattern family
  uint32_t seed = 0;             // generated rounds: the layout seed
};

inline constexpr int HANDCRAFTED = 8;  // rounds 0..7 come from LEVELS
extern const std::array<Level, HANDCRAFTED> LEVELS;

inline constexpr const char* PATTERNS[] = {"noise", "sprite", "rings", "waves", "fortress", "pillars", "diamonds"};

// mulberry32: 32-bit state, each call returns the next double in [0, 1).
struct Rng {
  uint32_t a;
  double operator()() {
    a += 0x6D2B79F5u;
    uint32_t t = a;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + ((t ^ (t >> 7)) * (t | 61u));
    return double(t ^ (t >> 14)) / 4294967296.0;
  }
};
inline Rng rng(uint32_t seed) { return Rng{seed}; }

// Layout seed of a round index.
constexpr uint32_t seedFor(int round) { return ((uint32_t(round) + 1u) * 2654435761u) ^ 0x9E3779B9u; }

using Cell = std::pair<int, int>;  // (row, column)

// Breakable bricks of a map that a ball coming from below cannot reach without passing gold, row-major.
std::vector<Cell> unreachable(const std::vector<std::string>& cells);

// The generated round of an index of 8 or more; depends on nothing but the index.
Level generateLevel(int round);

// LEVELS[round] below 8, else the generated round, made once and then served from the cache
// (the same record on every later request). Throws std::out_of_range for a negative index.
const Level& levelFor(int round);

}  // namespace zk
