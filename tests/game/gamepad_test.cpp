// Game controllers: each control does what its keyboard key does, through the same held-key set.
#include "game/gamepad.h"

#include "game/input.h"
#include "sim.h"

namespace zk {
namespace {

using B = PadButton;

// These helpers build the raw events a controller sends, for pad 0 unless told otherwise. A stick
// event carries its position in x, so its button is just a filler.
PadEvent down(B b, int pad = 0) { return {PadEvent::Down, pad, b}; }
PadEvent up(B b, int pad = 0) { return {PadEvent::Up, pad, b}; }
PadEvent stick(double x, int pad = 0) { return {PadEvent::StickX, pad, B::Other, x}; }
PadEvent unplug(int pad) { return {PadEvent::Removed, pad}; }

// Counts the calls instead of acting on them, so a test can tell whether a button was sent to the
// board and as what.
struct TestBoard : HallOfFamePort {
  bool entering = false;
  int confirms = 0, backs = 0;
  bool isEntering() const override { return entering; }
  void confirm() override { ++confirms; }
  void back() override { ++backs; }
};

// One game driven by a pad, one by the keyboard; both must end in the same state.
struct Twin {
  // Two separate worlds, so nothing pressed on one side can reach the other. Both get a board and
  // start from the title, which gives the comparison equal ground.
  test::World pw, kw;
  PadMapper pads;
  Twin() {
    for (Game* g : {&pw.game, &kw.game}) {
      g->hallOfFame = std::make_unique<TestBoard>();
      toTitle(*g);
    }
  }
  void pad(const PadEvent& e) { padEvent(pw.game, pads, e); }
  void key(const std::string& k, bool isDown) { isDown ? keyDown(kw.game, k, false) : keyUp(kw.game, k); }
};

// A step: what the pad does and what the keyboard does for it.
struct Step {
  std::vector<PadEvent> pad;
  // The two lists may differ in length: a pad event that no key answers to is paired with an empty
  // key list.
  std::vector<std::pair<std::string, bool>> keys;  // key value, down
};

TEST(Gamepad, ControlsDoWhatTheirKeysDo) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"south starts a game, launches",
       {{{down(B::South), up(B::South)}, {{"Enter", true}, {"Enter", false}}},
        {{down(B::South), up(B::South)}, {{"Enter", true}, {"Enter", false}}}}},
      {"start pauses and resumes",
       {{{down(B::South), up(B::South)}, {{"Enter", true}, {"Enter", false}}},
        {{down(B::Start), up(B::Start)}, {{"Escape", true}, {"Escape", false}}},
        {{down(B::Start)}, {{"Escape", true}}}}},
      {"back switches the view, twice",
       {{{down(B::Back), up(B::Back)}, {{"v", true}, {"v", false}}},
        {{down(B::Back)}, {{"v", true}}}}},
      {"north starts the audio, then mutes",
       {{{down(B::North), up(B::North)}, {{"m", true}, {"m", false}}},
        {{down(B::North), up(B::North)}, {{"m", true}, {"m", false}}}}},
      {"d-pad and stick hold the arrows",
       {{{down(B::DpadLeft)}, {{"ArrowLeft", true}}},
        {{stick(0.9)}, {{"ArrowRight", true}}},
        {{up(B::DpadLeft)}, {{"ArrowLeft", false}}}}},
      {"buttons the game ignores hold nothing",
       {{{down(B::Guide), stick(0.2)}, {}}}},
  };
  for (auto& c : cases) {
    Twin t;
    for (auto& s : c.steps) {
      // The pad's events and then the keys of one step run before the two games are compared, so a
      // difference is caught at the step that causes it and not at the end of the case.
      for (auto& e : s.pad) t.pad(e);
      for (auto& [k, d] : s.keys) t.key(k, d);
      const Game& p = t.pw.game;
      const Game& k = t.kw.game;
      EXPECT_EQ(p.keys, k.keys) << c.what;
      EXPECT_EQ(p.S.mode, k.S.mode) << c.what;
      EXPECT_EQ(p.S.paused, k.S.paused) << c.what;
      EXPECT_EQ(p.view, k.view) << c.what;
      EXPECT_EQ(p.sound.ready(), k.sound.ready()) << c.what;
      EXPECT_EQ(p.sound.muted(), k.sound.muted()) << c.what;
      // The loop below indexes both lists with one counter, so unequal sizes have to stop the test
      // here.
      ASSERT_EQ(p.S.balls.size(), k.S.balls.size()) << c.what;
      for (size_t i = 0; i < p.S.balls.size(); ++i) EXPECT_EQ(p.S.balls[i].stuck, k.S.balls[i].stuck) << c.what;
    }
  }
}

TEST(Gamepad, AKeyHeldByTwoControlsGoesUpWithTheLast) {
  // One mapper keeps track of every control that holds a key, across pads. The first holder sends
  // KeyDown and the last one to let go sends KeyUp. Here the d-pad of pad 0, its stick and the
  // d-pad of pad 7 all hold ArrowLeft. Two of them let go in silence, and centring the stick
  // finally releases the key.
  PadMapper m;
  using O = PadOut;
  EXPECT_EQ(m.map(down(B::DpadLeft)), (std::vector<O>{{O::KeyDown, "ArrowLeft"}}));
  EXPECT_TRUE(m.map(stick(-1)).empty()) << "already held by the d-pad";
  EXPECT_TRUE(m.map(down(B::DpadLeft, 7)).empty()) << "already held by the first pad";
  EXPECT_TRUE(m.map(up(B::DpadLeft)).empty());
  EXPECT_TRUE(m.map(unplug(7)).empty()) << "the stick of pad 0 still holds it";
  EXPECT_EQ(m.map(stick(0)), (std::vector<O>{{O::KeyUp, "ArrowLeft"}}));
  EXPECT_TRUE(m.map(up(B::DpadLeft)).empty()) << "a release without a press";
}

TEST(Gamepad, UnpluggingLetsGoOfEverything) {
  PadMapper m;
  m.map(down(B::DpadRight, 3));
  m.map(down(B::South, 3));
  auto out = m.map(unplug(3));
  // The order in which an unplugged pad lets go of its keys is no part of the rule, so the result
  // is sorted before it is compared.
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.key < b.key; });
  EXPECT_EQ(out, (std::vector<PadOut>{{PadOut::KeyUp, "ArrowRight"}, {PadOut::KeyUp, "Enter"}}));
  // The first removal has already released everything, so a second one for the same pad yields no
  // further key-ups.
  EXPECT_TRUE(m.map(unplug(3)).empty());
}

// The pad presses the fixed keys of action and pause, so moving those controls to other keys leaves
// a controller player able to play.
TEST(Gamepad, SouthAndStartStillWorkAfterTheKeysAreRebound) {
  test::World w;
  Settings s;
  // None of these is Enter or Escape, the keys that South and Start send, so the presses below
  // work only if those two stay live beside the chosen bindings.
  s.keys = {"j", "l", "k", "q"};
  applySettings(w.game, s, false);
  PadMapper m;
  toTitle(w.game);
  padEvent(w.game, m, down(B::South));
  padEvent(w.game, m, up(B::South));
  EXPECT_EQ(w.game.S.mode, Mode::ready);
  padEvent(w.game, m, down(B::Start));
  EXPECT_TRUE(w.game.S.paused);
}

// West opens the options on the title screen, the d-pad works them, East leaves a rebinding and then
// the overlay.
TEST(Gamepad, WorksTheOptions) {
  test::World w;
  PadMapper m;
  toTitle(w.game);
  // A full press and release, so no key stays held and the next call counts as a new press.
  auto press = [&](B b) {
    padEvent(w.game, m, down(b));
    padEvent(w.game, m, up(b));
  };
  press(B::West);
  ASSERT_TRUE(w.game.options.open);
  // Moves down from the first row, one row per press, so the value of OptionRow::left is also the
  // number of presses needed.
  for (int i = 0; i < int(OptionRow::left); ++i) press(B::DpadDown);
  EXPECT_EQ(OptionRow(w.game.options.row), OptionRow::left);
  press(B::South);
  EXPECT_EQ(w.game.options.rebinding, Control::left);
  // East backs out one level at a time: the first press ends the wait for a key and leaves the
  // overlay open, and a later one closes the overlay.
  press(B::East);
  EXPECT_FALSE(w.game.options.rebinding);
  EXPECT_TRUE(w.game.options.open);
  press(B::DpadUp);
  press(B::DpadLeft);  // reduced motion on the row above
  EXPECT_TRUE(w.game.settings.reduceMotion);
  press(B::East);
  EXPECT_FALSE(w.game.options.open);
  EXPECT_EQ(w.game.S.mode, Mode::title) << "nothing reached the game";
}

TEST(Gamepad, StickHasADeadZoneAndDoesNotFlutter) {
  // x in order, and the arrow held after each.
  struct Case {
    double x;
    const char* held;
  } path[] = {{0.2, ""},           {0.49, ""},          {0.5, "ArrowRight"}, {0.35, "ArrowRight"},
              {0.31, "ArrowRight"}, {0.29, ""},          {0.45, ""},          {-0.6, "ArrowLeft"},
              {-0.3, "ArrowLeft"},  {0.8, "ArrowRight"}, {-0.1, ""},          {-1.0, "ArrowLeft"}};
  test::World w;
  PadMapper m;
  // An arrow goes down at 0.5 but stays down until the stick falls below 0.3. So 0.35 and 0.31
  // keep ArrowRight, 0.29 drops it, and 0.45 is not enough to press it again. Exactly -0.3 still
  // holds ArrowLeft, and the jump to 0.8 changes arrows in a single event.
  for (auto& c : path) {
    padEvent(w.game, m, stick(c.x));
    HeldKeys want;
    if (*c.held) want.insert(c.held);
    EXPECT_EQ(w.game.keys, want) << "x " << c.x;
  }
}

TEST(Gamepad, EastLeavesANameEntryAndClosesTheBoard) {
  test::World w;
  Game& g = w.game;
  auto owned = std::make_unique<TestBoard>();
  // The reference stays valid after the move, because the game then owns the same object and the
  // test never replaces it.
  TestBoard& board = *owned;
  g.hallOfFame = std::move(owned);
  toTitle(g);
  PadMapper m;

  padEvent(g, m, down(B::East));
  EXPECT_EQ(g.S.mode, Mode::title) << "east never starts a game";
  EXPECT_FALSE(g.sound.ready());

  board.show();
  board.entering = true;
  // During a name entry East calls back() and leaves the closing to the board, so the board is
  // still open afterwards.
  padEvent(g, m, down(B::East));
  EXPECT_TRUE(board.isOpen());
  EXPECT_EQ(board.backs, 1) << "east leaves the entry";
  // South and Start send the name: no key goes down, nothing pauses or starts.
  for (B b : {B::South, B::Start}) {
    padEvent(g, m, down(b));
    padEvent(g, m, up(b));
  }
  EXPECT_EQ(board.confirms, 2);
  EXPECT_FALSE(g.S.paused);
  EXPECT_EQ(g.S.mode, Mode::title);
  board.entering = false;
  // With the list showing, East closes the board itself. The count of back() calls stays at 1.
  padEvent(g, m, down(B::East));
  EXPECT_FALSE(board.isOpen());
  EXPECT_EQ(board.backs, 1);
  EXPECT_TRUE(g.keys.empty());
}

}  // namespace
}  // namespace zk
