// Soak: an automatic player plays game after game on a virtual clock while every frame is checked.
// ZK_SOAK_HOURS sets the simulated time (default a short run for CI); ZK_SOAK_SEED picks another run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "app/app.h"
#include "game/capsules.h"
#include "game/flow.h"
#include "game/physics.h"
#include "game/bricks.h"
#include "levels/level.h"
#include "support.h"

namespace zk {
namespace {

constexpr double DEFAULT_SOAK_HOURS = 8;  // about 20 s of wall time with the actors advancing

double envNumber(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

// The speed rule written out again, so the check does not lean on the code it checks.
double expectedSpeed(const State& S) {
  double s = 400 + std::min(S.round, 10) * 18 + S.returns * 10;
  if (S.effects.slow > 0) s *= 0.72;
  if (S.effects.fast > 0) s *= 1.25;
  return std::min(s, 680.0);
}

struct Soak {
  test::World w;
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  Game& g = app.game();
  State& S = g.S;
  std::mt19937_64 rng;
  std::vector<std::string> faults;
  double now = 0;

  // Player's plan.
  double aim = 0;          // offset from the ball it follows, chosen per descent
  const Ball* aimed = nullptr;
  double waitUntil = 0;    // next key press in title, ready and over
  std::map<const void*, bool> chase;  // capsules the player decided to go for
  long long lastScore = 0;
  Mode lastMode = Mode::title;

  // Tallies.
  long long frames = 0, games = 0, bounces = 0, maxRound = 0;

  explicit Soak(uint64_t seed) : rng(seed) {
    app.drawing = false;  // nobody watches: simulate, do not draw
    std::mt19937_64 gameRng(seed ^ 0x5eedULL);
    w.random.setSource([gameRng]() mutable { return std::uniform_real_distribution<double>(0, 1)(gameRng); });
    g.bounceTap = [this](const Ball& b) {
      ++bounces;
      const double sp = std::hypot(b.vx, b.vy);
      if (std::abs(sp - expectedSpeed(S)) > 1e-6) fault("speed after a bounce " + std::to_string(sp));
    };
  }

  double uni(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }

  void fault(const std::string& what) {
    if (faults.size() < 20)
      faults.push_back("frame " + std::to_string(frames) + " (" + std::string(name(S.mode)) + ", round " + std::to_string(S.round) + "): " + what);
  }

  void press(const char* key) {
    app.onKey(key, true, false);
    app.onKey(key, false, false);
  }

  void play() {
    const double half = paddleWidth(S.paddle.size) / 2;
    bool holding = false;  // a caught ball waits for the player in "play"
    for (const Ball& b : S.balls) holding = holding || b.stuck;
    if (S.mode == Mode::title || S.mode == Mode::over || S.mode == Mode::ready || holding) {
      if (now >= waitUntil) {
        press(" ");  // start, close the board, or launch
        waitUntil = now + uni(100, 4000);
      }
    }
    // Follow the lowest descending ball, aiming off-centre by a random amount so some are missed.
    const Ball* low = nullptr;
    for (const Ball& b : S.balls)
      if (!b.stuck && b.vy > 0 && (!low || b.y > low->y)) low = &b;
    if (low != aimed) {
      aimed = low;
      aim = uni(-half - 14, half + 14);
    }
    double target = low ? low->x + aim : S.paddle.x;
    // Chase some capsules when no ball is coming down close.
    for (const Capsule& c : S.caps) {
      auto [it, fresh] = chase.try_emplace(&c, false);
      if (fresh) it->second = uni(0, 1) < 0.6;
      if (it->second && (!low || low->y < 450)) target = c.x;
    }
    app.onPointerMove(clamp(target, 0.0, W), 600);
    if (S.effects.laser > 0 && uni(0, 1) < 0.1) press(" ");
    if (S.mode == Mode::play && uni(0, 1) < 0.0005) {
      press("p");
      press("p");
    }
  }

  void check() {
    auto finite = [&](double v, const char* what) {
      if (!std::isfinite(v)) fault(std::string(what) + " is not finite");
    };
    for (double v : {S.paddle.x, S.paddle.size, S.paddle.target, S.paddle.vx, S.sink, S.shake, S.flash, S.time, S.modeT,
                     S.laserCd, S.runT, S.histT})
      finite(v, "a scalar");
    for (const TimedEffect& e : EFFECTS) finite(S.effects.*e.timer, "an effect timer");
    for (const Capsule& c : S.caps) finite(c.y, "a capsule");
    for (const Bolt& b : S.bolts) finite(b.y + b.age, "a bolt");
    for (const Particle& p : S.parts) finite(p.x + p.y + p.vx + p.vy + p.life + p.rot, "a particle");
    for (const Popup& p : S.popups) finite(p.x + p.y + p.t, "a popup");
    for (const Brick& b : S.bricks) finite(b.y + b.hit, "a brick");
    for (const Ball& b : S.balls) {
      finite(b.x + b.y + b.vx + b.vy + b.offset, "a ball");
      if (b.dead) fault("a dead ball outlived its frame");
      const double sp = std::hypot(b.vx, b.vy);
      if (!b.stuck && sp > MAX_BALL_SPEED + 1e-9) fault("ball speed " + std::to_string(sp));
      for (const Brick& br : S.bricks)
        if (br.alive && b.x > br.x && b.x < br.x + BW && b.y > br.y && b.y < br.y + BH)
          fault("ball centre inside brick " + std::to_string(br.r) + "," + std::to_string(br.c));
    }
    if (S.lives < 0) fault("negative lives");
    if (S.score < lastScore && !(lastMode == Mode::title && S.score == 0)) fault("score fell");
    // The grid holds exactly the live bricks.
    for (size_t i = 0; i < S.bricks.size(); ++i) {
      const Brick& b = S.bricks[i];
      if (b.alive != (S.grid.at(b.r, b.c) == int(i))) fault("grid and bricks disagree");
    }
    for (int r = 0; r < S.grid.rows; ++r)
      for (int c = 0; c < COLS; ++c)
        if (int i = S.grid.at(r, c); i >= 0 && (size_t(i) >= S.bricks.size() || !S.bricks[size_t(i)].alive))
          fault("grid holds a broken brick");
    if (S.log.size() > 40) fault("ledger too long");
    if (S.caps.size() > 3) fault("more than three capsules");
  }

  void run(double simSeconds) {
    if (!app.startup(30, 1)) {
      faults.push_back("start-up failed");
      return;
    }
    while (now < simSeconds * 1000) {
      play();
      now += uni(0, 33);
      w.clock.ms = now;
      w.timers.run();
      const double traceFrom = envNumber("ZK_SOAK_TRACE", -1);
      if (traceFrom >= 0 && frames >= traceFrom && frames < traceFrom + 40) {
        for (const Ball& b : S.balls)
          std::printf("  %lld before: ball %.3f %.3f v %.3f %.3f stuck %d  sink %.3f fx g%.2f u%.2f b%.2f paddle %.2f\n", frames, b.x, b.y, b.vx, b.vy,
                      b.stuck, S.sink, S.effects.gravity, S.effects.repel, S.effects.mega, S.paddle.x);
      }
      app.frame(now);
      ++frames;
      if (lastMode == Mode::title && S.mode == Mode::ready) {
        ++games;
        // The player seldom gets far: most games start at a later round, where gold walls and their
        // inner corners come, handcrafted or generated.
        if (uni(0, 1) < 0.75) {
          S.round = int(uni(0, 40));
          startRound(g, true);
        }
      }
      maxRound = std::max<long long>(maxRound, S.round);
      check();
      lastScore = S.score;
      lastMode = S.mode;
      if (!app.errorText().empty()) {
        faults.push_back(app.errorText());
        break;
      }
      if (faults.size() >= 20) break;
    }
  }
};

TEST(Soak, AutomaticPlayerKeepsEveryInvariant) {
  const double hours = envNumber("ZK_SOAK_HOURS", DEFAULT_SOAK_HOURS);
  // A fixed seed keeps CI repeatable; other seeds are explored by hand with ZK_SOAK_SEED.
  const uint64_t seed = uint64_t(envNumber("ZK_SOAK_SEED", 20261215));
  Soak soak(seed);
  const auto start = std::chrono::steady_clock::now();
  soak.run(hours * 3600);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[soak] seed %llu: %.2f simulated hours, %lld frames, %lld games, %lld paddle/brick bounces, "
              "highest round %lld, %.1f s wall\n",
              (unsigned long long)seed, soak.now / 3.6e6, soak.frames, soak.games, soak.bounces, soak.maxRound + 1, wall);
  std::printf("[soak] ends in %s, paused %d, board %d, balls %zu, lives %d\n", std::string(name(soak.S.mode)).c_str(), soak.S.paused,
              soak.g.hallOfFame->isOpen(), soak.S.balls.size(), soak.S.lives);
  for (auto& f : soak.faults) ADD_FAILURE() << "seed " << seed << ": " << f;
  EXPECT_GT(soak.games, 1);
}

// Gold mazes: walls of random gold with slots and inner corners everywhere, balls thrown in at random
// from open cells with random effects and frame times. No ball may ever have its centre inside a brick
// (a ball that got there stayed trapped, striking the gold again every sub-step).
TEST(Soak, BallsNeverEnterGoldMazes) {
  const uint64_t seed = uint64_t(envNumber("ZK_SOAK_SEED", 20261215));
  const int mazes = int(envNumber("ZK_SOAK_MAZES", 3000));
  test::World w;
  Game& g = w.game;
  State& S = g.S;
  std::mt19937_64 rng(seed);
  auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  w.random.setSource([&] { return uni(0, 1); });
  int faults = 0;
  long long subjects = 0;
  for (int m = 0; m < mazes && faults < 5; ++m) {
    std::vector<std::string> rows(6, std::string(COLS, '.'));
    for (auto& row : rows)
      for (char& ch : row) ch = uni(0, 1) < 0.45 ? 'g' : '.';
    loadLevel(g, Level{"MAZE", rows, false, "", 0}, int(uni(0, 12)));
    S.returns = int(uni(0, 40));  // mostly at the speed cap, where sub-steps go deepest
    S.effects = Effects{};
    if (uni(0, 1) < 0.2) S.effects.gravity = 5;
    if (uni(0, 1) < 0.2) S.effects.repel = 5;
    if (uni(0, 1) < 0.2) S.effects.mega = 5;
    // Inner corners: an open cell with gold below and gold beside it.
    struct Corner {
      int r, c, side;
    };
    std::vector<Corner> corners;
    for (int r = 0; r + 1 < int(rows.size()); ++r)
      for (int c = 0; c < COLS; ++c)
        for (int side : {-1, 1})
          if (!S.brickAt(r, c) && S.brickAt(r + 1, c) && S.brickAt(r, c + side)) corners.push_back({r, c, side});
    S.balls.clear();
    while (S.balls.size() < 6) {
      Ball b;
      const double a = uni(0, 2 * M_PI), sp = uni(400, 680);
      b.vx = sp * std::cos(a);
      b.vy = sp * std::sin(a);
      if (!corners.empty() && S.balls.size() % 2 == 0) {
        // Half of the balls start sliding down the side of a corner, nearly straight down.
        const Corner& k = corners[size_t(uni(0, double(corners.size())))];
        const Brick& side = *S.brickAt(k.r, k.c + k.side);
        b.x = k.side < 0 ? side.x + BW + BALL_R - uni(0, 0.5) : side.x - BALL_R + uni(0, 0.5);
        b.y = side.y + uni(BALL_R, BH - BALL_R);
        const double turn = uni(-0.12, 0.12);
        b.vx = sp * std::sin(turn);
        b.vy = sp * std::cos(turn);
      } else {
        b.x = uni(FIELD.left + BALL_R, FIELD.right - BALL_R);
        b.y = uni(FIELD.top + BALL_R, BRICK_TOP + BH * 7);
      }
      bool clear = true;  // start in the open, no centre inside a brick
      for (const Brick& br : S.bricks) clear = clear && !(b.x > br.x && b.x < br.x + BW && b.y > br.y && b.y < br.y + BH);
      if (clear) S.balls.push_back(b);
    }
    const double dt = uni(0.004, 0.033);
    for (int f = 0; f < 90 && faults < 5; ++f) {
      stepBalls(g, dt, 64);
      std::erase_if(S.balls, [](const Ball& b) { return b.dead; });
      for (const Ball& b : S.balls)
        for (const Brick& br : S.bricks)
          if (br.alive && b.x > br.x && b.x < br.x + BW && b.y > br.y && b.y < br.y + BH && faults++ < 5) {
            std::string map;
            for (const auto& row : rows) map += "\n  " + row;
            ADD_FAILURE() << "seed " << seed << ", maze " << m << ", frame " << f << ": centre (" << b.x << ", "
                          << b.y << ") inside brick " << br.r << "," << br.c << map;
          }
    }
    subjects += 6;
  }
  std::printf("[soak] seed %llu: %d gold mazes, %lld balls\n", (unsigned long long)seed, mazes, subjects);
}

}  // namespace
}  // namespace zk
