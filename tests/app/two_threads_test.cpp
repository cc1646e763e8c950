// Drawing the animation layers on a second thread changes no pixel: the same busy games, one app
// drawing on one thread and others on two, give the same layers frame after frame. Nor does clearing
// those layers only where they were drawn the frame before.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "app/app.h"
#include "game/flow.h"
#include "platform/worker.h"
#include "render/hud.h"
#include "support.h"

namespace zk {
namespace {

struct Player {
  test::World w;
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  double t = 0;
  uint64_t seed = 12345;

  explicit Player(bool twoThreads, App::Split split = App::Split::balanced) {
    app.twoThreads = twoThreads;
    app.split = split;
    // The same sparks, rolls and shakes in both games.
    w.random.setSource([this] {
      seed = seed * 6364136223846793005ull + 1442695040888963407ull;
      return double(seed >> 11) / double(1ull << 53);
    });
  }
  void hook(const std::string& name, std::vector<std::string> args = {}) { app.hookMember(name)->call(args); }
  void startRound(const char* round = "5") {
    hook("newGame");
    hook("loadRound", {round});
  }
  // Launch, then a swarm of balls, lasers, dynamite and a falling capsule.
  void busy() {
    app.onKey(" ", true, false), app.onKey(" ", false, false);
    for (const char* cap : {"M", "P", "L", "T"}) hook("applyCapsule", {cap});
    hook("dropCapsule", {"600", "300", "0"});
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      t += 1000.0 / 60;
      w.clock.ms = t;
      w.timers.run();
      app.frame(t);
    }
  }
};

bool samePixels(const Surface& a, const Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.data() + y * a.stride(), b.data() + y * b.stride(), size_t(a.width()) * 4) != 0) return false;
  return true;
}

// Every split of the layers between the threads: the same as everything on one.
TEST(TwoThreads, BusyGamesDrawTheSameLayersAsOneThread) {
  for (View view : {View::arcade, View::hud}) {
    Player one(false), drawer(true, App::Split::backAndFxOnDrawer), fxWithGame(true, App::Split::fxWithGame),
        backWithGame(true, App::Split::backWithGame);
    Player* players[] = {&one, &drawer, &fxWithGame, &backWithGame};
    for (Player* p : players) {
      ASSERT_TRUE(p->app.startup(600, 1));
      p->app.game().utc = [] { return 1.7e12; };  // the HUD's clock must not tick between the two
      setView(p->app.game(), view);
      p->frames(10);
      p->startRound();
      p->frames(15);
      p->busy();
    }
    for (int round = 0; round < 8; ++round) {
      for (Player* p : players) p->frames(25);
      if (round == 0) {
        EXPECT_GT(one.app.game().S.balls.size(), 1u) << view << ": the scene should be busy";
      }
      for (Player* p : players) p->app.onKey(" ", true, false), p->app.onKey(" ", false, false);
      for (Player* two : {&drawer, &fxWithGame, &backWithGame}) {
        const Layers &a = one.app.layers(), &b = two->app.layers();
        const char* names[] = {"bg", "orbit", "game", "fx"};
        const Surface* la[] = {&a.bg, &a.orbit, &a.game, &a.fx};
        const Surface* lb[] = {&b.bg, &b.orbit, &b.game, &b.fx};
        const char* how = two == &drawer       ? "back and fx on the drawer"
                          : two == &fxWithGame ? "fx with the game"
                                               : "back with the game";
        for (int i = 0; i < 4; ++i)
          EXPECT_TRUE(samePixels(*la[i], *lb[i])) << view << " " << names[i] << " after " << round << ", " << how;
        EXPECT_EQ(one.app.game().S.score, two->app.game().S.score) << view << ", " << how;
      }
    }
  }
}

// One app clears its layers only where they were drawn; the other is resized to the same
// size before every frame, which clears every layer whole. The layers stay the same through a busy
// game, a view change and the Hall of Fame's panel opening and closing over the title.
TEST(TwoThreads, LayersClearedWhereTheyWereDrawnMatchLayersClearedWhole) {
  Player kept(true), fresh(true);
  auto both = [&](auto&& f) { f(kept), f(fresh); };
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      fresh.app.onResize(600, 1.5);
      kept.frames(1), fresh.frames(1);
    }
    const Layers &a = kept.app.layers(), &b = fresh.app.layers();
    const char* names[] = {"bg", "orbit", "fx", "game"};
    const Surface* la[] = {&a.bg, &a.orbit, &a.fx, &a.game};
    const Surface* lb[] = {&b.bg, &b.orbit, &b.fx, &b.game};
    for (int i = 0; i < 4; ++i) {
      if (i == 1 && !a.orbitVisible) continue;  // ARCADE neither draws nor shows the orbits
      EXPECT_TRUE(samePixels(*la[i], *lb[i])) << names[i] << " at " << kept.t;
    }
  };
  both([](Player& p) {
    ASSERT_TRUE(p.app.startup(600, 1.5));
    p.app.game().utc = [] { return 1.7e12; };
  });
  frames(10);
  both([](Player& p) { p.app.onKey("H", true, false), p.app.onKey("H", false, false); });
  ASSERT_TRUE(kept.app.game().hallOfFame->isOpen());
  frames(5);
  both([](Player& p) { p.app.onKey("H", true, false), p.app.onKey("H", false, false); });
  ASSERT_FALSE(kept.app.game().hallOfFame->isOpen());
  frames(5);  // the panel's pixels are gone
  both([](Player& p) { p.startRound(); });
  frames(20);
  both([](Player& p) { p.busy(); });
  frames(40);
  both([](Player& p) { setView(p.app.game(), View::arcade); });
  frames(15);
  both([](Player& p) { toTitle(p.app.game()); });  // ARCADE's title has no base art under it
  frames(5);
  both([](Player& p) { p.startRound("2"); });
  frames(10);
  both([](Player& p) { setView(p.app.game(), View::hud); });
  frames(15);
}

// The HUD's event ledger copied from its own raster gives the game layer the pixels painting it there
// gives, frame after frame, as entries come in, the game shakes and the views change.
TEST(LayerCaches, TheLedgerCopiedFromItsRasterMatchesTheLedgerPainted) {
  Player cached(true), painted(true);
  auto both = [&](auto&& f) { f(cached), f(painted); };
  int compared = 0;
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      both([](Player& p) { p.frames(1); });
      if (painted.app.layers().drawing) painted.app.layers().drawing->hudCaches().ledgerCached = false;
      if (cached.app.game().view != View::hud || cached.app.game().S.mode == Mode::title) continue;
      EXPECT_TRUE(samePixels(cached.app.layers().game, painted.app.layers().game)) << "at " << cached.t;
      compared++;
    }
  };
  both([](Player& p) {
    ASSERT_TRUE(p.app.startup(600, 1.5));
    p.app.game().utc = [] { return 1.7e12; };
  });
  frames(3);
  both([](Player& p) { p.startRound(); });
  frames(20);
  both([](Player& p) { p.busy(); });
  frames(60);
  EXPECT_GE(cached.app.game().S.log.size(), 4u) << "the ledger should have filled";
  both([](Player& p) { setView(p.app.game(), View::arcade); });
  frames(5);
  both([](Player& p) { setView(p.app.game(), View::hud); });
  frames(20);
  EXPECT_GT(compared, 90);
  EXPECT_FALSE(cached.app.layers().drawing->hudCaches().ledgerKey.empty()) << "the cache was never used";
}

TEST(TwoThreads, AWorkersErrorReachesTheCallerAndTheWorkerGoesOn) {
  Worker worker;
  int runs = 0;
  worker.start([&] { ++runs; throw std::runtime_error("drawing failed"); });
  EXPECT_THROW(worker.wait(), std::runtime_error);
  worker.start([&] { ++runs; });
  EXPECT_NO_THROW(worker.wait());
  EXPECT_EQ(runs, 2);
  worker.start([&] { ++runs; });  // still running at destruction: waited for
}

}  // namespace
}  // namespace zk
