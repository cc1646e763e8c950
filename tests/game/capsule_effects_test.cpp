// Capsule effects: the catch window, each kind's effect, gold zaps, multiball, the effect countdown.
#include <cmath>
#include <numbers>

#include "sim.h"

namespace zk {
namespace {

using CapsuleEffects = test::Sim;

TEST_F(CapsuleEffects, CatchWindowOfTheNormalPaddle) {
  // The window is 94 to either side of the paddle and from 718 to 766 in height, edges included;
  // the near misses lie 0.01 and 0.1 outside it.
  struct Case {
    double dx, y;
    bool caught;
  } cases[] = {{0, 718, true},    {94, 718, true},   {94.01, 718, false}, {-94, 766, true},
               {0, 717.9, false}, {0, 766.1, false}, {200, 740, false}};
  S.mode = Mode::play;
  for (auto c : cases) {
    S.caps.clear();
    S.score = 0;
    S.paddle.x = 600;
    Capsule cap;
    cap.k = 'E';
    cap.x = 600 + c.dx;
    cap.y = c.y;
    S.caps.push_back(cap);
    // A time step of 0 keeps the capsule where the case put it, so the exact edge is tested. The
    // 100 points of 'E' serve as the sign of a catch.
    stepCapsules(g, 0, 64);
    EXPECT_EQ(S.score == 100, c.caught) << c.dx << "," << c.y;
    EXPECT_EQ(S.caps.empty(), c.caught) << c.dx << "," << c.y;
  }
}

TEST_F(CapsuleEffects, OnlyARoundInProgressCatches) {
  struct Case {
    Mode mode;
    bool caught;
  } cases[] = {{Mode::title, false}, {Mode::ready, true}, {Mode::play, true}, {Mode::clear, false}, {Mode::over, false}};
  for (auto c : cases) {
    S.mode = c.mode;
    S.lives = 0;
    S.paddle.x = 600;
    S.caps.clear();
    Capsule cap;
    // 'P' adds a life, so lives going from 0 to 1 proves that the effect ran and not just that the
    // capsule vanished.
    cap.k = 'P';
    cap.x = 600;
    cap.y = 740;
    S.caps.push_back(cap);
    stepCapsules(g, 0.01, 64);
    EXPECT_EQ(S.lives, c.caught ? 1 : 0) << c.mode;
    EXPECT_EQ(S.caps.empty(), c.caught) << c.mode << ": one not caught falls on";
  }
}

TEST_F(CapsuleEffects, CapsuleFallsAndIsLostBelowTheStage) {
  int disposed = 0;
  auto token = std::make_shared<int>(0);
  g.actors.makeCapsule = [&](char, View) {
    // The deleter counts releases, so the test sees when the game lets go of an actor.
    std::shared_ptr<int> owner(new int(0), [&](int* p) { ++disposed, delete p; });
    // This shared pointer keeps the owner alive but exposes the address of the token, which is no
    // real RiveActor; nothing may be called through it.
    return std::shared_ptr<RiveActor>(owner, reinterpret_cast<RiveActor*>(token.get()));
  };
  S.paddle.x = 300;
  dropCapsule(g, 800, 829, false);
  stepCapsules(g, 0.001, 64);
  EXPECT_EQ(S.caps.size(), 1u);
  // Capsules fall at 140 a second: 0.001 s moves this one from 829 to 829.14, and the next 0.01 s
  // takes it to 830.54, past the point where it is lost.
  EXPECT_NEAR(S.caps[0].y, 829.14, 1e-9);
  stepCapsules(g, 0.01, 64);
  EXPECT_TRUE(S.caps.empty());
  // Both actors obtained for the one capsule must be released with it.
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(S.score, 0);
}

TEST_F(CapsuleEffects, EveryCatchScoresShowsAndLogsByClass) {
  struct Case {
    char k;
    long long pts;
    const char* st;
    const char* hud;
    const char* arcade;
  } cases[] = {
      {'G', 250, "bad", "#ff6078", "#fea198"},
      {'D', 100, "warn", "#fb882d", "#16bdfa"},
      {'E', 100, "warn", "#fb882d", "#16bdfa"},
      {'L', 100, "good", "#45a3fa", "#16bdfa"},
  };
  // In the arcade view "warn" and "good" share a colour, so both views are needed to tell the
  // classes apart.
  for (auto c : cases)
    for (View view : {View::hud, View::arcade}) {
      g.view = view;
      S.score = 0;
      S.popups.clear();
      sounds.clear();
      S.paddle.x = 450;
      applyCapsule(g, c.k);
      EXPECT_EQ(S.score, c.pts) << c.k;
      ASSERT_EQ(S.popups.size(), 1u);
      EXPECT_EQ(S.popups[0].text, kindOf(c.k)->name);
      EXPECT_EQ(S.popups[0].x, 450);
      EXPECT_EQ(S.popups[0].y, 698);
      EXPECT_EQ(S.popups[0].color, view == View::hud ? c.hud : c.arcade) << c.k << name(view);
      // New entries go to the front of the log, so index 0 is this catch even though earlier cases
      // are still listed.
      EXPECT_EQ(S.log[0].text, kindOf(c.k)->name);
      EXPECT_EQ(S.log[0].cls, std::string("CAPSULE ") + c.k);
      EXPECT_EQ(S.log[0].st, std::string(c.st));
      EXPECT_EQ(sounds.at(0), "power");
    }
}

TEST_F(CapsuleEffects, TimedKindsSetTheirFullDuration) {
  struct Case {
    char k;
    // A pointer to member lets one loop check a different timer in each row.
    double Effects::*t;
    double secs;
  } cases[] = {{'G', &Effects::gravity, 12}, {'Q', &Effects::quicksand, 12}, {'U', &Effects::repel, 12}, {'T', &Effects::dynamite, 20},
               {'S', &Effects::slow, 12},    {'F', &Effects::fast, 10},       {'C', &Effects::catch_, 15}, {'L', &Effects::laser, 12},
               {'B', &Effects::mega, 10}};
  for (auto c : cases) {
    S.effects = Effects{};
    // For 'G' adding would give 3 + 12 = 15, while restarting gives 12.
    S.effects.*c.t = 3;  // a second catch restarts rather than adds
    applyCapsule(g, c.k);
    EXPECT_EQ(S.effects.*c.t, c.secs) << c.k;
  }
}

TEST_F(CapsuleEffects, DynamiteTwiceLeavesOneCharge) {
  applyCapsule(g, 'T');
  // Fifteen seconds are left at the second catch; it returns the timer to 20 and does not stack to
  // 35.
  countdownEffects(g, 5);
  applyCapsule(g, 'T');
  EXPECT_EQ(S.effects.dynamite, 20);
}

TEST_F(CapsuleEffects, FastAfterSlowRetimesAtOnce) {
  ball(600, 400, 0, -400);
  applyCapsule(g, 'S');
  EXPECT_NEAR(speed(S.balls[0]), 288, 1e-9);
  // The ball goes from 288 (0.72 of 400) straight to 500 (1.25 of 400). Had slow stayed on, both
  // factors would apply and give 360.
  applyCapsule(g, 'F');
  EXPECT_EQ(S.effects.slow, 0);
  EXPECT_NEAR(speed(S.balls[0]), 500, 1e-9);
  S.round = 10;
  applyCapsule(g, 'F');
  EXPECT_NEAR(speed(S.balls[0]), 680, 1e-9) << "still capped";
}

TEST_F(CapsuleEffects, SlowRunningOutRetimesInThatFrame) {
  Ball& b = ball(600, 400, 0, -400);
  Ball& stuck = ball(600, 722, 0, 0);
  stuck.stuck = true;
  applyCapsule(g, 'S');
  // Leaves 0.01 s of slow. The next step of 0.033 s overshoots, so the timer must stop at 0 and
  // the ball must regain 400 within that same call.
  countdownEffects(g, 11.99);
  EXPECT_NEAR(speed(S.balls[0]), 288, 1e-9);
  countdownEffects(g, 0.033);
  EXPECT_EQ(S.effects.slow, 0);
  EXPECT_NEAR(speed(S.balls[0]), 400, 1e-9);
  EXPECT_EQ(speed(S.balls[1]), 0) << "a stuck ball is not re-timed";
  (void)b;
}

TEST_F(CapsuleEffects, SizeKindsSetThePaddleTarget) {
  applyCapsule(g, 'E');
  EXPECT_EQ(S.paddle.target, 50);
  applyCapsule(g, 'D');
  // The size kinds replace each other's target: 50 becomes 4 directly, with no return to the
  // normal 20 in between.
  EXPECT_EQ(S.paddle.target, 4);
  resetPaddleEffects(g);
  EXPECT_EQ(S.paddle.target, 20);
}

TEST_F(CapsuleEffects, GetALifeShowsTwoPopupsAndLeavesTheThreshold) {
  S.paddle.x = 500;
  S.lives = 2;
  applyCapsule(g, 'P');
  EXPECT_EQ(S.lives, 3);
  // A life from a capsule is separate from the lives earned by score, so the next threshold stays
  // at 20000.
  EXPECT_EQ(S.nextLifeAt, 20000);
  EXPECT_EQ(S.score, 100);
  ASSERT_EQ(S.popups.size(), 2u);
  EXPECT_EQ(S.popups[0].text, "GET A LIFE");
  EXPECT_EQ(S.popups[0].y, 698);
  EXPECT_EQ(S.popups[1].text, "1UP!");
  EXPECT_EQ(S.popups[1].y, 672);
  EXPECT_EQ(S.popups[1].color, "#16bdfa");
}

TEST_F(CapsuleEffects, CapsuleThatCrossesTheThresholdLogsTheLifeFirst) {
  // The catch pays 100 and so lands exactly on 20000, which already earns the life. The life is
  // logged during scoring, before the capsule's own entry, and with newest first it ends up at
  // index 1.
  S.score = 19900;
  applyCapsule(g, 'L');
  EXPECT_EQ(ledger()[0], "LASERS");
  EXPECT_EQ(ledger()[1], "EXTRA LIFE");
}

TEST_F(CapsuleEffects, MultiballFromACaughtBallLaunchesItFirst) {
  S.mode = Mode::play;
  Ball& b = ball(620, 722, 0, 0);
  b.stuck = true;
  b.offset = 20;
  applyCapsule(g, 'M');
  ASSERT_EQ(S.balls.size(), 3u);
  // The launch direction is the game's choice, so it is read from the first ball, and the two new
  // ones are checked at 0.45 radians to either side of it.
  const double a0 = std::atan2(S.balls[0].vy, S.balls[0].vx);
  for (auto& x : S.balls) {
    EXPECT_FALSE(x.stuck);
    EXPECT_NEAR(speed(x), 400, 1e-9);
    EXPECT_EQ(x.x, 620);
  }
  EXPECT_NEAR(std::atan2(S.balls[1].vy, S.balls[1].vx), a0 - 0.45, 1e-9);
  EXPECT_NEAR(std::atan2(S.balls[2].vy, S.balls[2].vx), a0 + 0.45, 1e-9);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "launch"), 1);
}

TEST_F(CapsuleEffects, MultiballCounts) {
  struct Case {
    int before, after;
    // A split adds two balls, and splitting stops once there are twelve or more. Four balls reach
    // 12; five stand at 11 after three splits, so a fourth still happens and ends at 13. With no
    // balls the kind does nothing.
    Mode mode;
  } cases[] = {{0, 0, Mode::clear}, {1, 3, Mode::ready}, {2, 6, Mode::play}, {4, 12, Mode::play}, {5, 13, Mode::play}};
  for (auto c : cases) {
    S.balls.clear();
    S.mode = c.mode;
    // The first ball is stuck, so even from the ready mode the catch has to launch it and switch
    // to play.
    for (int i = 0; i < c.before; ++i) ball(500 + i, 400, 100, -300).stuck = i == 0;
    applyCapsule(g, 'M');
    EXPECT_EQ(int(S.balls.size()), c.after) << c.before;
    if (c.before > 0) {
      EXPECT_EQ(S.mode, Mode::play);
    }
  }
}

TEST_F(CapsuleEffects, GoldZapsOneBrickEvery45Ms) {
  wall({"g1g.........", "..........gs"});
  applyCapsule(g, 'Z');
  // Taken after the catch, so its own 100 points stay out of the count of what the zaps pay.
  const long long start = S.score;
  auto gold = [&] { return std::count_if(S.bricks.begin(), S.bricks.end(), [](auto& b) { return b.alive && b.type == 'g'; }); };
  EXPECT_EQ(gold(), 3) << "the first zap waits for the frame to finish";
  w.advanceMs(0.5);
  EXPECT_EQ(gold(), 2);
  EXPECT_FALSE(S.bricks[0].alive);
  // A zap turns gold into a normal brick of colour 2 before breaking it, yet it pays 100 and not
  // the 70 such a brick is worth.
  EXPECT_EQ(S.bricks[0].type, 'n');
  EXPECT_EQ(S.bricks[0].color, 2);
  // The clock stands at 44.5 ms here and at 45.5 ms after the next step, on either side of the
  // second zap.
  w.advanceMs(44);
  EXPECT_EQ(gold(), 2);
  w.advanceMs(1);
  EXPECT_EQ(gold(), 1);
  EXPECT_FALSE(S.bricks[2].alive);
  w.advanceMs(45);
  EXPECT_EQ(gold(), 0);
  EXPECT_EQ(S.score, start + 300);
  EXPECT_TRUE(S.bricks[1].alive && S.bricks[4].alive) << "only gold is zapped";
  EXPECT_EQ(S.hist.back(), 3);
  // Each zap leaves an orange ring of radius 40 at the brick's centre.
  auto rings = std::count_if(S.parts.begin(), S.parts.end(), [](auto& p) { return p.ring && p.r == 40 && p.color == "#fb882d"; });
  EXPECT_EQ(rings, 3);
}

TEST_F(CapsuleEffects, ThirtyFourGoldBricksTakeAboutOneAndAHalfSeconds) {
  loadRound(g, 3);
  auto gold = [&] { return std::count_if(S.bricks.begin(), S.bricks.end(), [](auto& b) { return b.alive && b.type == 'g'; }); };
  ASSERT_EQ(gold(), 34);
  next = 0.9;  // no capsule releases
  applyCapsule(g, 'Z');
  const long long start = S.score;
  // The first zap comes at 0 ms and the 34th at 33 * 45 = 1485 ms, so one brick must remain at
  // 1484.
  w.advanceMs(1484);
  EXPECT_EQ(gold(), 1);
  w.advanceMs(1);
  EXPECT_EQ(gold(), 0);
  EXPECT_EQ(S.score, start + 3400);
}

TEST_F(CapsuleEffects, ZapsOfAReplacedRoundTouchNothing) {
  for (bool title : {false, true}) {
    wall({"gggg........"});
    applyCapsule(g, 'Z');
    w.advanceMs(50);  // two zapped
    if (title)
      toTitle(g);
    else
      wall({"gggg........"});
    const long long score = S.score;
    w.advanceMs(500);
    EXPECT_EQ(S.score, score);
    for (auto& b : S.bricks) EXPECT_TRUE(b.alive && b.type == 'g');
  }
}

TEST_F(CapsuleEffects, ZapRunsWhilePaused) {
  wall({"g..........."});
  applyCapsule(g, 'Z');
  S.paused = true;
  w.advanceMs(1);
  EXPECT_FALSE(S.bricks[0].alive);
}

TEST_F(CapsuleEffects, MysteryPoolNeverHoldsABadKind) {
  // Walking the rare pool by hand: DIET PILL is the fourth kind, after SLOW, NEXT, LASERS and CATCH.
  wall({"1..........."});
  // The sum of the pool's weights. A draw u is scaled by it and the kinds' weights are passed in
  // order: 6 + 1.2 + 6 + 6 = 19.2 is the end of 'C', and a further 4 ends 'D' at 23.2.
  const double pool = 43.7;
  struct Case {
    double u;
    // A draw exactly on a boundary still belongs to the earlier kind, so 19.2 / 43.7 gives 'C' and
    // a hair more gives 'D'.
    char k;
  } cases[] = {{0, 'S'}, {(6 + 1.2 + 6 + 6) / pool, 'C'}, {(6 + 1.2 + 6 + 6) / pool + 1e-9, 'D'},
               {(6 + 1.2 + 6 + 6 + 4) / pool + 1e-9, 'P'}, {0.99999, 'M'}};
  for (auto c : cases) {
    S.caps.clear();
    next = c.u;
    dropCapsule(g, 300, 300, true);
    ASSERT_EQ(S.caps.size(), 1u);
    EXPECT_EQ(S.caps[0].k, c.k) << c.u;
  }
}

}  // namespace
}  // namespace zk
