// Input: the player action, key bindings, the held-key set, the view tabs and the name field.
#include "game/input.h"
#include "sim.h"

namespace zk {
namespace {

// A board whose name field can take the keyboard, and which can be taking a name.
struct TestBoard : HallOfFamePort {
  bool entering = false, field = false;
  bool isEntering() const override { return entering; }
  bool typing() const override { return field; }
};

struct Input : test::Sim {
  // Does not own the board: the game holds it, and the pointer is taken before the move and stays
  // valid as long as the game keeps that board.
  TestBoard* board = nullptr;
  void SetUp() override {
    // The base fixture prepares the world first; the board is then swapped in before the title is
    // shown.
    test::Sim::SetUp();
    auto b = std::make_unique<TestBoard>();
    board = b.get();
    g.hallOfFame = std::move(b);
    toTitle(g);
  }
  // Leaves the key held, while tap lets it go again. The difference matters wherever a held key
  // blocks a second press.
  void press(const std::string& key, bool repeat = false) { keyDown(g, key, repeat); }
  void tap(const std::string& key) {
    keyDown(g, key, false);
    keyUp(g, key);
  }
};

TEST_F(Input, EveryActionStartsAGameFromTheTitle) {
  for (int how = 0; how < 3; ++how) {
    // The pass before has started a round, so each way of acting needs the title again.
    toTitle(g);
    if (how == 0) tap(" ");
    if (how == 1) tap("Enter");
    if (how == 2) pointerDown(g, 600, 400);
    EXPECT_EQ(S.mode, Mode::ready) << how;
    EXPECT_TRUE(g.sound.ready()) << "the first action starts the audio";
  }
}

TEST_F(Input, OpenBoardOnlyClosesOnTheTitle) {
  tap("h");
  EXPECT_TRUE(board->isOpen());
  // With the board open, the action is used up by closing it, so the same press does not start a
  // game as well.
  tap(" ");
  EXPECT_FALSE(board->isOpen());
  EXPECT_EQ(S.mode, Mode::title);
  press("h");
  press("h", true);  // a held H toggles with each repeat
  EXPECT_FALSE(board->isOpen());
  press("H", true);
  EXPECT_TRUE(board->isOpen());
}

TEST_F(Input, HOutsideTheTitleIsOnlyHeld) {
  tap(" ");
  press("h");
  EXPECT_FALSE(board->isOpen());
  // During a round H has no meaning of its own, but it still enters the set of held keys.
  EXPECT_EQ(g.keys.count("h"), 1u);
}

TEST_F(Input, HoldingSpaceFiresOnePair) {
  tap(" ");
  tap(" ");  // launch
  ASSERT_EQ(S.mode, Mode::play);
  S.effects.laser = 5;
  press(" ");
  // One press fires a pair of bolts, and the ten repeats of the held key add nothing.
  for (int i = 0; i < 10; ++i) press(" ", true);
  EXPECT_EQ(S.bolts.size(), 2u);
  keyUp(g, " ");
  // Ends the cooldown by hand, so the second pair depends on nothing but the key having been
  // released and pressed anew.
  S.laserCd = 0;
  press(" ");
  EXPECT_EQ(S.bolts.size(), 4u);
}

TEST_F(Input, LaunchComesBeforeTheLaser) {
  tap(" ");
  // The laser is active while the ball still waits on the paddle. One press does one thing: it
  // launches the ball, and no bolt is fired.
  S.effects.laser = 5;
  tap(" ");
  EXPECT_EQ(S.mode, Mode::play);
  EXPECT_TRUE(S.bolts.empty());
}

TEST_F(Input, KeysForTheNameFieldNeverReachTheGame) {
  tap(" ");
  // The field alone claims the keys here, with entering left false. They are taken before pause,
  // view, mute and launch, and before the held-key set, so all five stay untouched.
  board->field = true;
  for (const char* k : {"p", "v", "m", " ", "a", "Enter"}) press(k);
  EXPECT_FALSE(S.paused);
  EXPECT_EQ(g.view, View::hud);
  EXPECT_TRUE(S.balls[0].stuck);
  EXPECT_TRUE(g.keys.empty());
}

TEST_F(Input, MStartsTheAudioThenMutes) {
  tap("m");
  EXPECT_TRUE(g.sound.ready());
  EXPECT_FALSE(g.sound.muted());
  tap("M");
  EXPECT_TRUE(g.sound.muted());
}

TEST_F(Input, PauseKeysOnlyInRounds) {
  // On the title these keys do nothing. In a round each of them both pauses and resumes, so every
  // pass ends unpaused and ready for the next key.
  for (const char* k : {"p", "P", "Escape"}) {
    tap(k);
    EXPECT_FALSE(S.paused) << "title";
  }
  tap(" ");
  for (const char* k : {"p", "P", "Escape"}) {
    tap(k);
    EXPECT_TRUE(S.paused) << k;
    EXPECT_EQ(g.banner.head, "PAUSED");
    EXPECT_EQ(g.banner.sub, "PRESS P TO RESUME");
    EXPECT_EQ(g.banner.trigger, "enter");
    tap(k);
    EXPECT_FALSE(S.paused);
    EXPECT_EQ(g.banner.trigger, "exit");
  }
}

TEST_F(Input, WhilePausedOnlyViewAndSoundKeysAct) {
  tap(" ");
  tap("p");
  tap(" ");
  pointerDown(g, 600, 400);
  // Neither the key nor the pointer may launch the ball while the game is paused.
  EXPECT_TRUE(S.balls[0].stuck);
  tap("v");
  EXPECT_EQ(g.view, View::arcade);
  tap("m");
  EXPECT_TRUE(g.sound.muted());
}

TEST_F(Input, ViewTabs) {
  struct Case {
    double x, y;
    View view;  // after the press, from the HUD
    bool acted;
  } cases[] = {{540, 14, View::hud, false}, {602, 44, View::hud, false}, {612, 14, View::arcade, false},
               {696, 44, View::arcade, false}, {697, 30, View::hud, true}, {606, 30, View::hud, true}};
  for (auto c : cases) {
    test::World fresh;  // a sound module that has not started yet
    Game& g = fresh.game;
    toTitle(g);
    // A marker that no view writes, so any write to the store is visible.
    fresh.store.set("zenthrak-view", "none");
    pointerDown(g, c.x, c.y);
    EXPECT_EQ(g.view, c.view) << c.x;
    EXPECT_EQ(g.S.mode == Mode::ready, c.acted) << c.x;
    EXPECT_EQ(g.pointerX.has_value(), c.acted) << c.x;
    EXPECT_EQ(g.sound.ready(), c.acted) << c.x;
    EXPECT_EQ(fresh.store.get("zenthrak-view").value_or(""), c.view == View::arcade ? "arcade" : "none")
        << "pressing the shown view's tab writes nothing";
  }
}

TEST_F(Input, PressMovesThePaddleTargetAndActs) {
  tap(" ");
  pointerDown(g, 420, 500);
  EXPECT_EQ(g.pointerX, 420);
  EXPECT_FALSE(S.balls[0].stuck);
  // A move is followed at any height, even at the level of the tabs, and it does not act.
  pointerMove(g, 700, 10);
  EXPECT_EQ(g.pointerX, 700);
}

TEST_F(Input, HeldKeysFollowDownAndUp) {
  press("ArrowLeft");
  // The held keys form a set, so a repeat adds no second entry and one key-up is enough to clear
  // it.
  press("ArrowLeft", true);
  press("a");
  EXPECT_EQ(g.keys, (HeldKeys{"ArrowLeft", "a"}));
  keyUp(g, "ArrowLeft");
  EXPECT_EQ(g.keys, (HeldKeys{"a"}));
  board->field = true;
  keyUp(g, "a");  // key-ups pass the name-field test
  EXPECT_TRUE(g.keys.empty());
}

TEST_F(Input, LetterReleasedInTheOtherCaseIsReleased) {
  struct Case {
    const char *down, *up;
    bool held;
  } cases[] = {{"a", "A", false}, {"A", "a", false}, {"d", "D", false}, {"a", "a", false},
               {"a", "d", true},  {"a", "ArrowLeft", true}};
  for (auto c : cases) {
    g.keys.clear();
    press(c.down);
    keyUp(g, c.up);
    EXPECT_EQ(!g.keys.empty(), c.held) << c.down << " up as " << c.up;
  }
  // The paddle stops once "a" comes up as "A".
  g.keys.clear();
  S.paddle.x = 600;
  press("a");
  // One frame with the key held moves the paddle left. After the release its position must not
  // change at all, so the comparison is exact.
  frame();
  keyUp(g, "A");
  const double x = S.paddle.x;
  frame();
  EXPECT_LT(x, 600);
  EXPECT_EQ(S.paddle.x, x);
}

TEST_F(Input, AfterAGameOverThePressClosesTheListButNotTheNameEntry) {
  tap(" ");
  S.lives = 0;
  loseLife(g);
  // The game over has its own mode, where a press neither starts a game nor hurries the board
  // along.
  tap(" ");
  EXPECT_EQ(S.mode, Mode::over) << "actions do nothing before the board";
  // The 1600 ms hand-off opens the board.
  w.advanceMs(1600);
  ASSERT_TRUE(board->isOpen());
  board->entering = true;
  // While a name is being entered, a stray press must not throw the entry away. Once that is over,
  // the same press closes the list and leads back to the title.
  pointerDown(g, 100, 100);
  EXPECT_TRUE(board->isOpen());
  board->entering = false;
  pointerDown(g, 100, 100);
  EXPECT_FALSE(board->isOpen());
  EXPECT_EQ(S.mode, Mode::title);
}

}  // namespace
}  // namespace zk
