// Round flow: new game, rounds, lost balls, round clears, the game over and its hand-off, pending actions.
#include "app/app.h"
#include "game/input.h"
#include "game/text.h"
#include "sim.h"

namespace zk {
namespace {

using Flow = test::Sim;

// fmt groups digits by thousands. pad2 sets a minimum width and never cuts, so 123 stays whole,
// and hexUpper adds no leading zeros.
TEST(Texts, NumberFormats) {
  EXPECT_EQ(fmt(0), "0");
  EXPECT_EQ(fmt(999), "999");
  EXPECT_EQ(fmt(1000), "1,000");
  EXPECT_EQ(fmt(12345), "12,345");
  EXPECT_EQ(fmt(1234567), "1,234,567");
  EXPECT_EQ(pad2(7), "07");
  EXPECT_EQ(pad2(10), "10");
  EXPECT_EQ(pad2(123), "123");
  EXPECT_EQ(hexUpper(0x11c43e80), "11C43E80");
  EXPECT_EQ(hexUpper(0xabc), "ABC");
}

TEST_F(Flow, NewGameLogsLaunchThenTheFirstRound) {
  // Leftovers of an earlier game, so that a value newGame fails to reset shows up below.
  S.score = 500, S.lives = 0, S.round = 6, S.runT = 40;
  S.hist.fill(3);
  S.histT = 0.25;
  newGame(g);
  EXPECT_EQ(S.mode, Mode::ready);
  EXPECT_EQ(S.score, 0);
  EXPECT_EQ(S.lives, 3);
  EXPECT_EQ(S.round, 0);
  EXPECT_EQ(S.nextLifeAt, 20000);
  EXPECT_EQ(S.hist, decltype(S.hist){});
  EXPECT_EQ(S.histT, 0.25) << "the fraction of a second carries over";
  // The log holds its newest entry at index 0, so the launch line, written first, ends up at index
  // 1.
  ASSERT_EQ(S.log.size(), 2u);
  EXPECT_EQ(S.log[0].text, "ROUND 01 \u00b7 RAINBOW ROAD");
  EXPECT_EQ(S.log[0].cls, "SECTOR");
  EXPECT_EQ(S.log[0].t, 0);
  EXPECT_EQ(S.log[1].text, "LAUNCH SEQUENCE");
  EXPECT_EQ(S.log[1].cls, "SYSTEM");
  EXPECT_EQ(g.banner.head, "ROUND 1");
  EXPECT_EQ(g.banner.sub, "RAINBOW ROAD");
  EXPECT_EQ(g.banner.trigger, "flash");
  ASSERT_EQ(S.balls.size(), 1u);
  EXPECT_TRUE(S.balls[0].stuck);
  EXPECT_EQ(S.balls[0].x, 600);
  EXPECT_EQ(S.balls[0].y, 722);
  EXPECT_EQ(S.bricks.size(), 84u);
}

TEST_F(Flow, FirstGeneratedRoundShowsItsSeed) {
  newGame(g);
  // startRound advances the index before it loads the level: 7 becomes 8, and the texts show the
  // index plus one, ROUND 09. The seed in the texts is fixed for a given round, which lets the
  // test name it.
  S.round = 7;
  startRound(g);
  EXPECT_EQ(S.round, 8);
  EXPECT_EQ(S.log[0].text, "ROUND 09 \u00b7 QUANTUM HIVE");
  EXPECT_EQ(S.log[0].cls, "GENERATED \u00b7 11C43E80");
  EXPECT_EQ(g.banner.head, "ROUND 9");
  EXPECT_EQ(g.banner.sub, "QUANTUM HIVE  \u00b7  SEED 11C43E80");
}

// A new game has three lives in reserve. Three losses bring them to 2, 1 and 0, and the fourth
// ends the game without going below 0. The heading changes to LAST BALL once the reserve is empty.
TEST_F(Flow, LostBallsCountDownToTheGameOver) {
  newGame(g);
  struct Step {
    const char* head;
    const char* sub;
  } steps[] = {{"GET READY", "2 LIVES IN RESERVE"}, {"GET READY", "1 LIFE IN RESERVE"}, {"LAST BALL", "0 LIVES IN RESERVE"}};
  for (auto s : steps) {
    // The ball must be free as well as below the stage for the frame to count it as lost. Each
    // pass works on the ball that the loss before it served.
    S.balls[0].stuck = false;
    S.balls[0].y = 900;
    frame();
    EXPECT_EQ(S.mode, Mode::ready);
    EXPECT_EQ(g.banner.head, s.head);
    EXPECT_EQ(g.banner.sub, s.sub);
    EXPECT_EQ(S.log[0].text, "BALL LOST");
    ASSERT_EQ(S.balls.size(), 1u);
    EXPECT_TRUE(S.balls[0].stuck);
  }
  // Nothing is left in reserve here, so the same loss logs BALL LOST and then MISSION END instead
  // of serving again.
  S.balls[0].stuck = false;
  S.balls[0].y = 900;
  frame();
  EXPECT_EQ(S.mode, Mode::over);
  EXPECT_EQ(S.lives, 0);
  EXPECT_EQ(S.log[0].text, "MISSION END");
  EXPECT_EQ(S.log[1].text, "BALL LOST");
  EXPECT_EQ(g.banner.head, "GAME OVER");
  EXPECT_EQ(g.banner.trigger, "enter");
}

TEST_F(Flow, ServedBallLaunchesItselfAfterThreeSeconds) {
  newGame(g);
  const double dt = 1.0 / 64;  // exact in binary, so 192 frames make exactly 3 s
  // At exactly 3 s the ball still waits, and the frame after that launches it. With a step that is
  // not exact in binary, rounding could move the launch by a frame.
  for (int i = 0; i < 192; ++i) frame(dt);
  EXPECT_TRUE(S.balls[0].stuck);
  frame(dt);
  EXPECT_FALSE(S.balls[0].stuck);
  EXPECT_EQ(S.mode, Mode::play);
}

TEST_F(Flow, OnlyTheLastBallLostCostsALife) {
  newGame(g);
  applyCapsule(g, 'M');  // three balls in play
  ASSERT_EQ(S.balls.size(), 3u);
  for (size_t left : {2u, 1u}) {
    // A lost ball leaves the vector, so index 0 names a different ball on the next pass.
    S.balls[0].y = 900;  // wholly below the stage
    S.balls[0].vy = 400;
    frame();
    EXPECT_EQ(S.balls.size(), left);
    EXPECT_EQ(S.lives, 3);
    EXPECT_EQ(S.mode, Mode::play);
    EXPECT_NE(S.log[0].text, "BALL LOST");
  }
  S.balls[0].y = 900;
  S.balls[0].vy = 400;
  frame();
  EXPECT_EQ(S.lives, 2);
  EXPECT_EQ(S.mode, Mode::ready);
  EXPECT_EQ(S.log[0].text, "BALL LOST");
}

TEST_F(Flow, ACaughtBallWaitsForThePlayerInPlay) {
  newGame(g);
  frames(3.1);  // the served ball has launched itself
  ASSERT_EQ(S.mode, Mode::play);
  S.effects.catch_ = 15;
  Ball& b = S.balls[0];
  // Just above the resting height of 722 and moving straight down, so the next frame brings the
  // ball onto the paddle and the catch takes it.
  b.x = S.paddle.x, b.y = 718, b.vx = 0, b.vy = 400;
  frame();
  ASSERT_TRUE(S.balls[0].stuck);
  frames(10);  // far past the 3 s of the served ball, and past the catch's own end
  EXPECT_EQ(S.mode, Mode::play);
  ASSERT_EQ(S.balls.size(), 1u);
  EXPECT_TRUE(S.balls[0].stuck);
  // The player's action is what releases a caught ball, with no timer doing it for them.
  action(g);
  EXPECT_FALSE(S.balls[0].stuck);
}

TEST_F(Flow, ClearingARoundPaysItsBonusAndStartsTheNextAfterTheClearPause) {
  newGame(g);
  S.round = 2;
  // Bricks are indexed in reading order with the dots skipped, so index 1 is the plain brick
  // between two gold ones. Breaking it clears the round although the gold still stands.
  wall({"g1.........g"}, 2);
  setMode(g, Mode::play);
  // The ball is sent upwards, so the frame below sees a cleared round and not a lost ball.
  S.balls[0].stuck = false;
  S.balls[0].vy = -400;
  damage(g, S.bricks[1]);
  // Read after the hit, so the brick's own points stay out of the difference. The bonus is 1,000
  // times the round number shown: index 2 is round 3 and pays 3,000.
  const long long before = S.score;
  frame();
  EXPECT_EQ(S.mode, Mode::clear);
  EXPECT_EQ(S.score, before + 3000);
  EXPECT_EQ(g.banner.head, "ROUND CLEAR");
  EXPECT_EQ(g.banner.sub, "BONUS +3,000");
  EXPECT_EQ(S.log[0].text, "SECTOR CLEAR +3,000");
  EXPECT_EQ(S.log[0].st, "good");
  EXPECT_TRUE(S.balls.empty());
  // The pause still holds at this point and runs out within the next 0.1 s. The next round then
  // loads without any input.
  frames(2.55);
  EXPECT_EQ(S.mode, Mode::clear);
  frames(0.1);
  EXPECT_EQ(S.mode, Mode::ready);
  EXPECT_EQ(S.round, 3);
  EXPECT_EQ(S.log[0].text, "ROUND 04 \u00b7 THE FORTRESS");
}

TEST_F(Flow, GameOverHandsOverToTheBoardAndItsCloseReturnsToTheTitle) {
  newGame(g);
  S.score = 12345;
  S.round = 3;
  S.lives = 0;
  loseLife(g);
  EXPECT_EQ(g.banner.sub, "FINAL SCORE 12,345  \u00b7  ROUND 4");
  // The hand-off hangs on a timer of 1600 ms and not on frames, so moving the clock is enough:
  // nothing at 1599 ms, the board one millisecond later.
  w.advanceMs(1599);
  EXPECT_FALSE(g.hallOfFame->isOpen());
  EXPECT_EQ(g.banner.trigger, "enter");
  w.advanceMs(1);
  EXPECT_TRUE(g.hallOfFame->isOpen());
  EXPECT_EQ(g.banner.trigger, "exit");
  EXPECT_EQ(g.hallOfFame->lastScore, 12345);
  // The board is given the round number as shown to the player, index 3 plus one.
  EXPECT_EQ(g.hallOfFame->lastRound, 4);
  EXPECT_EQ(S.mode, Mode::over);
  // Closing the board is what leads back to the title, which also removes the bricks and balls of
  // the finished game.
  g.hallOfFame->close();
  EXPECT_EQ(S.mode, Mode::title);
  EXPECT_TRUE(S.bricks.empty());
  EXPECT_TRUE(S.balls.empty());
}

// The final score on the banner is the one that is kept: blasts and zaps still pending when the last
// ball goes must not break bricks or score afterwards.
TEST_F(Flow, GameOverEndsThePendingBlastsAndZaps) {
  newGame(g);
  next = 0.9;  // no capsule releases
  // In reading order the gold bricks are 0 to 3, the explosive is 4, and the plain bricks 5 and 6
  // lie beside it and diagonally below it, within reach of its blast.
  wall({"gggg.x1.....", "......1....."});
  applyCapsule(g, 'Z');               // four zaps, 45 ms apart
  damage(g, S.bricks[4], false);      // the explosive: its blast step comes 70 ms later
  S.lives = 0;
  loseLife(g);
  const long long final = S.score;
  EXPECT_EQ(g.banner.sub, "FINAL SCORE " + fmt(final) + "  \u00b7  ROUND 1");
  // Long enough for the four zaps, the blast step at 70 ms and the hand-off at 1600 ms, so a timer
  // that survived the game over would have acted by now.
  w.advanceMs(1700);
  EXPECT_EQ(S.score, final);
  EXPECT_EQ(g.hiScore, final);
  ASSERT_TRUE(g.hallOfFame->isOpen());
  EXPECT_EQ(g.hallOfFame->lastScore, final);
  // Index 4 is left out because it is the explosive itself, hit before the game ended.
  for (size_t i : {0, 1, 2, 3, 5, 6}) EXPECT_TRUE(S.bricks[i].alive) << i;
}

TEST_F(Flow, HandOffStandsDownWhenTheGameMovedOn) {
  newGame(g);
  S.lives = 0;
  loseLife(g);
  // The title and a new game come before the 1600 ms are over. When the timer's moment arrives the
  // mode is no longer over, and the board must not open on top of the running round.
  toTitle(g);
  newGame(g);
  w.advanceMs(2000);
  EXPECT_FALSE(g.hallOfFame->isOpen());
  EXPECT_EQ(S.mode, Mode::ready);
}

TEST_F(Flow, TitleClearsTheRoundAndMakesATitleActor) {
  int made = 0, disposed = 0;
  auto token = std::make_shared<int>(0);
  g.actors.makeTitle = [&](View view) {
    ++made;
    EXPECT_EQ(view, g.view);
    // The deleter counts how often the last reference to an actor goes away, which is how the test
    // sees the game letting go of one.
    std::shared_ptr<int> owner(new int(0), [&](int* p) { ++disposed, delete p; });
    // The aliasing constructor shares ownership with owner but hands out the address of token. The
    // pointer is non-null, as the check of g.title needs, but no RiveActor lives there, so nothing
    // may dereference it.
    return std::shared_ptr<RiveActor>(owner, reinterpret_cast<RiveActor*>(token.get()));
  };
  newGame(g);
  S.effects.laser = 3;
  S.bolts.push_back({});
  toTitle(g);
  EXPECT_EQ(S.mode, Mode::title);
  EXPECT_EQ(made, 1);
  ASSERT_TRUE(g.title);
  EXPECT_TRUE(S.bricks.empty());
  EXPECT_EQ(S.effects.laser, 0);
  EXPECT_TRUE(S.bolts.empty());
  // Changing the view on the title builds a second actor and releases the first. The factory
  // compares its argument with g.view, so the view has to be switched before the actor is made.
  setView(g, View::arcade);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(disposed, 1);
  // Starting a game drops the title actor, which brings the disposals level with the two actors
  // made.
  newGame(g);
  EXPECT_FALSE(g.title);
  EXPECT_EQ(disposed, 2);
}

TEST_F(Flow, NextBoardWarpsWithTheBonusOfTheRoundLeft) {
  newGame(g);
  startRound(g);  // round index 1
  // The capsule only queues the warp. The frame below carries it out, which is why the score is
  // read in between. The bonus is for the round being left: index 1 pays 2,000.
  applyCapsule(g, 'N');
  const long long before = S.score;
  frame();
  EXPECT_EQ(S.mode, Mode::clear);
  EXPECT_EQ(S.score, before + 2000);
  EXPECT_EQ(g.banner.head, "NEXT BOARD");
  EXPECT_EQ(g.banner.sub, "WARP  \u00b7  BONUS +2,000");
  EXPECT_EQ(S.log[0].text, "WARP +2,000");
  EXPECT_TRUE(S.pending.empty());
}

TEST_F(Flow, PendingActionsRunInOrderWhileTheModeAllows) {
  // The queue runs in order until the mode forbids more, and what remains is dropped. With
  // {"kill", "next"} and 2 lives, the loss leaves 1 life in ready mode and the warp still follows.
  // With "next" first the mode is clear, so the kill never costs a life. With no lives the kill
  // ends the game and the warp is discarded.
  struct Case {
    int lives;
    std::vector<std::string> queue;
    Mode mode;
    int livesAfter;
    std::vector<std::string> newest;  // newest ledger texts, newest first
  } cases[] = {
      {2, {"kill", "next"}, Mode::clear, 1, {"WARP +1,000", "BALL LOST"}},
      {2, {"next", "kill"}, Mode::clear, 2, {"WARP +1,000", "CATCH BALL"}},
      {0, {"kill", "next"}, Mode::over, 0, {"MISSION END", "BALL LOST"}},
      {2, {"kill", "kill"}, Mode::ready, 0, {"BALL LOST", "BALL LOST"}},
  };
  for (auto& c : cases) {
    newGame(g);
    // Gives every case a known ledger entry, CATCH BALL, below whatever the queue writes; the
    // second case expects to find it there.
    applyCapsule(g, 'C');
    S.lives = c.lives;
    S.pending = c.queue;
    // Called directly instead of through frame(), so no ball movement or timer takes part in the
    // result.
    runPending(g);
    EXPECT_EQ(S.mode, c.mode);
    EXPECT_EQ(S.lives, c.livesAfter);
    EXPECT_TRUE(S.pending.empty());
    auto texts = ledger();
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 2), c.newest) << c.queue[0] << c.lives;
  }
}

TEST_F(Flow, KillWithNoLifeLeftEndsTheGame) {
  newGame(g);
  S.lives = 0;
  applyCapsule(g, 'K');
  frame();
  EXPECT_EQ(S.mode, Mode::over);
  EXPECT_EQ(S.lives, 0);
  EXPECT_TRUE(S.balls.empty());
}

// The order of {"kill", "next"} again, now queued by the capsules themselves and run by a whole
// frame: 2 lives become 1, then the warp pays 1,000.
TEST_F(Flow, KillThenNextInOneFrame) {
  newGame(g);
  S.lives = 2;
  applyCapsule(g, 'K');
  applyCapsule(g, 'N');
  frame();
  EXPECT_EQ(S.lives, 1);
  EXPECT_EQ(S.mode, Mode::clear);
  EXPECT_EQ(ledger()[0], "WARP +1,000");
  EXPECT_EQ(ledger()[1], "BALL LOST");
}

TEST_F(Flow, ClearModeNeverLosesALife) {
  newGame(g);
  // A cleared round has no balls left, and an empty ball list must not be read as a lost ball in
  // this mode.
  roundClear(g);
  const int lives = S.lives;
  frame();
  EXPECT_EQ(S.lives, lives);
  EXPECT_EQ(S.mode, Mode::clear);
}

TEST_F(Flow, RoundClearLeavesTimersButSweepsCapsulesAndBolts) {
  newGame(g);
  applyCapsule(g, 'E');
  applyCapsule(g, 'L');
  dropCapsule(g, 300, 200, true);
  S.bolts.push_back({});
  roundClear(g);
  // The laser time and the wide paddle survive the clear. startRound is the step that ends them
  // and sets the paddle target from 50 back to 20.
  EXPECT_GT(S.effects.laser, 0);
  EXPECT_EQ(S.paddle.target, 50);
  EXPECT_TRUE(S.caps.empty());
  EXPECT_TRUE(S.bolts.empty());
  startRound(g);
  EXPECT_EQ(S.effects.laser, 0);
  EXPECT_EQ(S.paddle.target, 20);
}

// A fresh program on the same store keeps the best finished score.
TEST(HiScore, KeptAcrossARestart) {
  // The world outlives each App built in the loop, so its store is what carries the score from one
  // start to the next.
  test::World w;
  struct Case {
    long long score;
    const char* stored;  // after the game over
  } cases[] = {{5000, "5000"}, {4000, "5000"}, {5000, "5000"}, {7000, "7000"}};
  for (auto c : cases) {
    App app(Services{w.timers, w.store, w.random, w.clock.fn()});
    ASSERT_TRUE(app.startup(120, 1));
    Game& g = app.game();
    newGame(g);
    // Set after newGame, which resets the score to 0 and the lives to 3.
    g.S.score = c.score;
    g.S.lives = 0;
    loseLife(g);
    EXPECT_EQ(w.store.get("zenthrak-hi").value_or(""), c.stored) << c.score;
  }
  App last(Services{w.timers, w.store, w.random, w.clock.fn()});
  ASSERT_TRUE(last.startup(120, 1));
  EXPECT_EQ(last.game().hiScore, 7000);
}

TEST_F(Flow, EqualScoreLeavesTheStoreAlone) {
  // The leading zero marks the text: it reads as 5000, but writing that score again would store
  // "5000" and the difference would show.
  w.store.set("zenthrak-hi", "05000");
  g.hiScore = readHiScore(g);
  EXPECT_EQ(g.hiScore, 5000);
  newGame(g);
  S.score = 5000;
  S.lives = 0;
  loseLife(g);
  EXPECT_EQ(w.store.get("zenthrak-hi").value_or(""), "05000");
}

TEST_F(Flow, HiScoreWithNothingStoredIsZero) { EXPECT_EQ(readHiScore(g), 0); }

TEST_F(Flow, MissionClockRunsInRoundsOnly) {
  struct Case {
    Mode mode;
    bool runs;
  } cases[] = {{Mode::title, false}, {Mode::ready, true}, {Mode::play, true}, {Mode::clear, true}, {Mode::over, false}};
  for (auto c : cases) {
    S.mode = c.mode;
    S.runT = 0;
    S.hist.fill(0);
    S.hist.back() = 5;
    // 0.99 plus 0.02 passes a full second, so a running clock shifts the history one place: the 5
    // moves from the last slot to the one before it and a new 0 comes in. In title and over the 5
    // stays put.
    S.histT = 0.99;
    advanceMissionClock(g, 0.02);
    EXPECT_EQ(S.runT > 0, c.runs) << c.mode;
    EXPECT_EQ(S.hist.back(), c.runs ? 0 : 5) << c.mode;
    EXPECT_EQ(S.hist[HIST_LEN - 2], c.runs ? 5 : 0) << c.mode;
  }
}

TEST_F(Flow, HistoryStepsOncePerSecondWithoutInput) {
  newGame(g);
  S.hist.back() = 1;
  // 128 frames of 1/64 s make exactly 2 s, so the history takes two steps and the 1 ends up two
  // places before the last slot.
  frames(2.0, 1.0 / 64);
  EXPECT_EQ(S.hist[HIST_LEN - 3], 1);
  EXPECT_NEAR(S.runT, 2.0, 1e-9);
}

}  // namespace
}  // namespace zk
