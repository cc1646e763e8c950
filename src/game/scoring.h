// Scoring and the event ledger: the only ways points and ledger entries enter the game.
#pragma once
#include <cstddef>
#include <string>

namespace zk {

struct Game;

inline constexpr long long EXTRA_LIFE_EVERY = 20000;  // points between extra lives
inline constexpr std::size_t LOG_MAX = 40;                 // ledger entries kept
inline constexpr long long HI_SCORE_MAX = 999999999;       // past what a game can score; fits the panels

// Adds n points; at or past S.nextLifeAt grants one extra life (never more than one per call).
void addScore(Game& g, long long n);

// Puts an entry at the front of the ledger, stamped with the mission clock; the oldest beyond 40 goes.
void logEvent(Game& g, std::string text, std::string cls, std::string st = "info");

// The hi-score kept under "zenthrak-hi": its digits, white space around them allowed; a missing,
// unreadable, non-numeric, zero or out-of-range (above HI_SCORE_MAX) entry gives 0.
long long readHiScore(const Game& g);

// At a game over: a score above the hi-score becomes the hi-score and is stored, unless the stored value
// cannot be read or is not lower (it is never overwritten then); a failing store is ignored.
void recordHiScore(Game& g);

// The mission clock and the per-second brick history; only in "ready", "play" and "clear".
void advanceMissionClock(Game& g, double dt);

}  // namespace zk
