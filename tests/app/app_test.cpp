// Start-up: the stored view and hi-score, the frame clock, the automation hook.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "game/flow.h"
#include "support.h"

namespace zk {
namespace {

// The tests put an App on a virtual clock and a store of its own, call startup(width, density),
// and then check the game, the layers, the error text or the automation hook. Values that startup
// reads have to be in the store before that call. AppWorld's base part is built before the App
// member and destroyed after it, so the services handed to the App outlive it. High scores go the
// whole way round: read at startup, raised by losing the last life, then flushed to disk.
struct AppWorld : test::World {
  App app{Services{timers, store, random, clock.fn()}};
};

TEST(Startup, OnlyTheExactStoredTextArcadeSelectsArcade) {
  struct Case {
    const char* stored;  // null: no value
    View view;
  } cases[] = {{"arcade", View::arcade}, {"ARCADE", View::hud}, {"hud", View::hud}, {"", View::hud}, {nullptr, View::hud}, {"arcade\n", View::hud}};
  for (auto& c : cases) {
    AppWorld w;
    // A null leaves the key absent, which is a different case from storing an empty text.
    if (c.stored) {
      ASSERT_TRUE(w.store.set("zenthrak-view", c.stored));
    }
    ASSERT_TRUE(w.app.startup(1200, 1));
    EXPECT_EQ(w.app.game().view, c.view) << (c.stored ? c.stored : "(none)");
    EXPECT_EQ(w.app.layers().planetVisible, c.view == View::hud);
  }
}

TEST(Startup, UnreadableStoreStartsInHudWithNoHiScore) {
  test::TempDir d;
  VirtualClock clock;
  Timers timers(clock.fn());
  // The test never creates the "missing" folder, so nothing can be read from here; startup still
  // has to succeed and fall back to the defaults.
  Store broken(d.path / "missing" / "\x01");
  Random random;
  App app(Services{timers, broken, random, clock.fn()});
  ASSERT_TRUE(app.startup(1200, 1));
  EXPECT_EQ(app.game().view, View::hud);
  EXPECT_EQ(app.game().hiScore, 0);
}

TEST(Startup, HiScoreReadFromTheStore) {
  struct Case {
    const char* stored;
    // White space around the digits is dropped, so "\t7 \r\n" gives 7, but a sign, a letter or an
    // inner space makes the whole value 0. The limit lies at nine digits: 999999999 is taken, and
    // 1000000000 gives 0 instead of being cut down to the limit.
    long long hi;
  } cases[] = {{"12345", 12345}, {"0", 0}, {"-5", 0}, {"12x", 0}, {"", 0}, {" 12345\n", 12345},
               {"\t7 \r\n", 7}, {"1 2", 0}, {"+5", 0}, {"999999999", 999999999}, {"1000000000", 0},
               {"99999999999999999999999", 0}, {"   ", 0}};
  for (auto& c : cases) {
    AppWorld w;
    w.store.set("zenthrak-hi", c.stored);
    ASSERT_TRUE(w.app.startup(1200, 1));
    EXPECT_EQ(w.app.game().hiScore, c.hi) << c.stored;
  }
}

TEST(HiScoreStore, AValueThatCannotBeReadIsNeverOverwritten) {
  AppWorld w;
  // mkfifo does not make parent folders, so the store's folder has to exist first. A named pipe
  // gives the key an entry that is there but cannot be read as a value, unlike a key that is
  // absent.
  std::filesystem::create_directories(w.store.dir());
  ASSERT_EQ(::mkfifo((w.store.dir() / "zenthrak-hi").c_str(), 0600), 0);
  ASSERT_TRUE(w.app.startup(1200, 1));
  Game& g = w.app.game();
  EXPECT_EQ(g.hiScore, 0);
  newGame(g);
  g.S.score = 300;
  g.S.lives = 0;
  loseLife(g);
  EXPECT_EQ(g.hiScore, 300);  // shown for this run
  // The flush comes before the check so that a write still waiting would have replaced the pipe by
  // then.
  ASSERT_TRUE(w.store.flush());
  EXPECT_TRUE(std::filesystem::is_fifo(w.store.dir() / "zenthrak-hi"));
}

TEST(HiScoreStore, AnOutOfRangeValueCountsAsAbsentAndGivesWay) {
  AppWorld w;
  // This is 2 to the power 64, one more than an unsigned 64-bit integer holds. The text itself can
  // be read, so unlike the pipe above it may be overwritten by the new score.
  ASSERT_TRUE(w.store.set("zenthrak-hi", "18446744073709551616"));
  ASSERT_TRUE(w.app.startup(1200, 1));
  Game& g = w.app.game();
  EXPECT_EQ(g.hiScore, 0);
  newGame(g);
  g.S.score = 300;
  g.S.lives = 0;
  loseLife(g);
  ASSERT_TRUE(w.store.flush());
  // A second Store on the same folder shows what reached the disk, not what the first one might
  // hold in memory.
  EXPECT_EQ(Store(w.store.dir()).get("zenthrak-hi").value_or(""), "300");
}

TEST(Startup, EndsInTheTitleWithLayersSizedAndLoadingGone) {
  AppWorld w;
  EXPECT_TRUE(w.app.loading());
  ASSERT_TRUE(w.app.startup(900, 2));
  EXPECT_FALSE(w.app.loading());
  EXPECT_EQ(w.app.game().S.mode, Mode::title);
  EXPECT_TRUE(w.app.cursorShown());
  // 900 wide at density 2 makes 1800 pixels, and the stage is 1200 units wide, so the scale is
  // 1800 / 1200 = 1.5.
  EXPECT_EQ(w.app.layers().game.width(), 1800);
  EXPECT_DOUBLE_EQ(w.app.game().scale, 1.5);
}

TEST(Startup, PointerWantedOnTitleGameOverAndPauseOnly) {
  AppWorld w;
  ASSERT_TRUE(w.app.startup(1200, 1));
  State& S = w.app.game().S;
  struct Case {
    Mode mode;
    bool paused, shown;
  } cases[] = {{Mode::title, false, true}, {Mode::over, false, true}, {Mode::ready, false, false},
               {Mode::play, false, false}, {Mode::clear, false, false}, {Mode::play, true, true}, {Mode::ready, true, true}};
  for (auto& c : cases) {
    // No frame runs between setting the state and asking, so the answer has to follow from the
    // mode and the pause flag as they stand.
    S.mode = c.mode;
    S.paused = c.paused;
    EXPECT_EQ(w.app.cursorShown(), c.shown) << c.mode << c.paused;
  }
}

TEST(Resize, LayersThatCannotBeAllocatedKeepThePreviousSizeAndReportOnce) {
  AppWorld w;
  ASSERT_TRUE(w.app.startup(1200, 1));
  testing::internal::CaptureStderr();
  w.app.onResize(16384, 2);  // 32768 pixels wide: past what a surface can hold
  // A second size that fails in the same way must not add a second report, although the width
  // differs.
  w.app.onResize(20000, 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(w.app.layers().game.width(), 1200);
  EXPECT_EQ(w.app.layers().fx.height(), 800);
  EXPECT_DOUBLE_EQ(w.app.game().scale, 1);
  size_t first = err.find("cannot allocate");
  ASSERT_NE(first, std::string::npos) << err;
  // The search starts one past the first match, so it finds only a second report.
  EXPECT_EQ(err.find("cannot allocate", first + 1), std::string::npos) << err;
  EXPECT_NE(w.app.errorText().find("cannot allocate"), std::string::npos);
  w.app.frame(16, [] {});  // the game goes on at the old size
  EXPECT_NE(w.app.layers().game.cairo(), nullptr);
  // An earlier failure does not stick: a size that fits is taken, and the scale becomes 900 / 1200
  // = 0.75.
  w.app.onResize(900, 1);
  EXPECT_EQ(w.app.layers().game.width(), 900);
  EXPECT_DOUBLE_EQ(w.app.game().scale, 0.75);
}

TEST(FrameLoop, ProfileRecordsEveryFrame) {
  AppWorld w;
  ASSERT_TRUE(w.app.startup(1200, 1));
  std::vector<FrameProfile> prof;
  w.app.prof = &prof;
  int flushes = 0;
  for (int i = 1; i <= 5; ++i) w.app.frame(i * 16.0, [&] { ++flushes; });
  EXPECT_EQ(prof.size(), 5u);
  EXPECT_EQ(flushes, 5);
  for (auto& p : prof) EXPECT_GE(p.render, 0);
}

TEST(AutomationHook, MembersInOrderAndReadable) {
  AppWorld w;
  ASSERT_TRUE(w.app.startup(1200, 1));
  std::vector<std::string> names;
  for (auto& m : w.app.hook()) names.push_back(m.name);
  // Members arrive with the parts of the game that own them; those present keep the fixed order.
  const std::vector<std::string> order = {"S", "LEVELS", "levelFor", "newGame", "loadRound", "startRound",
                                          "applyCapsule", "dropCapsule", "title", "view", "planet", "Sound",
                                          "setScore", "setLives", "setRound", "board"};
  // The position only moves forward. A member that belongs before its predecessor, or is not in
  // the list, runs it off the end and fails; listed names that the hook lacks are stepped over.
  size_t at = 0;
  for (auto& n : names) {
    while (at < order.size() && order[at] != n) ++at;
    EXPECT_LT(at, order.size()) << n << " is out of order or unknown";
  }
  EXPECT_EQ(w.app.hookMember("view")->call({}), "hud");
  EXPECT_EQ(w.app.hookMember("S")->call({})["mode"], "title");
  EXPECT_EQ(w.app.hookMember("nope"), nullptr);
}

TEST(AutomationHook, SetsScoreLivesAndRoundAndReadsTheBoard) {
  AppWorld w;
  ASSERT_TRUE(w.app.startup(1200, 1));
  auto call = [&](const std::string& name, std::vector<std::string> args = {}) { return w.app.hookMember(name)->call(args); };
  // This is 2 to the power 53 plus 1, which a double cannot hold: a score passed through one would
  // come back ending in 992.
  call("setScore", {"9007199254740993"});
  call("setLives", {"0"});
  call("setRound", {"11"});
  EXPECT_EQ(call("S")["score"], 9007199254740993LL);
  EXPECT_EQ(call("S")["lives"], 0);
  EXPECT_EQ(call("S")["round"], 11);
  // A bad value is named in the error, whatever the number parser's own message says.
  struct Bad {
    const char* member;
    std::vector<std::string> args;
    const char* message;
  } bads[] = {{"setScore", {}, "missing score"},
              {"setScore", {"12x"}, "bad score: 12x"},
              {"setScore", {"lots"}, "bad score: lots"},
              {"setScore", {"99999999999999999999"}, "bad score: 99999999999999999999"},
              {"setLives", {"abc"}, "bad lives: abc"},
              {"dropCapsule", {"nan", "1"}, "bad x: nan"}};
  for (const Bad& b : bads) {
    try {
      call(b.member, b.args);
      // Reached only if the call returns. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << b.member << " took a bad argument";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
  EXPECT_EQ(call("board")["state"], "closed");
}

}  // namespace
}  // namespace zk
