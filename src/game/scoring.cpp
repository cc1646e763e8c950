// Points, extra lives and the event ledger.
#include "game/scoring.h"

#include "game/game.h"
#include "game/palette.h"
#include "levels/bricks.h"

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

}  // namespace zk
