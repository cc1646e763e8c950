// Live bricks: building a round's bricks, strikes, blasts, and the sparks, rings and popups they make.
#pragma once
#include <string>

#include "game/brick.h"
#include "game/palette.h"

namespace zk {

struct Game;
struct Level;

inline constexpr double BLAST_DELAY_MS = 70;  // wall-clock delay before a blast strikes its neighbours
inline constexpr double CAPSULE_CHANCE = 0.11;  // normal and silver bricks

// Replaces S.bricks and S.grid with the bricks of round n and sets the sink to 0.
void loadRound(Game& g, int n);

// The same for any Level, built as round n (silver grows with n); loadRound passes levelFor(n).
void loadLevel(Game& g, const Level& lv, int n);

// Empties the bricks and the grid (the title screen); delayed blasts of the old round then do nothing.
void clearRound(Game& g);

// One strike on b; byMega takes all remaining hit points at once.
void damage(Game& g, Brick& b, bool byMega = false);

// The blast of b: shake, flash, sound, ledger, ring now; the 3 x 3 neighbourhood 70 ms later.
void explode(Game& g, Brick& b);

// Up to n sparks at (x, y), while the particle list holds fewer than 700 records (rings included).
void burst(Game& g, double x, double y, const std::string& color, int n = 14, double speed = 260);

// One ring; never limited.
void ping(Game& g, double x, double y, const std::string& color, double r = 30, double life = 0.35, double w = 2);

// One floating text.
void popup(Game& g, double x, double y, std::string text, const std::string& color = palette::P_TEXT);

// The colour a brick breaks in.
const char* brickColor(const Brick& b);

}  // namespace zk
