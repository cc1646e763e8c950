// The player's settings in the store, the options overlay's input, and what reduced flashing and
// reduced motion do to a busy game.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "game/dump.h"
#include "game/input.h"
#include "sim.h"

namespace zk {
namespace {

using Options = test::Sim;

// A tap: the release follows at once. Tests that need a key to stay down call keyDown and keyUp
// themselves.
void press(Game& g, const std::string& key) {
  keyDown(g, key, false);
  keyUp(g, key);
}

// Opens the overlay on the title screen and selects row r.
void openAt(Game& g, OptionRow r) {
  // Callers close the overlay before they come here again, since O also closes an open one.
  toTitle(g);
  press(g, "o");
  // A fatal assertion leaves only this helper, not the calling test. It also keeps the loop below
  // from waiting on a row that a closed overlay might never change.
  ASSERT_TRUE(g.options.open);
  while (OptionRow(g.options.row) != r) press(g, "ArrowDown");
}

// ---- the store

TEST(Settings, ComeBackFromTheStoreAtTheNextStart) {
  test::World w;
  Settings s;
  // Most values differ from their defaults, so a field that was not stored shows up in the
  // comparison. Music at 0 also checks that silence is kept as a value and not taken for a missing
  // one.
  s.master = 70, s.music = 0, s.effects = 40;
  s.reduceFlashing = s.reduceMotion = true;
  s.keys = {"j", "l", "Tab", "q"};
  applySettings(w.game, s);
  // The second store opens the same folder, so the values must have reached it before that store
  // reads.
  ASSERT_TRUE(w.store.flush());
  Store again(w.store.dir());
  EXPECT_EQ(readSettings(again), s);
  EXPECT_EQ(again.get("zenthrak-volume-master"), "70");
  EXPECT_EQ(again.get("zenthrak-reduce-motion"), "1");
}

// Volumes go in steps of ten: 55 becomes 60, and white space around 30 does no harm, but -10, 1e2
// and an empty text give the default 100. A switch is on for "1", while "yes" and "2" leave it
// off. The key map stands or falls as a whole: a missing control, one letter used twice in
// different case, the view key V or a number brings back all four default keys.
TEST(Settings, NonsenseInTheStoreCountsAsTheDefault) {
  struct Case {
    const char* key;
    const char* stored;
    std::function<bool(const Settings&)> holds;
  } cases[] = {
      {"zenthrak-volume-master", "55", [](auto& s) { return s.master == 60; }},  // onto the nearest step
      {"zenthrak-volume-master", " 30\n", [](auto& s) { return s.master == 30; }},
      {"zenthrak-volume-master", "101", [](auto& s) { return s.master == 100; }},
      {"zenthrak-volume-music", "-10", [](auto& s) { return s.music == 100; }},
      {"zenthrak-volume-music", "1e2", [](auto& s) { return s.music == 100; }},
      {"zenthrak-volume-effects", "", [](auto& s) { return s.effects == 100; }},
      {"zenthrak-volume-effects", "0", [](auto& s) { return s.effects == 0; }},
      {"zenthrak-reduce-flashing", "yes", [](auto& s) { return !s.reduceFlashing; }},
      {"zenthrak-reduce-flashing", "1", [](auto& s) { return s.reduceFlashing; }},
      {"zenthrak-reduce-motion", "2", [](auto& s) { return !s.reduceMotion; }},
      {"zenthrak-keys", "not json", [](auto& s) { return s.keys == Settings{}.keys; }},
      {"zenthrak-keys", R"({"left":"j","right":"l","action":"k"})", [](auto& s) { return s.keys == Settings{}.keys; }},
      {"zenthrak-keys", R"({"left":"j","right":"J","action":"k","pause":"q"})", [](auto& s) { return s.keys == Settings{}.keys; }},
      {"zenthrak-keys", R"({"left":"v","right":"l","action":"k","pause":"q"})", [](auto& s) { return s.keys == Settings{}.keys; }},
      {"zenthrak-keys", R"({"left":1,"right":"l","action":"k","pause":"q"})", [](auto& s) { return s.keys == Settings{}.keys; }},
      {"zenthrak-keys", R"({"left":"J","right":"l","action":"k","pause":"q"})",
       [](auto& s) { return s.keys == std::array<std::string, CONTROLS>{"j", "l", "k", "q"}; }},
  };
  for (auto& c : cases) {
    // A new world for each case, so that no value from an earlier case is still in the store.
    test::World w;
    ASSERT_TRUE(w.store.set(c.key, c.stored));
    EXPECT_TRUE(c.holds(readSettings(w.store))) << c.key << " = " << c.stored;
  }
}

TEST(Settings, AValueTheStoreCannotReadIsNotWrittenOverForAnothersChange) {
  test::World w;
  // A folder where the master volume's file belongs: a read that fails, not a missing value.
  std::filesystem::create_directories(w.store.dir() / "zenthrak-volume-master");
  // The test rests on this status: a failed read must stay distinct from a missing value, because
  // only the failed one hides something worth keeping.
  ASSERT_EQ(w.store.read("zenthrak-volume-master").status, Store::Read::failed);
  applySettings(w.game, readSettings(w.store), false);
  EXPECT_EQ(w.game.settings.master, 100);
  Settings s = w.game.settings;
  // Master still holds the 100 that stood in for the unreadable value. Saving every field would
  // therefore put that 100 over the player's own value; only music may be written.
  s.music = 50;
  applySettings(w.game, s);
  ASSERT_TRUE(w.store.flush());
  EXPECT_TRUE(std::filesystem::is_directory(w.store.dir() / "zenthrak-volume-master"));
  EXPECT_EQ(w.store.get("zenthrak-volume-music"), "50");
}

// ---- the overlay

TEST_F(Options, OpensOnTheTitleAndWhilePausedOnly) {
  toTitle(g);
  g.hallOfFame->show();
  press(g, "o");
  EXPECT_FALSE(g.options.open) << "not over the Hall of Fame";
  g.hallOfFame->close();
  press(g, "F1");
  EXPECT_TRUE(g.options.open);
  press(g, "Escape");
  EXPECT_FALSE(g.options.open);

  newGame(g);
  press(g, "o");
  EXPECT_FALSE(g.options.open) << "not during play";
  press(g, "p");
  // The capital letter opens the overlay too, so Shift or Caps Lock makes no difference.
  press(g, "O");
  EXPECT_TRUE(g.options.open);
  press(g, "o");
  EXPECT_FALSE(g.options.open);
  EXPECT_TRUE(S.paused) << "back on the pause screen";
}

TEST_F(Options, TakesTheKeyboardWhileOpen) {
  toTitle(g);
  press(g, "o");
  // The keys go down without a release, so that one which slipped through would still be in the
  // held keys below. Outside the overlay they start a game, change the view, open the Hall of Fame
  // or pause.
  for (const char* k : {" ", "Enter", "v", "h", "p"}) keyDown(g, k, false);
  EXPECT_EQ(S.mode, Mode::title);
  EXPECT_EQ(g.view, View::hud);
  EXPECT_FALSE(g.hallOfFame->isOpen());
  EXPECT_TRUE(g.keys.empty()) << "nothing reaches the held keys";
  for (const char* k : {" ", "Enter", "v", "h", "p"}) keyUp(g, k);
  press(g, "m");  // M still starts the sound, then mutes
  press(g, "m");
  EXPECT_TRUE(g.sound.muted());
}

TEST_F(Options, ArrowsChangeTheSelectedRowAndEveryChangeIsKept) {
  openAt(g, OptionRow::effects);
  press(g, "ArrowLeft");
  press(g, "ArrowLeft");
  EXPECT_EQ(g.settings.effects, 80);
  // From 80, two presses reach 100 and the other three must change nothing.
  for (int i = 0; i < 5; ++i) press(g, "ArrowRight");
  EXPECT_EQ(g.settings.effects, 100) << "no further than full";
  press(g, "ArrowDown");  // fullscreen
  press(g, "Enter");
  EXPECT_TRUE(g.display->fullscreen());
  press(g, "ArrowDown");  // reduced flashing
  press(g, "ArrowRight");
  EXPECT_TRUE(g.settings.reduceFlashing);
  // Three rows up from reduced flashing, past fullscreen and effects, lies music.
  press(g, "ArrowUp");
  press(g, "ArrowUp");
  press(g, "ArrowUp");
  press(g, "ArrowLeft");
  EXPECT_EQ(g.settings.music, 90);
  ASSERT_TRUE(g.store.flush());
  EXPECT_EQ(readSettings(g.store), g.settings);

  press(g, "Escape");
  openAt(g, OptionRow::defaults);
  press(g, " ");
  EXPECT_EQ(g.settings, Settings{});
  EXPECT_TRUE(g.display->fullscreen()) << "the window is not a stored setting";
  EXPECT_EQ(readSettings(g.store), Settings{});
}

TEST_F(Options, AReboundKeyDrivesThePaddleAndTheOldOneNoLongerDoes) {
  openAt(g, OptionRow::left);
  press(g, "Enter");
  EXPECT_EQ(g.options.rebinding, Control::left);
  press(g, "J");  // kept in lower case
  EXPECT_FALSE(g.options.rebinding);
  EXPECT_EQ(g.settings.key(Control::left), "j");
  press(g, "Escape");
  newGame(g);

  // Returns how far the paddle went while the key was held, negative to the left. The release at
  // the end lets the next call start with no key down.
  auto moved = [&](const char* key) {
    const double x = S.paddle.x;
    keyDown(g, key, false);
    frames(0.1);
    keyUp(g, key);
    return S.paddle.x - x;
  };
  EXPECT_LT(moved("j"), -50);
  // Exactly 0 also means that the paddle has no drift left from the key released just before.
  EXPECT_EQ(moved("a"), 0);
  EXPECT_LT(moved("ArrowLeft"), -50) << "the arrows stay";
  EXPECT_GT(moved("d"), 50);
}

TEST_F(Options, ReboundActionAndPauseKeysAct) {
  Settings s;
  // The order is left, right, action, pause, the same as in the stored key map.
  s.keys = {"a", "d", "k", "q"};
  applySettings(g, s);
  toTitle(g);
  press(g, " ");
  EXPECT_EQ(S.mode, Mode::title) << "space is free now";
  press(g, "K");  // either case, as P is
  EXPECT_EQ(S.mode, Mode::ready);
  press(g, "p");
  EXPECT_FALSE(S.paused);
  press(g, "q");
  EXPECT_TRUE(S.paused);
  EXPECT_EQ(g.banner.sub, "PRESS Q TO RESUME");
  press(g, "Escape");
  EXPECT_FALSE(S.paused);

  // Moved while paused: the banner that shows names the new key once the overlay closes, without a
  // new entrance.
  press(g, "q");
  // Taken after the pause banner has appeared, so any later rise would be a second entrance.
  const int fired = g.banner.fired;
  press(g, "o");
  while (OptionRow(g.options.row) != OptionRow::pause) press(g, "ArrowDown");
  press(g, "Enter");
  press(g, "z");
  press(g, "Escape");
  EXPECT_EQ(g.banner.sub, "PRESS Z TO RESUME");
  EXPECT_EQ(g.banner.fired, fired);
  EXPECT_TRUE(S.paused);
}

TEST_F(Options, AKeyInUseIsRefusedWithAText) {
  struct Case {
    const char* key;
    const char* message;
  } cases[] = {
      {"d", "D IS ALREADY USED FOR RIGHT"},
      {"V", "V IS ALREADY USED FOR VIEW"},
      {"Enter", "ENTER IS ALREADY USED FOR ACTION"},
      {" ", "SPACE IS ALREADY USED FOR ACTION"},
      {"ArrowRight", "RIGHT ARROW IS ALREADY USED FOR RIGHT"},
      {"F1", "F1 IS ALREADY USED FOR OPTIONS"},
  };
  // D is the current key for right, but Enter and the right arrow are refused as well, although
  // the settings hold a space for action and D for right: the fixed keys of a control stay
  // reserved beside its chosen one.
  for (auto& c : cases) {
    openAt(g, OptionRow::left);
    press(g, "Enter");
    press(g, c.key);
    EXPECT_EQ(g.options.message, c.message);
    EXPECT_EQ(g.options.rebinding, Control::left) << "still waiting for a key";
    EXPECT_EQ(g.settings.key(Control::left), "a");
    // The first Escape only ends the wait for a key. It takes the second one below to close the
    // overlay, which the next round's openAt relies on.
    press(g, "Escape");
    EXPECT_FALSE(g.options.rebinding) << "Escape keeps the old key";
    EXPECT_TRUE(g.options.message.empty());
    EXPECT_TRUE(g.options.open);
    EXPECT_EQ(g.settings.key(Control::left), "a");
    press(g, "Escape");
  }
  openAt(g, OptionRow::left);
  press(g, "Enter");
  press(g, "a");
  EXPECT_TRUE(g.options.message.empty()) << "its own key again is no conflict";
  EXPECT_FALSE(g.options.rebinding);
}

TEST_F(Options, ThePointerWorksTheRows) {
  using L = OptionsLayout;
  openAt(g, OptionRow::master);
  const double mid = L::rowTop(int(OptionRow::music)) + L::ROW / 2;
  pointerMove(g, L::X + 100, mid);
  EXPECT_EQ(g.options.cursor, Cursor::hand);
  EXPECT_EQ(OptionRow(g.options.row), OptionRow::master) << "a resting pointer does not select";
  // The left end of the value field lowers the volume and the right end raises it: 100 to 90 here,
  // then back to 100, where the second press on the right has no effect.
  pointerDown(g, L::VALUE_X + 5, mid);
  EXPECT_EQ(OptionRow(g.options.row), OptionRow::music);
  EXPECT_EQ(g.settings.music, 90);
  pointerDown(g, L::VALUE_X + L::VALUE_W - 5, mid);
  pointerDown(g, L::VALUE_X + L::VALUE_W - 5, mid);
  EXPECT_EQ(g.settings.music, 100);
  // A switch row reacts to a press anywhere along it, not just on its value.
  pointerDown(g, L::X + 100, L::rowTop(int(OptionRow::motion)) + 5);
  EXPECT_TRUE(g.settings.reduceMotion);
  pointerDown(g, L::X + 100, L::rowTop(int(OptionRow::pause)) + 5);
  EXPECT_EQ(g.options.rebinding, Control::pause);
  pointerDown(g, L::X + 100, L::rowTop(int(OptionRow::pause)) + 5);
  EXPECT_FALSE(g.options.rebinding) << "a press is no key: it only cancels";
  pointerDown(g, 20, 20);
  EXPECT_FALSE(g.options.open) << "a press outside closes";
  EXPECT_EQ(S.mode, Mode::title) << "and starts nothing";
  EXPECT_EQ(g.view, View::hud);
}

TEST_F(Options, TheDumpCarriesTheOverlay) {
  openAt(g, OptionRow::right);
  press(g, "Enter");
  // H is refused, which leaves both the waiting control and a message in place for the dump to
  // show.
  press(g, "h");
  const nlohmann::json o = dumpState(g)["options"];
  EXPECT_EQ(o["open"], true);
  EXPECT_EQ(o["row"], "right");
  EXPECT_EQ(o["rebinding"], "right");
  EXPECT_EQ(o["message"], "H IS ALREADY USED FOR HALL OF FAME");
  EXPECT_EQ(o["master"], 100);
  EXPECT_EQ(o["fullscreen"], false);
  EXPECT_EQ(o["reduceFlashing"], false);
  EXPECT_EQ(o["keys"]["action"], " ");
}

// ---- flashing and motion

// A wall of blasting bricks set off at one corner: the blast runs through it for a second and more.
struct Blasts {
  int flashes = 0;           // frames on which the flash was struck anew
  int mostInASecond = 0;     // of those, the most within any one second
  double brightest = 0, mostShake = 0;
  int booms = 0;
};

// Plays 240 frames after the first blast and measures them. The settings go in before the new
// game. The sounds add up in the fixture, so a caller that compares booms must clear them between
// runs.
Blasts blastThroughAWall(test::Sim& t, const Settings& s) {
  applySettings(t.g, s, false);
  newGame(t.g);
  t.wall({"xxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxxxx"});
  t.S.balls.clear();
  t.ball(600, 700, 0, 0).stuck = true;  // keeps the round in play
  t.g.sound.tap = [&](const char* name, double) { t.sounds.emplace_back(name); };
  damage(t.g, t.S.bricks[0], true);
  Blasts b;
  std::vector<double> struck;
  double last = t.S.flash;
  for (int i = 0; i < 240; ++i) {
    t.frame();
    // The flash fades between strikes, so a level above the last frame's means a new one. Several
    // strikes within one frame count once.
    if (t.S.flash > last) struck.push_back(t.S.time);
    last = t.S.flash;
    b.brightest = std::max(b.brightest, t.S.flash);
    b.mostShake = std::max(b.mostShake, dumpState(t.g)["S"]["shake"].get<double>());
  }
  b.flashes = int(struck.size());
  // Opens a one-second window at each strike and counts those inside, its end left out. Strikes at
  // 0, 0.4, 0.9 and 1.0 give 3 for the first window, since 1.0 falls outside, and 3 for the
  // second.
  for (size_t i = 0; i < struck.size(); ++i) {
    int n = 0;
    for (size_t j = i; j < struck.size() && struck[j] < struck[i] + 1; ++j) ++n;
    b.mostInASecond = std::max(b.mostInASecond, n);
  }
  b.booms = int(std::count(t.sounds.begin(), t.sounds.end(), "boom"));
  return b;
}

TEST_F(Options, ReducedFlashingIsAThirdAsBrightAndAtMostThreeTimesASecond) {
  Settings s;
  const Blasts lively = blastThroughAWall(*this, s);
  // These checks on the default settings come first: with a quiet wall the limits below would hold
  // without proving anything.
  ASSERT_GT(lively.booms, 30) << "a busy wall";
  ASSERT_GT(lively.mostInASecond, 3) << "the wall flashes faster than the limit by default";
  EXPECT_DOUBLE_EQ(lively.brightest, FLASH);

  sounds.clear();
  s.reduceFlashing = true;
  const Blasts gentle = blastThroughAWall(*this, s);
  EXPECT_EQ(gentle.booms, lively.booms) << "the same blasts, only gentler";
  EXPECT_LE(gentle.brightest, FLASH / 3 + 1e-12);
  // More than one flash must remain, or switching flashes off altogether would pass the limit too.
  EXPECT_GT(gentle.flashes, 1);
  EXPECT_LE(gentle.mostInASecond, 3);
}

TEST_F(Options, ReducedMotionNeverShakesTheStage) {
  Settings s;
  // Shows that the same wall does shake by default, so the 0 below comes from the setting.
  EXPECT_GT(blastThroughAWall(*this, s).mostShake, 5);
  s.reduceMotion = true;
  EXPECT_EQ(blastThroughAWall(*this, s).mostShake, 0);
  // A lost ball shakes too.
  S.balls.clear();
  // Reduced motion is still in force from the last run. The shake is read before another frame
  // passes, so it cannot have faded to 0 in the meantime.
  loseLife(g);
  EXPECT_EQ(S.shake, 0);
}

}  // namespace
}  // namespace zk
