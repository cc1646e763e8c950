// The round flow: every operation that moves a game from one mode to another.
#include "game/flow.h"

#include "game/game.h"
#include "game/palette.h"
#include "game/scoring.h"
#include "game/text.h"
#include "game/bricks.h"
#include "levels/level.h"

namespace zk {

void setMode(Game& g, Mode m) {
  g.S.mode = m;
  g.S.modeT = 0;
}

void showBanner(Game& g, std::string head, std::string sub, const std::string& how) {
  g.banner.head = std::move(head);
  g.banner.sub = std::move(sub);
  fireBanner(g, how);
}

void setBannerText(Game& g, std::string head, std::string sub) {
  g.banner.head = std::move(head);
  g.banner.sub = std::move(sub);
  if (g.actors.bannerText) g.actors.bannerText(g.banner);
}

std::string pauseHint(const Game& g) { return "PRESS " + keyLabel(g.settings.key(Control::pause)) + " TO RESUME"; }

void fireBanner(Game& g, const std::string& how) {
  g.banner.trigger = how;
  ++g.banner.fired;
  if (g.actors.banner) g.actors.banner(g.banner);
}

namespace {

void disposeCapsules(Game& g) {
  // Dropping the records disposes their actors.
  g.S.caps.clear();
}

}  // namespace

void resetPaddleEffects(Game& g) {
  State& S = g.S;
  S.effects = Effects{};
  S.paddle.target = SIZE.normal;
  disposeCapsules(g);
  S.bolts.clear();
}

void serve(Game& g) {
  State& S = g.S;
  Ball b;
  b.x = S.paddle.x;
  b.y = PADDLE_Y - 12 - BALL_R;
  b.stuck = true;
  S.balls.clear();
  S.balls.push_back(b);
  S.hits = 0;
  S.returns = 0;
}

void startRound(Game& g, bool first) {
  State& S = g.S;
  if (!first) S.round += 1;
  loadRound(g, S.round);
  resetPaddleEffects(g);
  serve(g);
  const Level& lv = levelFor(S.round);
  logEvent(g, "ROUND " + pad2(S.round + 1) + " \u00b7 " + lv.name,
           lv.procedural ? "GENERATED \u00b7 " + hexUpper(lv.seed) : "SECTOR", "info");
  setMode(g, Mode::ready);
  std::string sub = lv.name;
  if (lv.procedural) sub += "  \u00b7  SEED " + hexUpper(lv.seed);
  showBanner(g, "ROUND " + std::to_string(S.round + 1), sub, "flash");
}

void newGame(Game& g) {
  State& S = g.S;
  S.score = 0;
  S.lives = 3;
  S.round = 0;
  S.nextLifeAt = EXTRA_LIFE_EVERY;
  S.runT = 0;
  S.log.clear();
  S.hist.fill(0);
  logEvent(g, "LAUNCH SEQUENCE", "SYSTEM", "info");
  S.paddle.x = W / 2;
  S.paddle.size = SIZE.normal;
  g.title.reset();
  g.sound.music("game");
  startRound(g, true);
}

void toTitle(Game& g) {
  State& S = g.S;
  if (S.mode == Mode::over) fireBanner(g, "exit");
  // Late blast steps and gold zaps of the old round see the new generation and stand down.
  clearRound(g);
  S.balls.clear();
  resetPaddleEffects(g);
  g.title = g.actors.makeTitle ? g.actors.makeTitle(g.view) : nullptr;
  setMode(g, Mode::title);
  g.sound.music("title");
}

void loseLife(Game& g) {
  State& S = g.S;
  S.lives -= 1;
  g.sound.lose();
  shakeStage(g, 14);
  burst(g, S.paddle.x, PADDLE_Y, palette::P_PRIMARY, 40, 380);
  resetPaddleEffects(g);
  logEvent(g, "BALL LOST", "PILOT", "bad");

  if (S.lives < 0) {
    S.lives = 0;
    // The game ends here, its pending blast steps and gold zaps with it: nothing may score after the
    // final score is shown and kept.
    ++S.gen;
    recordHiScore(g);
    setMode(g, Mode::over);
    logEvent(g, "MISSION END", "SYSTEM", "bad");
    g.sound.music(std::nullopt);
    showBanner(g, "GAME OVER", "FINAL SCORE " + fmt(S.score) + "  \u00b7  ROUND " + std::to_string(S.round + 1),
               "enter");
    // The hand-off belongs to this game over only: a round loaded or the title reached meanwhile
    // (both change the generation) cancels it, as does any change of mode.
    const long long finalScore = S.score;
    const int finalRound = S.round + 1;
    const uint64_t gen = S.gen;
    g.timers.setTimeout(
        [&g, finalScore, finalRound, gen] {
          if (g.S.mode != Mode::over || g.S.gen != gen) return;
          fireBanner(g, "exit");
          g.hallOfFame->gameOver(finalScore, finalRound, [&g, gen] {
            if (g.S.mode == Mode::over && g.S.gen == gen) toTitle(g);
          });
        },
        GAME_OVER_HANDOFF_MS);
    return;
  }

  serve(g);
  setMode(g, Mode::ready);
  showBanner(g, S.lives == 0 ? "LAST BALL" : "GET READY",
             std::to_string(S.lives) + (S.lives == 1 ? " LIFE" : " LIVES") + " IN RESERVE", "flash");
}

void roundClear(Game& g, bool warp) {
  State& S = g.S;
  const long long bonus = 1000LL * (S.round + 1);
  addScore(g, bonus);
  setMode(g, Mode::clear);
  g.sound.clear();
  showBanner(g, warp ? "NEXT BOARD" : "ROUND CLEAR", std::string(warp ? "WARP  \u00b7  " : "") + "BONUS +" + fmt(bonus),
             "flash");
  logEvent(g, std::string(warp ? "WARP" : "SECTOR CLEAR") + " +" + fmt(bonus), "SECTOR", "good");
  for (const Ball& b : S.balls) burst(g, b.x, b.y, palette::P_ACCENT, 30, 400);
  S.balls.clear();
  S.bolts.clear();
  disposeCapsules(g);
}

void runPending(Game& g) {
  State& S = g.S;
  // Index walk: the actions themselves never queue more, but each looks at the mode afresh.
  for (size_t i = 0; i < S.pending.size(); ++i) {
    if (!inRound(S.mode)) continue;
    S.balls.clear();
    if (S.pending[i] == "kill")
      loseLife(g);
    else
      roundClear(g, true);
  }
  S.pending.clear();
}

void togglePause(Game& g) {
  State& S = g.S;
  if (!inRound(S.mode)) return;
  S.paused = !S.paused;
  if (S.paused)
    showBanner(g, "PAUSED", pauseHint(g), "enter");
  else
    fireBanner(g, "exit");
  g.sound.pauseMusic(S.paused);
}

View readView(const Store& store) {
  return viewNamed(store.get("zenthrak-view").value_or("")).value_or(View::hud);
}

void setView(Game& g, View v) {
  if (v == g.view) return;
  g.view = v;
  g.store.set("zenthrak-view", std::string(name(v)));  // a failing store only loses the choice
  g.sound.setView(v);
  if (g.S.mode == Mode::title) {
    g.title.reset();
    g.title = g.actors.makeTitle ? g.actors.makeTitle(v) : nullptr;
  }
}

}  // namespace zk
