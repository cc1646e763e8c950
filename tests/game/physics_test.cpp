// Ball, paddle and laser physics: returns, brick bounces, speed rule, bolts, quicksand, paddle control.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim.h"

namespace zk {
namespace {

using Physics = test::Sim;

TEST_F(Physics, BaseSpeedFollowsRoundReturnsAndEffects) {
  struct Case {
    int round, returns;
    double slow, fast, want;
  } cases[] = {
      {0, 0, 0, 0, 400},  {0, 8, 0, 0, 480},     {0, 28, 0, 0, 680},  {0, 40, 0, 0, 680},
      {10, 0, 0, 0, 580}, {25, 0, 0, 0, 580},    {0, 8, 5, 0, 345.6}, {1, 2, 0, 5, 547.5},
      {10, 10, 0, 5, 680},
  };
  for (auto c : cases) {
    S.round = c.round, S.returns = c.returns, S.effects.slow = c.slow, S.effects.fast = c.fast;
    EXPECT_NEAR(baseSpeed(g), c.want, 1e-9) << c.round << " " << c.returns;
  }
}

TEST_F(Physics, PaddleReturns) {
  // The paddle rests at 600 with the normal size: half-width 64, top at 730.
  struct Case {
    const char* what;
    double x, oy, vx, vy, paddleVx;
    bool returned;
    double angle;  // from straight up, positive to the right
  } cases[] = {
      {"centre", 600, 718, 0, 400, 0, true, 0},
      {"edge", 672, 718, 0, 400, 0, true, 1.05},
      {"left edge with a moving paddle", 528, 718, 0, 400, -1000, true, -1.05 - 0.15},
      {"edge, paddle moving slightly", 672, 718, 0, 400, 200, true, 1.05 + 0.05},
      {"just beyond the edge", 672.01, 718, 0, 400, 0, false, 0},
      {"bottom 8 below the top before the step", 600, 730, 0, 400, 0, true, 0},
      {"too deep", 600, 730.01, 0, 400, 0, false, 0},
      {"rising", 600, 726, 0, -400, 0, false, 0},
  };
  for (auto c : cases) {
    S.balls.clear();
    S.returns = 0;
    S.paddle.x = 600;
    S.paddle.vx = c.paddleVx;
    Ball& b = ball(c.x, c.oy, c.vx, c.vy);
    stepBall(g, b, 0.01, 64);
    EXPECT_EQ(S.returns == 1, c.returned) << c.what;
    if (!c.returned) continue;
    EXPECT_EQ(b.y, 722) << c.what;
    EXPECT_NEAR(std::atan2(b.vx, -b.vy), c.angle, 1e-9) << c.what;
    EXPECT_NEAR(speed(b), 410, 1e-9) << c.what;  // the base speed counts this return
  }
}

TEST_F(Physics, EveryEighthReturnReportsTheSpeed) {
  struct Case {
    int before;
    double slow;
    const char* text;  // null: nothing logged
  } cases[] = {{6, 0, nullptr}, {7, 0, "VELOCITY 480"}, {15, 0, "VELOCITY 560"}, {31, 0, "VELOCITY CAP"},
               {7, 5, "VELOCITY 346"}};
  for (auto c : cases) {
    S.log.clear();
    S.balls.clear();
    S.returns = c.before;
    S.effects.slow = c.slow;
    Ball& b = ball(600, 718, 0, 400);
    stepBall(g, b, 0.01, 64);
    if (!c.text) {
      EXPECT_TRUE(S.log.empty());
      continue;
    }
    ASSERT_EQ(S.log.size(), 1u) << c.text;
    EXPECT_EQ(S.log[0].text, c.text);
    EXPECT_EQ(S.log[0].cls, "BALL");
    EXPECT_EQ(S.log[0].st, "warn");
  }
}

TEST_F(Physics, CaughtBallKeepsItsOffsetBeyondThePaddle) {
  S.effects.catch_ = 5;
  S.paddle.x = 600;
  Ball& b = ball(671, 718, 0, 400);
  stepBall(g, b, 0.01, 64);
  EXPECT_TRUE(b.stuck);
  EXPECT_EQ(b.offset, 71);
}

TEST_F(Physics, CornerBounces) {
  // A lone brick at cell (0, 0): x 276..330, y 112..136. The ball comes from below right.
  struct Case {
    const char* what;
    double ox, oy, vx, vy;  // one step of 0.01 s
    bool vertical;
    double x, y;  // where the bounce leaves the centre
  } cases[] = {
      {"exact diagonal", 340, 146, -500, -500, true, 335, 144},
      {"more beside than below", 341, 145, -500, -500, false, 338, 140},
      {"from below", 300, 150, 0, -610, true, 300, 144},
      {"from the right", 344, 124, -610, 0, false, 338, 124},
  };
  for (auto c : cases) {
    wall({"1..........."});
    S.balls.clear();
    Ball& b = ball(c.ox, c.oy, c.vx, c.vy);
    stepBall(g, b, 0.01, 64);
    EXPECT_FALSE(S.bricks[0].alive) << c.what;
    EXPECT_EQ(b.x, c.x) << c.what;
    EXPECT_EQ(b.y, c.y) << c.what;
    if (c.vertical)
      EXPECT_GT(b.vy, 0) << c.what;
    else
      EXPECT_GT(b.vx, 0) << c.what;
    EXPECT_NEAR(speed(b), 400, 1e-9) << c.what;
  }
}

// Two bricks side by side meet in a joint, not a corner: a ball arriving there from below must not be sent
// sideways into the neighbour (with gold it would stay trapped inside it for good).
TEST_F(Physics, JointOfTwoBricksBouncesLikeAFlatFace) {
  for (std::string row : {"gg..........", "11.........."}) {
    wall({row});
    S.balls.clear();
    Ball& b = ball(335.3, 144, -30, -400);  // ends at (335, 140): 5 right of and 4 below brick (0, 0)'s corner
    next = 0.5;
    stepBall(g, b, 0.01, 64);
    EXPECT_GT(b.vy, 0) << row;
    EXPECT_EQ(b.y, 144) << row;
    EXPECT_EQ(b.x, 335) << row;
  }
  // With the neighbour gone it is a real corner again, and the wider offset wins.
  wall({"1..........."});
  S.balls.clear();
  Ball& b = ball(335.3, 144, -30, -400);
  stepBall(g, b, 0.01, 64);
  EXPECT_EQ(b.x, 338);
  EXPECT_GT(b.vx, 0);
}

TEST_F(Physics, BallStartingInsideABrickTurnsBack) {
  wall({"1..........."});
  Ball& b = ball(300, 130, 0, -400);
  stepBall(g, b, 0.01, 64);
  EXPECT_EQ(b.x, 300);
  EXPECT_EQ(b.y, 130);
  EXPECT_GT(b.vy, 0);
}

// A slot beside a gold brick above a gold floor: the ball slides down the side brick (each gold
// deflection turns it back towards that side) while it sinks into the floor. It must bounce off the floor
// it is entering and never have its centre inside either brick.
TEST_F(Physics, InnerGoldCornerSendsTheBallBackUp) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    double x, vx;  // the ball starts touching the side brick, 4 above touching the floor
  } cases[] = {
      {"side brick on the left", {"............", ".g..........", "..g........."}, 392, -5},
      {"side brick on the right", {"............", "..g.........", ".g.........."}, 376, 5},
      {"fortress corner", {"g..........g", "g..........g", "gggg....gggg"}, 338, -5},
  };
  for (const auto& c : cases)
    for (double u : {0.0, 0.5, 0.999999}) {
      wall(c.rows, 10);
      S.returns = 10;  // at the speed cap: the deepest sub-steps
      S.balls.clear();
      next = u;
      ball(c.x, 148, c.vx, 680);
      bool rose = false, inside = false;
      for (int f = 0; f < 60 && !S.balls.empty() && !inside; ++f) {
        stepBalls(g, 1.0 / 60, 64);
        const Ball& b = S.balls[0];
        rose = rose || b.vy < 0;
        for (const Brick& br : S.bricks)
          if (b.x > br.x && b.x < br.x + BW && b.y > br.y && b.y < br.y + BH) {
            inside = true;
            ADD_FAILURE() << c.what << " u " << u << ": frame " << f << " centre (" << b.x << ", " << b.y
                          << ") inside brick " << br.r << "," << br.c;
          }
      }
      EXPECT_TRUE(rose) << c.what << " u " << u;
      EXPECT_TRUE(S.bricks[0].alive);  // gold stays gold
    }
}

// A ball found inside a brick that survives the strike leaves through the nearest face with no brick
// or wall behind it; going back to where it came from would only strike the same brick again.
TEST_F(Physics, BallInsideASurvivingBrickLeavesByTheNearestOpenFace) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    double x, y;    // centre inside brick (1, 1): x 330..384, y 136..160
    double wx, wy;  // where it leaves
    bool up, right; // its heading afterwards
  } cases[] = {
      {"open below", {"............", ".g..........", "............"}, 350, 156, 350, 168, false, true},
      {"open above", {"............", ".g..........", ".g.........."}, 350, 140, 350, 128, true, true},
      {"roof, floor and right closed", {".g..........", ".gg.........", ".g.........."}, 340, 150, 322, 150, false, false},
      {"silver that survives", {"............", ".s..........", ".s.........."}, 382, 141, 392, 141, false, true},
  };
  for (const auto& c : cases) {
    wall(c.rows);
    S.balls.clear();
    Ball& b = ball(c.x, c.y, 100, -400);  // the strike sends it down; the open face decides
    stepBall(g, b, 0, 64);
    EXPECT_EQ(b.x, c.wx) << c.what;
    EXPECT_EQ(b.y, c.wy) << c.what;
    EXPECT_EQ(b.vy < 0, c.up) << c.what;
    EXPECT_EQ(b.vx > 0, c.right) << c.what;
  }
}

TEST_F(Physics, GoldDeflectsByAtMostEightHundredths) {
  for (bool mega : {false, true})
    for (double u : {0.0, 0.5, 0.999999}) {
      wall({"g..........."});
      S.balls.clear();
      S.effects.mega = mega ? 5 : 0;
      next = u;
      Ball& b = ball(300, 150, 0, -610);
      stepBall(g, b, 0.01, 64);
      const double a = -0.08 + 0.16 * u;
      EXPECT_TRUE(S.bricks[0].alive);
      EXPECT_NEAR(std::atan2(b.vy, b.vx), std::numbers::pi / 2 + a, 1e-6) << u;
      EXPECT_NEAR(speed(b), 400, 1e-9);
    }
}

TEST_F(Physics, BrickthroughBreaksTwoBricksAndFliesOn) {
  for (bool mega : {false, true}) {
    wall({"11.........."});
    S.balls.clear();
    S.score = 0;
    S.hits = 0;
    S.effects.mega = mega ? 5 : 0;
    // At the joint of two bricks, 8 below them: touching both.
    Ball& b = ball(330, 148, 0, -410);
    stepBall(g, b, 0.01, 64);
    EXPECT_EQ(S.hits, mega ? 2 : 1);
    EXPECT_FALSE(S.bricks[0].alive);
    EXPECT_EQ(S.bricks[1].alive, !mega);
    EXPECT_EQ(b.vy < 0, mega) << "brickthrough keeps its course";
    EXPECT_EQ(S.score, mega ? 100 : 50);
  }
}

TEST_F(Physics, DynamiteOnGoldBlastsAroundIt) {
  wall({"g1..........", ".1.........."});
  S.effects.dynamite = 20;
  Ball& b = ball(300, 148, 0, -410);
  stepBall(g, b, 0.01, 64);
  EXPECT_EQ(S.effects.dynamite, 0);
  EXPECT_EQ(S.log.at(0).text, "DETONATION");
  EXPECT_TRUE(S.bricks[0].alive);
  EXPECT_GT(b.vy, 0);
  w.advanceMs(70);
  EXPECT_TRUE(S.bricks[0].alive);
  EXPECT_FALSE(S.bricks[1].alive);
  EXPECT_FALSE(S.bricks[2].alive);
}

TEST_F(Physics, NormaliseKeepsAVerticalShare) {
  struct Case {
    double vx, vy, wantVx, wantVy;
  } cases[] = {
      {0, 0, 384, -112}, {100, 0, 384, -112}, {-100, 0, -384, -112}, {-1000, 10, -384, 112}, {0, 50, 0, 400},
  };
  for (auto c : cases) {
    Ball b;
    b.vx = c.vx, b.vy = c.vy;
    normalise(g, b);
    EXPECT_NEAR(b.vx, c.wantVx, 1e-9) << c.vx << "," << c.vy;
    EXPECT_NEAR(b.vy, c.wantVy, 1e-9) << c.vx << "," << c.vy;
  }
}

TEST_F(Physics, LaunchAngles) {
  struct Case {
    double offset, u, angle;
  } cases[] = {{0, 0, -0.25}, {0, 0.5, 0}, {64, 0.5, 0.9}, {-200, 0.5, -0.9}, {32, 0.9, 0.45}};
  for (auto c : cases) {
    S.mode = Mode::ready;
    Ball b;
    b.stuck = true;
    b.offset = c.offset;
    next = c.u;
    launch(g, b);
    EXPECT_FALSE(b.stuck);
    EXPECT_EQ(S.mode, Mode::play);
    EXPECT_NEAR(std::atan2(b.vx, -b.vy), c.angle, 1e-9) << c.offset;
    EXPECT_NEAR(speed(b), 400, 1e-9);
  }
}

TEST_F(Physics, GravityAndMagnetismNeverPassTheCap) {
  S.effects.gravity = 5;
  S.effects.repel = 5;
  Ball& b = ball(600, 500, 0, 679);
  stepBalls(g, 0.033, 64);
  EXPECT_NEAR(speed(S.balls[0]), 680, 1e-9);
  (void)b;
}

TEST_F(Physics, MagnetismPushesAwayFromThePaddleLine) {
  struct Case {
    double x, y, vy, wantDvx;
  } cases[] = {{600, 500, 200, 950 * 0.01}, {730, 500, 200, 950 * 0.01 * 0.5}, {470, 500, 200, -950 * 0.01 * 0.5},
               {900, 500, 200, 0},          {600, 300, 200, 0},                {600, 500, -200, 0}};
  for (auto c : cases) {
    S.balls.clear();
    S.effects.repel = 5;
    S.paddle.x = 600;
    ball(c.x, c.y, 0, c.vy);
    stepBalls(g, 0.01, 64);
    EXPECT_NEAR(S.balls[0].vx, c.wantDvx, 1e-9) << c.x << "," << c.y;
  }
}

TEST_F(Physics, LaserFiresPairsWithACooldown) {
  S.paddle.x = 600;
  fireLaser(g);
  ASSERT_EQ(S.bolts.size(), 2u);
  EXPECT_EQ(S.bolts[0].x, 548);
  EXPECT_EQ(S.bolts[1].x, 652);
  EXPECT_EQ(S.bolts[0].y, 716);
  fireLaser(g);
  EXPECT_EQ(S.bolts.size(), 2u);
  S.laserCd = 0;
  fireLaser(g);
  EXPECT_EQ(S.bolts.size(), 4u);
}

TEST_F(Physics, BoltSweepsItsPathOverTheFrame) {
  // Bricks in rows 4 (y 208..232) and 6 (y 256..280) under column 5; a bolt from y 300. At 33 ms a frame
  // moves it 31.35 units, so a point test alone would sample 268.65, 237.3, 205.95 and jump row 4.
  struct Case {
    std::vector<std::string> rows;
    double dt;
    int frames;  // frames until the bolt is spent
    bool upper, lower;  // still alive afterwards: row 4's brick, row 6's brick
  } cases[] = {
      {{"............", "............", "............", "............", ".....1......"}, 0.033, 3, false, true},
      {{"............", "............", "............", "............", ".....1......"}, 0.016, 5, false, true},
      {{"............", "............", "............", "............", ".....1......"}, 0.004, 18, false, true},
      {{"............", "............", "............", "............", ".....1......", "............",
        ".....1......"},
       0.033, 1, true, false},
  };
  for (const auto& c : cases) {
    wall(c.rows);
    S.bolts = {Bolt{276 + 54 * 5 + 20, 300, 0, false}};
    int n = 0;
    while (!S.bolts.empty() && n < 100) stepBolts(g, c.dt), ++n;
    EXPECT_EQ(n, c.frames) << c.dt;
    EXPECT_EQ(S.bricks[0].alive, c.upper) << c.dt;
    if (S.bricks.size() > 1) {
      EXPECT_EQ(S.bricks[1].alive, c.lower) << c.dt;
    }
  }
}

TEST_F(Physics, BoltReachingTheCeilingStillStrikesTheTopRow) {
  wall({".....1......"});  // row 0: y 112..136
  S.bolts = {Bolt{276 + 54 * 5 + 20, 140, 0, false}};
  stepBolts(g, 0.033);  // the head would end at 108.65, above the brick
  EXPECT_TRUE(S.bolts.empty());
  EXPECT_FALSE(S.bricks[0].alive);
  wall({"............"});
  S.bolts = {Bolt{300, 90, 0, false}};
  stepBolts(g, 0.033);
  EXPECT_TRUE(S.bolts.empty()) << "past the ceiling";
}

TEST_F(Physics, BoltHitsAreOrdinaryAndStopAtGold) {
  struct Case {
    char cell;
    bool mega;
    bool alive;
    int hp;
  } cases[] = {{'s', true, true, 1}, {'g', false, true, HP_INFINITE}, {'1', false, false, 0}};
  for (auto c : cases) {
    wall({std::string(1, c.cell) + "..........."});
    S.effects.mega = c.mega ? 5 : 0;
    S.parts.clear();
    S.bolts = {Bolt{300, 140, 0, false}};
    stepBolts(g, 0.01);
    EXPECT_TRUE(S.bolts.empty()) << c.cell;
    EXPECT_EQ(S.bricks[0].alive, c.alive) << c.cell;
    EXPECT_EQ(S.bricks[0].hp, c.hp) << c.cell;
    // HUD hit mark: a ring at the brick's bottom edge.
    auto ring = std::find_if(S.parts.begin(), S.parts.end(), [](const Particle& p) { return p.ring && p.r == 18; });
    ASSERT_NE(ring, S.parts.end()) << c.cell;
    EXPECT_EQ(ring->x, 300);
    EXPECT_EQ(ring->y, 136);
    EXPECT_EQ(ring->color, "#12c7bf");
  }
}

TEST_F(Physics, ArcadeBoltMarkIsFourWarmSparks) {
  g.view = View::arcade;
  wall({"g..........."});
  S.bolts = {Bolt{300, 140, 0, false}};
  stepBolts(g, 0.01);
  ASSERT_EQ(S.parts.size(), 4u);
  for (auto& p : S.parts) EXPECT_EQ(p.color, "#fb882d");
}

TEST_F(Physics, QuicksandSinksInPlayOnlyAndStopsAtTheLine) {
  wall({"111111111111", "............", "g..........."});  // lowest occupied row 2: bottom 184
  S.effects.quicksand = 12;
  S.mode = Mode::ready;
  stepSink(g, 0.033);
  EXPECT_EQ(S.sink, 0);
  S.mode = Mode::play;
  for (int i = 0; i < 3000; ++i) stepSink(g, 0.033);
  EXPECT_EQ(S.sink, 592 - 184);
  placeBricks(g);
  EXPECT_EQ(S.bricks.back().y + 24, 592);
  S.effects.quicksand = 0;
  stepSink(g, 0.033);
  EXPECT_EQ(S.sink, 592 - 184) << "stays sunk after the timer";
}

TEST_F(Physics, QuicksandGoesOnAfterTheLowestRowBreaks) {
  wall({"1...........", "1..........."});
  S.effects.quicksand = 12;
  S.mode = Mode::play;
  S.sink = 592 - 160;
  stepSink(g, 0.1);
  EXPECT_EQ(S.sink, 592 - 160);
  damage(g, S.bricks[1]);
  stepSink(g, 0.1);
  EXPECT_NEAR(S.sink, 592 - 160 + 0.9, 1e-9);
}

TEST_F(Physics, PaddleKeysAndPointer) {
  struct Case {
    std::vector<std::string> held;
    bool pointer;
    double want;
    bool pointerKept;
  } cases[] = {
      {{}, false, 600, false},
      {{"ArrowLeft"}, false, 600 - 9, false},
      {{"d"}, false, 600 + 9, false},
      {{"ArrowLeft", "ArrowRight"}, false, 600, false},
      {{"A"}, false, 600, false},
      {{"D"}, true, 600 + 0.3 * 100, true},
      {{"a"}, true, 591, false},
      {{}, true, 630, true},
  };
  for (auto& c : cases) {
    S.paddle = Paddle{};
    g.keys = HeldKeys(c.held.begin(), c.held.end());
    g.pointerX.reset();
    if (c.pointer) g.pointerX = 700;
    stepPaddle(g, 0.01);
    EXPECT_NEAR(S.paddle.x, c.want, 1e-9);
    EXPECT_EQ(g.pointerX.has_value(), c.pointerKept);
  }
}

TEST_F(Physics, PaddleStaysOffTheWallsAndEasesItsSize) {
  S.paddle.target = 50;
  g.pointerX = 0;
  for (int i = 0; i < 200; ++i) stepPaddle(g, 0.033);
  EXPECT_NEAR(S.paddle.size, 50, 1e-6);
  EXPECT_NEAR(S.paddle.x, 276 + paddleWidth(S.paddle.size) / 2, 1e-9);
  EXPECT_NEAR(g.paddleActors.size, 50, 1e-6);
}

TEST_F(Physics, WallPushesABallHeldOverItBackInside) {
  S.paddle.x = 276 + 64;
  Ball& b = ball(0, 0, 0, 0);
  b.stuck = true;
  b.offset = -70;
  stepBalls(g, 0.01, 64);
  EXPECT_EQ(S.balls[0].x, 270);
  S.mode = Mode::play;
  launch(g, S.balls[0]);
  stepBalls(g, 0.01, 64);
  EXPECT_GE(S.balls[0].x, 284);
  EXPECT_GT(S.balls[0].vx, 0);
}

TEST_F(Physics, ParticlesAndPopupsAge) {
  burst(g, 600, 400, "#fff", 3);
  ping(g, 600, 400, "#fff", 30, 0.35);
  popup(g, 600, 400, "X");
  wall({"1..........."});
  S.bricks[0].hit = 1;
  const double vy0 = S.parts[0].vy, y0 = S.parts[0].y;
  stepParticles(g, 0.1);
  EXPECT_NEAR(S.parts[0].vy, vy0 + 90, 1e-9);
  EXPECT_NEAR(S.parts[0].y, y0 + (vy0 + 90) * 0.1, 1e-9);
  EXPECT_EQ(S.parts[3].x, 600) << "rings stay put";
  EXPECT_NEAR(S.bricks[0].hit, 0.5, 1e-9);
  stepParticles(g, 0.25);
  EXPECT_EQ(std::count_if(S.parts.begin(), S.parts.end(), [](auto& p) { return p.ring; }), 0);
  stepParticles(g, 0.8);
  EXPECT_TRUE(S.popups.empty());
  EXPECT_TRUE(S.parts.empty());
  EXPECT_EQ(S.bricks[0].hit, 0);
}

}  // namespace
}  // namespace zk
