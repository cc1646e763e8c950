// The frame loop: dt clamp, pause, focus loss, the error box, the automation hook.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/app.h"
#include "game/flow.h"
#include "support.h"

namespace zk {
namespace {

// The fixture runs an App on a virtual clock, and tests feed it frame times in milliseconds,
// change the game through keys, the hook or the state itself, and look at the result. frameAt
// keeps a fixed order: clock, due timers, then the frame. Members are declared in the order they
// depend on each other, as the App uses the world's services and g and S refer into the App.
// Errors are provoked by callbacks that throw, then followed to stderr and the error box.
struct Loop : testing::Test {
  test::World w;
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  Game& g = app.game();
  State& S = g.S;
  double now = 0;
  void SetUp() override {
    // Set before startup, so that numbers drawn there are fixed too.
    w.random.setSource([] { return 0.5; });
    ASSERT_TRUE(app.startup(120, 1));
  }
  void frameAt(double t) {
    now = t;
    // The clock never runs backwards, even when the frame time does: after a frame at 1216, one at
    // 1166 leaves the clock at 1216.
    w.clock.ms = std::max(w.clock.ms, t);
    w.timers.run();
    app.frame(t);
  }
};

TEST_F(Loop, FrameTimeIsClampedToZeroAndThirtyThreeMs) {
  struct Case {
    double gapMs, advanced;
  } cases[] = {{16, 0.016}, {200, 0.033}, {-50, 0}, {33, 0.033}};
  double t = 1000;
  // This frame only sets the time that the first gap is measured from.
  frameAt(t);
  for (auto c : cases) {
    const double before = S.time;
    // The frames fall at 1016, 1216, 1166 and 1199. The last one advances by its full 33 ms only
    // because the backward frame, though it advanced nothing, became the new base; measured from
    // 1216 it would give 0.
    t += c.gapMs;
    frameAt(t);
    EXPECT_NEAR(S.time - before, c.advanced, 1e-12) << c.gapMs;
  }
}

TEST_F(Loop, PauseFreezesTheSimulationButNotTheAlwaysActors) {
  double always = 0, play = 0;
  g.actors.advanceAlways = [&](double dt) { always += dt; };
  g.actors.advancePlay = [&](double dt) { play += dt; };
  app.onKey(" ", true, false);  // new game
  app.onKey(" ", false, false);
  app.onKey("p", true, false);
  ASSERT_TRUE(S.paused);
  const double time = S.time, runT = S.runT;
  for (int i = 1; i <= 30; ++i) frameAt(i * 16.0);
  EXPECT_EQ(S.time, time);
  EXPECT_EQ(S.runT, runT);
  EXPECT_EQ(play, 0);
  // The 29 gaps between these frames make 0.464 s, so the bound holds whatever the first frame
  // adds.
  EXPECT_GT(always, 0.4);
  // The release comes first, so that the next press is a new one and not a key still held from the
  // pause.
  app.onKey("p", false, false);
  app.onKey("p", true, false);
  frameAt(30 * 16.0 + 16);
  EXPECT_GT(S.time, time);
  EXPECT_GT(play, 0);
}

// Paused frames copy the standing chips, capsules and paddle from a raster of their own: the very
// pixels that drawing them gives, in both views and after a capsule drops during the pause; and from one
// paused frame to the next only the banner's rows change.
TEST_F(Loop, PausedFramesShowTheStandingActorsAsDrawn) {
  auto call = [&](const std::string& name, std::vector<std::string> args = {}) { return app.hookMember(name)->call(args); };
  call("newGame");
  // With the ball still waiting on the paddle, this capsule also starts play, so there are several
  // balls in flight when the pause comes.
  call("applyCapsule", {"M"});
  call("dropCapsule", {"600", "300", "0"});
  double t = 0;
  for (int i = 0; i < 20; ++i) frameAt(t += 16);
  app.onKey("p", true, false);
  app.onKey("p", false, false);
  ASSERT_TRUE(S.paused);
  Surface& fx = app.layers().fx;
  auto bytes = [&fx] { return std::vector<uint8_t>(fx.data(), fx.data() + size_t(fx.stride()) * size_t(fx.height())); };
  // The hud comes round a second time, after arcade, so a raster left over from another view would
  // show.
  for (View view : {View::hud, View::arcade, View::hud}) {
    SCOPED_TRACE(name(view));
    call("view", {std::string(name(view))});
    S.shake = 0;
    for (int i = 0; i < 40; ++i) frameAt(t += 16);  // the banner's entrance is over
    if (view == View::arcade) {
      call("dropCapsule", {"300", "200", "1"});  // a capsule a timer drops while paused
      frameAt(t += 16);
    }
    frameAt(t);  // no time passes from here: each frame draws the same scene
    frameAt(t);
    const std::vector<uint8_t> copied = bytes();
    // Damage gathered so far is dropped, so what is read below comes from the next frame alone.
    fx.forgetDamage();
    frameAt(t);
    const RowSpans& d = fx.damage();
    ASSERT_FALSE(d.all);
    long changed = 0;
    // x1 and y1 are exclusive. A row whose span is empty or reversed counts as 0 instead of being
    // subtracted from the sum.
    for (int y = d.y0; y < d.y1; ++y) changed += std::max(0, d.rows[size_t(y)].x1 - d.rows[size_t(y)].x0);
    EXPECT_LT(changed, long(fx.width()) * fx.height() / 4) << "only the banner is drawn anew";
    app.layers().fxPaintedElsewhere = true;  // drawn straight onto a layer cleared whole
    frameAt(t);
    EXPECT_TRUE(bytes() == copied) << "the copied actors differ from the drawn ones";
  }
}

// The options overlay holds the title screen still, and the settings stored last time are in effect
// from the start.
TEST_F(Loop, TheOptionsHoldTheTitleStillAndStoredSettingsApplyAtStart) {
  frameAt(1000);
  app.onKey("o", true, false);
  ASSERT_TRUE(g.options.open);
  const double before = S.time;
  frameAt(1016);
  frameAt(1032);
  EXPECT_EQ(S.time, before);
  app.onKey("Escape", true, false);
  frameAt(1048);
  EXPECT_GT(S.time, before);

  w.store.set("zenthrak-reduce-motion", "1");
  w.store.set("zenthrak-keys", R"({"left":"j","right":"l","action":"k","pause":"q"})");
  // Settings are read at startup, and the fixture's App started before these were stored, so a
  // second App on the same store is needed.
  App again{Services{w.timers, w.store, w.random, w.clock.fn()}};
  ASSERT_TRUE(again.startup(120, 1));
  EXPECT_TRUE(again.game().settings.reduceMotion);
  EXPECT_EQ(again.game().settings.key(Control::pause), "q");
}

// A paused stage stands still, even while a blast chain goes on setting the shake.
TEST(PausedStage, DoesNotShake) {
  test::World w;
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  ASSERT_TRUE(app.startup(1200, 1));  // whole pixels are stage units: every shake shows
  app.onKey(" ", true, false);
  app.onKey(" ", false, false);
  auto shaken = [&](int frames) {
    double most = 0;
    for (int i = 0; i < frames; ++i) {
      app.game().S.shake = 10;  // as a blast chain's strikes set it
      w.clock.ms += 16;
      app.frame(w.clock.ms);
      // The largest offset on either axis over all the frames is kept, because a single frame's
      // random offset may be close to zero.
      most = std::max({most, std::abs(app.layers().shakeX), std::abs(app.layers().shakeY)});
    }
    return most;
  };
  EXPECT_GT(shaken(10), 0);
  app.onKey("p", true, false);
  ASSERT_TRUE(app.game().S.paused);
  EXPECT_EQ(shaken(10), 0);
}

TEST_F(Loop, FocusLossPausesOnlyARoundInProgress) {
  struct Case {
    Mode mode;
    bool paused;
  } cases[] = {{Mode::title, false}, {Mode::ready, true}, {Mode::play, true}, {Mode::clear, false}, {Mode::over, false}};
  for (auto c : cases) {
    // Without this reset, the pause set by the ready case would carry over and spoil the clear and
    // over cases.
    S.paused = false;
    S.mode = c.mode;
    app.onBlur();
    EXPECT_EQ(S.paused, c.paused) << c.mode;
  }
  S.mode = Mode::play;
  app.onBlur();
  app.onBlur();
  EXPECT_TRUE(S.paused) << "a second focus loss does not resume";
}

TEST_F(Loop, ReadyBallWaitsThroughAFocusLoss) {
  newGame(g);
  app.onBlur();
  EXPECT_EQ(g.banner.head, "PAUSED");
  // 400 frames of 16 ms are 6.4 s, twice the 3.2 s that later prove enough for the launch, so a
  // countdown running on through the pause would have fired here.
  for (int i = 1; i <= 400; ++i) frameAt(i * 16.0);
  EXPECT_TRUE(S.paused);
  EXPECT_EQ(S.mode, Mode::ready);
  ASSERT_EQ(S.balls.size(), 1u);
  EXPECT_TRUE(S.balls[0].stuck);
  EXPECT_EQ(S.lives, 3);
  app.onKey("p", true, false);  // back: the auto-launch counts on from where it stopped
  for (int i = 401; i <= 600; ++i) frameAt(i * 16.0);
  EXPECT_EQ(S.mode, Mode::play);
}

TEST_F(Loop, ARepeatingErrorIsReportedOnce) {
  int kind = 0;
  // The callback reads kind on each frame, so the test can switch the error, or stop it, between
  // frames.
  g.actors.advanceAlways = [&](double) {
    if (kind == 1) throw std::runtime_error("boom");
    if (kind == 2) throw std::logic_error("other");
  };
  int flushes = 0;
  testing::internal::CaptureStderr();
  kind = 1;
  for (int i = 1; i <= 5; ++i) app.frame(i * 16.0, [&] { ++flushes; });
  std::string once = testing::internal::GetCapturedStderr();
  EXPECT_EQ(once, "[zenthrak] frame error: std::runtime_error: boom\n");
  EXPECT_EQ(flushes, 5) << "the runtime is flushed also after an error";
  EXPECT_EQ(app.errorText(), "Something went wrong \u2014 please report this:\nstd::runtime_error: boom");

  testing::internal::CaptureStderr();
  kind = 2;
  app.frame(100);
  // "boom" was reported before but is reported again here, since another error came in between.
  // Only a repeat of the latest error is silent, as the frame at 132 shows.
  kind = 1;
  app.frame(116);
  app.frame(132);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[zenthrak] frame error: std::logic_error: other\n[zenthrak] frame error: std::runtime_error: boom\n");
  kind = 0;
  const double t = S.time;
  app.frame(148);
  EXPECT_GT(S.time, t) << "the loop runs on";
}

TEST_F(Loop, ErrorBoxShowsTheHeadingAndAtMostFourLines) {
  g.actors.advanceAlways = [](double) { throw std::runtime_error("one\ntwo\nthree\nfour\nfive\nsix"); };
  testing::internal::CaptureStderr();
  app.frame(16);
  testing::internal::GetCapturedStderr();
  // The type name shares the first line with "one", so the four lines end at "four"; "five" and
  // "six" are dropped.
  EXPECT_EQ(app.errorText(), "Something went wrong \u2014 please report this:\nstd::runtime_error: one\ntwo\nthree\nfour");
}

TEST_F(Loop, ErrorsOutsideTheFrameReachTheBox) {
  struct Throwing : HallOfFamePort {
    void show() override { throw std::runtime_error("board failed"); }
  };
  g.hallOfFame = std::make_unique<Throwing>();
  testing::internal::CaptureStderr();
  // The key handler catches what show() throws, so the call returns normally and the message goes
  // to the box.
  app.onKey("h", true, false);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(app.errorText(), "Something went wrong \u2014 please report this:\nstd::runtime_error: board failed");

  testing::internal::CaptureStderr();
  // A delay of 0 is due at the clock's present time, so run() fires it at once. Its stderr line
  // begins with "Uncaught" instead of the frame error prefix, and its text replaces the board's in
  // the box.
  w.timers.setTimeout([] { throw std::out_of_range("late"); }, 0);
  w.timers.run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Uncaught std::out_of_range: late\n");
  EXPECT_EQ(app.errorText(), "Something went wrong \u2014 please report this:\nstd::out_of_range: late");
}

TEST_F(Loop, HookMembersInTheirFixedOrder) {
  std::vector<std::string> names;
  for (auto& m : app.hook()) names.push_back(m.name);
  // The comparison is exact, so adding, removing or moving a hook member needs the same change
  // here.
  EXPECT_EQ(names, (std::vector<std::string>{"S", "LEVELS", "levelFor", "newGame", "loadRound", "startRound",
                                              "applyCapsule", "dropCapsule", "title", "view", "planet", "Sound",
                                              "setScore", "setLives", "setRound", "board"}));
}

TEST_F(Loop, HookDrivesTheGame) {
  auto call = [&](const std::string& name, std::vector<std::string> args = {}) { return app.hookMember(name)->call(args); };
  EXPECT_EQ(call("LEVELS").size(), 8u);
  EXPECT_EQ(call("LEVELS")[0]["name"], "RAINBOW ROAD");
  // The list holds indices 0 to 7, so 8 is the first past its end; it still gives a level, with
  // the same seed on every run.
  EXPECT_EQ(call("levelFor", {"8"})["seed"], 0x11c43e80u);
  call("newGame");
  EXPECT_EQ(call("S")["mode"], "ready");
  call("applyCapsule", {"M"});
  EXPECT_EQ(call("S")["balls"].size(), 3u);
  EXPECT_EQ(call("S")["mode"], "play");
  call("dropCapsule", {"600", "300", "0"});
  EXPECT_EQ(call("S")["caps"].size(), 1u);
  call("loadRound", {"8"});
  EXPECT_EQ(call("S")["round"], 0) << "loadRound only loads bricks";
  call("startRound");
  // The round goes from 0 to 1, not to 9, so the index given to loadRound left no trace in the
  // count.
  EXPECT_EQ(call("S")["round"], 1);
  EXPECT_TRUE(call("title").is_null());
  EXPECT_TRUE(call("planet").is_null());
  EXPECT_THROW(call("applyCapsule", {"X"}), std::invalid_argument);
}

TEST_F(Loop, DumpNamesEveryField) {
  newGame(g);
  auto s = app.hookMember("S")->call({});
  // Only presence is checked: a field added to the dump passes without being listed here.
  for (const char* f : {"mode", "score", "lives", "round", "nextLifeAt", "bricks", "grid", "balls", "caps", "bolts",
                        "parts", "popups", "paddle", "fx", "sink", "pending", "shake", "flash", "time", "modeT",
                        "laserCd", "hits", "returns", "paused", "runT", "log", "hist", "histT"})
    EXPECT_TRUE(s.contains(f)) << f;
  EXPECT_EQ(s["grid"]["1,0"], 0);
  EXPECT_EQ(s["fx"].size(), 9u);
  EXPECT_TRUE(s["fx"].contains("catch"));
  EXPECT_EQ(s["hist"].size(), 48u);
  // Rounds count from 0 in the state but from 1 in the text, so round 0 is logged as 01.
  EXPECT_EQ(s["log"][0]["text"], "ROUND 01 \u00b7 RAINBOW ROAD");
}

}  // namespace
}  // namespace zk
