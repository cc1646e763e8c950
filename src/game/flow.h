// The mode machine and the round flow: title, new game, rounds, lost balls, round clears, game over.
#pragma once
#include <string>

#include "game/modes.h"

namespace zk {

struct Game;
class Store;

inline constexpr double GAME_OVER_HANDOFF_MS = 1600;  // GAME OVER banner before the Hall of Fame
inline constexpr double AUTO_LAUNCH_AFTER = 3;        // seconds in "ready" before the ball leaves by itself
inline constexpr double CLEAR_PAUSE = 2.6;            // seconds in "clear" before the next round

// Sets the mode and restarts the mode clock (also for the same mode).
void setMode(Game& g, Mode m);

// Sets both banners' texts and fires the trigger how on both.
void showBanner(Game& g, std::string head, std::string sub, const std::string& how);
// Fires a banner trigger without new texts ("exit").
void fireBanner(Game& g, const std::string& how);
// New texts for the banner that shows, without a trigger (no new entrance).
void setBannerText(Game& g, std::string head, std::string sub);
// "PRESS P TO RESUME", with the pause key as it is bound now.
std::string pauseHint(const Game& g);

// Timers to 0, paddle size back to normal, falling capsules and laser bolts gone.
void resetPaddleEffects(Game& g);
// One ball resting on the paddle's centre; the serve's return and hit counts start again.
void serve(Game& g);
// The next round (or, with first, the round S.round as it is): bricks, paddle effects, serve, ledger, banner.
void startRound(Game& g, bool first = false);
void newGame(Game& g);
void toTitle(Game& g);
void loseLife(Game& g);
void roundClear(Game& g, bool warp = false);

// Runs the queued "kill" and "next" actions, front first, each only if the mode still allows it.
void runPending(Game& g);

// Pause and resume in "play" and "ready" only.
void togglePause(Game& g);

// The view kept in the store: exactly "arcade" selects ARCADE; anything else, or nothing, is "hud".
View readView(const Store& store);

// Switches the view: stored, told to the sound, and a new title actor on the title.
void setView(Game& g, View v);

}  // namespace zk
