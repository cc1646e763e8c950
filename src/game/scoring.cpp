// Points, extra lives and the event ledger.
#include "game/scoring.h"

#include <algorithm>
#include <cstdlib>

#include "game/game.h"
#include "game/palette.h"
#include "game/bricks.h"
#include "game/text.h"

namespace zk {

void addScore(Game& g, long long n) {
  State& S = g.S;
  S.score += n;
  if (S.score < S.nextLifeAt) return;
  // One life per call even if the award passes two thresholds; the next award catches up.
  S.lives += 1;
  S.nextLifeAt += EXTRA_LIFE_EVERY;
  popup(g, S.paddle.x, PADDLE_Y - 40, "1UP!", palette::P_ACCENT);
  g.sound.power(true);
  logEvent(g, "EXTRA LIFE", "BONUS", "good");
}

void logEvent(Game& g, std::string text, std::string cls, std::string st) {
  State& S = g.S;
  S.log.insert(S.log.begin(), LogEntry{S.runT, std::move(text), std::move(cls), std::move(st)});
  if (S.log.size() > LOG_MAX) S.log.pop_back();
}

namespace {

// A stored hi-score as a number: digits with white space around them; anything else, zero and what
// no game can reach count as none.
long long parseHiScore(const std::string& text) { return storedWhole(text, HI_SCORE_MAX).value_or(0); }

}  // namespace

long long readHiScore(const Game& g) {
  Store::Read r = g.store.read("zenthrak-hi");
  return r.status == Store::Read::value ? parseHiScore(r.text) : 0;
}

void recordHiScore(Game& g) {
  if (g.S.score <= g.hiScore) return;
  g.hiScore = g.S.score;
  // A stored value that cannot be read now may still be a better score: never write over it.
  Store::Read r = g.store.read("zenthrak-hi");
  if (r.status == Store::Read::failed) return;
  if (r.status == Store::Read::value && parseHiScore(r.text) >= g.S.score) return;
  g.store.set("zenthrak-hi", std::to_string(g.hiScore));
}

void advanceMissionClock(Game& g, double dt) {
  State& S = g.S;
  if (!inRound(S.mode) && S.mode != Mode::clear) return;
  S.runT += dt;
  S.histT += dt;
  if (S.histT >= 1) {
    S.histT -= 1;
    std::rotate(S.hist.begin(), S.hist.begin() + 1, S.hist.end());
    S.hist.back() = 0;
  }
}

}  // namespace zk
