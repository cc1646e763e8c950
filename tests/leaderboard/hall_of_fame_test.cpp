// The Hall of Fame controller against a real HTTP server on loopback: browsing, the qualifying rule and
// rank, the name entry and its submission, Escape, late answers, scrolling; and the game's side of it.
#include "leaderboard/hall_of_fame.h"

#include <gtest/gtest.h>

#include "game/flow.h"
#include "game/gamepad.h"
#include "game/input.h"
#include "platform/surface.h"
#include "support.h"
#include "test_server.h"

namespace zk {
namespace {

using test::Answer;
using test::ScoreServer;

// Twenty entries, the first 19 above 5,001 and the last at 5,000.
std::string twentyDownTo5000() {
  std::string s = test::scoresJson(19, 95000, 1000);  // 95,000 .. 77,000
  // Takes off the closing ]} so that a twentieth entry can follow; the text appended below puts
  // both back.
  s.erase(s.size() - 2);
  return s + R"(,{"rank":20,"name":"LAST","round":3,"platform":"web","score":5000}]})";
}

std::string twoAt9000() {
  // Two equal scores, so that a third 9,000 shows whether a tie ranks below all its equals (3) or
  // among them.
  return R"({"scores":[{"rank":1,"name":"A","round":2,"platform":"mac","score":9000},)"
         R"({"rank":2,"name":"B","round":2,"platform":"mac","score":9000}]})";
}

// Drives a board by keys, text, pointer and time, and reads it back through dump(). Two kinds of
// time are kept apart: settle waits for real answers from the server, while the board's own timers
// move only with w.advanceMs. After settle alone, the step that gives the name field its focus is
// therefore still to come.
struct BoardTest : testing::Test {
  test::World w;
  ScoreServer server;
  View view = View::hud;
  // make() uses w, view and server, and members are initialized in the order they are declared, so
  // the board has to stay below all three.
  std::unique_ptr<HallOfFame> board = make();
  int continued = 0;

  // An empty origin means the fixture's own server. A board made again shares the same store,
  // which is how the tests imitate a restart that keeps the saved name.
  std::unique_ptr<HallOfFame> make(const std::string& origin = "") {
    return createHallOfFame(w.timers, w.store, w.clock.fn(), view, origin.empty() ? server.origin() : origin);
  }
  void settle() { board->settle(10000); }
  // Reports a finished game and takes in the list, so the board has chosen between the entry and
  // the plain list on return. Tests that look at the time in between call board->gameOver
  // themselves.
  void gameOver(long long score, int round = 5) {
    board->gameOver(score, round, [this] { ++continued; });
    settle();
  }
  // Each call takes a new dump, so values read after an action are current.
  nlohmann::json d() const { return board->dump(); }
  // Counts since the server started, across boards made anew; each comparison adds 0 or 1.
  int posts() {
    int n = 0;
    for (auto& r : server.received()) n += r.method == "POST";
    return n;
  }
};

TEST_F(BoardTest, QualifyingRuleRankAndNotes) {
  struct Case {
    const char* what;
    std::string list;  // "" : the service is unreachable
    long long score;
    const char* state;
    const char* label;  // in entry
    const char* note;
    const char* message;  // the message row, or null for score rows
  } cases[] = {
      {"score 0 never qualifies", test::scoresJson(3), 0, "list", "", "", nullptr},
      {"19 entries: any score above 0", test::scoresJson(19, 90000, 10), 1, "entry",
       "NEW HIGH SCORE \u00b7 RANK #20 \u00b7 1", "", nullptr},
      {"20 entries, 5,000 ties the last", twentyDownTo5000(), 5000, "list", "",
       "YOUR SCORE 5,000 \u00b7 TOP 20 NEEDS 5,001", nullptr},
      {"20 entries, 5,001 beats the last", twentyDownTo5000(), 5001, "entry",
       "NEW HIGH SCORE \u00b7 RANK #20 \u00b7 5,001", "", nullptr},
      {"a tie ranks below", twoAt9000(), 9000, "entry", "NEW HIGH SCORE \u00b7 RANK #3 \u00b7 9,000", "", nullptr},
      {"empty list, first score", R"({"scores":[]})", 1234, "entry", "NEW HIGH SCORE \u00b7 RANK #1 \u00b7 1,234", "",
       "NO SCORES YET \u2014 BE THE FIRST"},
      {"empty list, score 0", R"({"scores":[]})", 0, "list", "", "", "NO SCORES YET \u2014 BE THE FIRST"},
      {"an answer without a list", "{}", 50000, "list", "", "SCORES COULD NOT BE REACHED", "LEADERBOARD OFFLINE"},
      {"unreachable", "", 50000, "list", "", "SCORES COULD NOT BE REACHED", "LEADERBOARD OFFLINE"},
  };
  // In the expected labels the rank is one more than the number of scores at or above the
  // player's: 1 point below nineteen others gives 20, and 9,000 against two equals gives 3. A full
  // list of twenty has to be beaten at its last place, so 5,000 stays out and 5,001 gets in.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case, so that no state carries over. An empty list text selects an
    // origin that refuses connections, and the answer scripted next goes unused.
    board = make(c.list.empty() ? test::refusedOrigin() : "");
    server.onGet({200, c.list});
    board->gameOver(c.score, 5, [] {});
    // Read before settle has taken the answer in, when the board cannot yet know whether the score
    // qualifies; hence no CONTINUE either.
    EXPECT_EQ(d()["message"], "CONTACTING LEADERBOARD\u2026");
    EXPECT_FALSE(d()["continue"]);
    settle();
    EXPECT_EQ(board->state(), c.state);
    if (std::string(c.state) == "entry") {
      EXPECT_EQ(d()["label"], c.label);
    }
    EXPECT_EQ(d()["note"], c.note);
    EXPECT_EQ(d()["continue"], std::string(c.state) == "list") << "CONTINUE shows in the list only";
    if (c.message) EXPECT_EQ(d()["message"], c.message);
    else EXPECT_TRUE(d()["message"].is_null());
  }
}

TEST_F(BoardTest, BrowsingShowsTheListAndRunsNoReturnAction) {
  server.onGet({200, test::scoresJson(3)});
  board->show();
  EXPECT_EQ(d()["message"], "LOADING\u2026");
  // Unlike the wait after a game over, browsing offers CONTINUE while the list is still loading,
  // since no name entry can follow.
  EXPECT_TRUE(d()["continue"]);
  EXPECT_EQ(d()["meta"], "GLOBAL \u00b7 TOP 20");
  settle();
  auto rows = d()["rows"];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["name"], "P1");
  EXPECT_EQ(rows[0]["score"], 90000);
  EXPECT_FALSE(rows[0]["highlighted"]);
  board->close();
  EXPECT_EQ(board->state(), "closed");
  EXPECT_EQ(continued, 0);
}

TEST_F(BoardTest, EntryFocusesAfter50msWithTheSavedNameSelected) {
  w.store.set("zenthrak-name", "MAVERICK");
  // Built again now that the store holds a name, so the test does not depend on whether the board
  // reads it at construction or later.
  board = make();
  server.onGet({200, test::scoresJson(3)});
  gameOver(100000);
  ASSERT_EQ(board->state(), "entry");
  EXPECT_EQ(d()["field"], "MAVERICK");
  EXPECT_FALSE(board->typing()) << "the focus comes 50 ms later";
  // 49 ms and then 1 ms more pin the delay to exactly 50 ms of virtual time.
  w.advanceMs(49);
  EXPECT_FALSE(board->typing());
  w.advanceMs(1);
  EXPECT_TRUE(board->typing());
  EXPECT_EQ(d()["selection"], nlohmann::json({0, 8})) << "all selected";
  board->text("ace");
  EXPECT_EQ(d()["field"], "ace") << "typing replaces the selection";
}

TEST_F(BoardTest, SubmissionSavesTheNameAndHighlightsTheRank) {
  server.onGet({200, test::scoresJson(3)});
  // The answer is spliced from a rank and a generated list: substr(10) removes {"scores": and
  // keeps the array with the closing brace.
  server.onPost({200, R"({"rank":2,"scores":)" + test::scoresJson(4).substr(10)});
  gameOver(85500, 7);
  w.advanceMs(50);
  board->text("ace_pilot-7!");
  board->key("Enter");
  EXPECT_TRUE(d()["busy"]);
  // These three inputs come before settle takes in the answer, so the form is still busy for each
  // of them.
  board->key("Backspace");
  board->key("Enter");
  board->text("x");
  EXPECT_EQ(d()["state"], "entry");
  EXPECT_EQ(d()["field"], "ace_pilot-7!") << "a submission under way takes no edits";
  settle();
  EXPECT_EQ(posts(), 1) << "nor a second Enter";
  auto sent = server.received();
  ASSERT_EQ(sent.back().method, "POST");
  // The name is cleaned on its way out: the field still held "ace_pilot-7!" as typed, while the
  // body and the store get ACE_PILOT-7.
  EXPECT_EQ(sent.back().body, R"({"name":"ACE_PILOT-7","score":85500,"round":7,"platform":"linux"})");
  EXPECT_EQ(board->state(), "list");
  EXPECT_EQ(d()["note"], "RANK #2 \u00b7 85,500");
  EXPECT_FALSE(d()["busy"]);
  EXPECT_FALSE(board->typing());
  EXPECT_TRUE(d()["continue"]);
  // Rows count from 0, so rank 2 is row 1.
  EXPECT_TRUE(d()["rows"][1]["highlighted"]);
  EXPECT_FALSE(d()["rows"][0]["highlighted"]);
  EXPECT_EQ(w.store.get("zenthrak-name"), "ACE_PILOT-7");

  // The next qualifying game, also after a restart, offers the same name, fully selected.
  board = make();
  gameOver(85500);
  w.advanceMs(50);
  EXPECT_EQ(d()["field"], "ACE_PILOT-7");
  EXPECT_EQ(d()["selection"], nlohmann::json({0, 11}));

  board->close();
  EXPECT_EQ(board->state(), "entry") << "close does nothing during the entry";
}

TEST_F(BoardTest, EmptyOrStrippedNamesSendNothing) {
  server.onGet({200, test::scoresJson(3)});
  gameOver(100000);
  w.advanceMs(50);
  // Each text cleans to nothing in its own way: empty, only spaces, only characters that are not
  // allowed, and letters without a plain upper case.
  for (const char* typed : {"", "   ", "!!!", "\u00e9\u00e8"}) {
    // Backspace removes what is before the caret, so the caret has to be at the end first. From
    // the start of the text the loop below would never empty the field.
    board->key("End");
    while (!board->panel().field.chars().empty()) board->key("Backspace");
    board->text(typed);
    board->key("Enter");
    // Gives a request sent by mistake the time to arrive; without it the count of 0 at the end
    // would prove little.
    settle();
    EXPECT_EQ(board->state(), "entry") << typed;
    EXPECT_TRUE(board->typing()) << "the field keeps the focus";
  }
  EXPECT_EQ(posts(), 0);
}

TEST_F(BoardTest, FailedSubmissionNamesTheFailure) {
  server.onGet({200, test::scoresJson(3)});
  server.onPost({500, R"({"error":"name taken"})"});
  gameOver(100000);
  w.advanceMs(50);
  board->text("ACE");
  board->key("Enter");
  settle();
  EXPECT_EQ(board->state(), "list");
  // The service's own message is shown, put in upper case.
  EXPECT_EQ(d()["note"], "COULD NOT SUBMIT (NAME TAKEN)");
  EXPECT_EQ(d()["rows"].size(), 3u) << "the list stays as it was";
  // The name is not kept when the submission fails.
  EXPECT_FALSE(w.store.get("zenthrak-name"));
  board->close();
  // The return action belongs to closing the board, whatever became of the submission.
  EXPECT_EQ(continued, 1);

}

TEST_F(BoardTest, TransportFailuresShowInOurWords) {
  // The service is gone by the time the name is sent: curl's long text stays on the console.
  auto gone = std::make_unique<ScoreServer>();
  gone->onGet({200, test::scoresJson(3)});
  board = make(gone->origin());
  // The list has to be read while the server still runs, or the entry would not open.
  gameOver(100000);
  w.advanceMs(50);
  board->text("ACE");
  // Destroying the server between the list and Enter makes the submission the first request to
  // fail.
  gone.reset();
  board->key("Enter");
  settle();
  EXPECT_EQ(d()["note"], "COULD NOT SUBMIT (NO CONNECTION)");
}

// A submission the service answers later than the client waits for: the list, read again, tells whether
// it arrived.
TEST_F(BoardTest, TimedOutSubmissionIsCheckedAgainstTheList) {
  const std::string mine = R"({"rank":2,"name":"ACE","round":5,"platform":"linux","score":85500})";
  auto listWith = [](const std::string& row) {
    return R"({"scores":[{"rank":1,"name":"P1","round":1,"platform":"linux","score":90000},)" + row + "]}";
  };
  struct Case {
    const char* what;
    std::string before, after;  // the list at the game over, and when read again
    bool stored;
    const char* note;
  } cases[] = {
      {"the row arrived", listWith(R"({"rank":2,"name":"P2","round":1,"platform":"linux","score":100})"),
       listWith(mine), true, "RANK #2 \u00b7 85,500"},
      {"no such row", test::scoresJson(1), test::scoresJson(1), false, "COULD NOT SUBMIT (TIMED OUT)"},
      {"the same row was there before", listWith(mine), listWith(mine), false, "COULD NOT SUBMIT (TIMED OUT)"},
      {"the list cannot be read either", test::scoresJson(1), "", false, "COULD NOT SUBMIT (TIMED OUT)"},
  };
  // A submission that timed out may have been stored all the same. It counts as stored when the
  // second list has a row with the player's data that the first list lacked. In the third case an
  // equal row was there from the start, so its presence proves nothing and the note reports the
  // timeout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own store and clock, so a name saved in the first case cannot show up in
    // the later ones.
    test::World fresh;
    ScoreServer slow;
    slow.onGet({200, c.before});
    // The answer comes after 1500 ms, but the client below allows submissions 300 ms. Its limits
    // for lists stay at their defaults, so reading the list again can succeed.
    slow.onPost({200, R"({"rank":2,"scores":[]})", "application/json", 1500});
    HallOfFame b(fresh.timers, fresh.store, fresh.clock.fn(), view,
                 std::make_unique<LeaderboardClient>(slow.origin(), "linux", HttpLimits{}, 300));
    b.gameOver(85500, 5, [] {});
    b.settle(10000);
    fresh.advanceMs(50);
    ASSERT_TRUE(b.typing());
    b.text("ACE");
    // Changed after the first list was read and before Enter, so only the second reading sees it.
    if (c.after.empty()) slow.onGet({500, "{}"});
    else slow.onGet({200, c.after});
    b.key("Enter");
    b.settle(10000);
    auto dump = b.dump();
    EXPECT_EQ(dump["note"], c.note);
    EXPECT_EQ(b.state(), "list");
    EXPECT_FALSE(dump["busy"]);
    EXPECT_EQ(fresh.store.get("zenthrak-name").has_value(), c.stored);
    // Without proof that the score arrived, the name is saved neither on the board nor in the
    // store.
    EXPECT_EQ(b.savedName(), c.stored ? "ACE" : "");
    if (c.stored) {
      EXPECT_TRUE(dump["rows"][1]["highlighted"]);
    }
    auto sent = slow.received();
    EXPECT_EQ(sent.back().method, "GET") << "the list was read again";
  }
}

TEST_F(BoardTest, EscapeWhileSubmittingLeavesAndTheAnswerStillLands) {
  server.onGet({200, test::scoresJson(3)});
  // The 300 ms delay keeps the submission under way while Escape is pressed.
  server.onPost({200, R"({"rank":2,"scores":)" + test::scoresJson(4).substr(10), "application/json", 300});
  board->setStageWidth(1200);
  gameOver(85500, 7);
  w.advanceMs(50);
  board->text("ACE");
  board->key("Enter");
  ASSERT_TRUE(d()["busy"]);
  PanelLayout l = layoutPanel(board->panel(), 1);
  board->press(l.submit.x + 2, l.submit.y + 2);  // the pointer is what a submission under way ignores
  // Escape leaves the form but does not recall the request: the busy flag, the form and the
  // pending score go at once, and the answer is still taken in by settle below.
  board->key("Escape");
  EXPECT_EQ(board->state(), "list");
  EXPECT_FALSE(d()["busy"]);
  EXPECT_FALSE(d()["form"]);
  EXPECT_TRUE(d()["continue"]);
  EXPECT_TRUE(d()["pending"].is_null());
  EXPECT_EQ(d()["note"], "");
  settle();
  EXPECT_EQ(posts(), 1);
  EXPECT_EQ(board->state(), "list") << "the answer does not bring the entry back";
  // The late answer updates the note and the rows of the list now showing.
  EXPECT_EQ(d()["note"], "RANK #2 \u00b7 85,500");
  EXPECT_TRUE(d()["rows"][1]["highlighted"]);
  EXPECT_TRUE(d()["continue"]);
  EXPECT_EQ(board->savedName(), "ACE");
  board->close();
  EXPECT_EQ(continued, 1);

  // Left and closed before the answer: the panel stays closed, the name is still kept.
  board = make();
  gameOver(85500, 7);
  w.advanceMs(50);
  board->text("BOB");
  board->key("Enter");
  board->key("Escape");
  board->close();
  // The first part of the test left the count at 1, so this close makes it 2.
  EXPECT_EQ(continued, 2);
  settle();
  EXPECT_EQ(board->state(), "closed");
  // With the panel closed, the answer leaves no note behind; saving the name is all that shows of
  // it.
  EXPECT_EQ(d()["note"], "");
  EXPECT_EQ(w.store.get("zenthrak-name"), "BOB");

  // Left before a failure: the note names it, and the list stays.
  server.onPost({500, R"({"error":"name taken"})", "application/json", 300});
  board = make();
  gameOver(85500, 7);
  w.advanceMs(50);
  // Nothing was typed: the field offers BOB, kept by the part before.
  board->key("Enter");  // the saved name
  board->key("Escape");
  settle();
  EXPECT_EQ(board->state(), "list");
  EXPECT_EQ(d()["note"], "COULD NOT SUBMIT (NAME TAKEN)");
  EXPECT_EQ(d()["rows"].size(), 3u);
}

TEST_F(BoardTest, PointerShapeOverTheButtonsAndTheField) {
  server.onGet({200, test::scoresJson(3)});
  server.onPost({200, R"({"rank":1,"scores":)" + test::scoresJson(3).substr(10), "application/json", 200});
  board->setStageWidth(1200);
  Surface top(1200, 800);
  gameOver(100000);
  w.advanceMs(50);
  // Taken while the entry is showing, since the button and the field belong to the form.
  PanelLayout l = layoutPanel(board->panel(), 1);
  struct Case {
    double x, y;
    Cursor want;
  } cases[] = {
      {l.submit.x + 2, l.submit.y + 2, Cursor::hand},
      {l.field.x + 2, l.field.y + 2, Cursor::text},
      {l.panel.x + 2, l.panel.y + l.panel.h / 2, Cursor::arrow},
      {10, 10, Cursor::arrow},
  };
  for (const Case& c : cases) {
    board->hover(c.x, c.y);
    EXPECT_EQ(board->cursor(), c.want) << c.x << "," << c.y;
  }
  board->text("ACE");
  // The pointer is put on the button first, where an idle form would show the hand, so the arrow
  // after Enter can only come from the form being busy.
  board->hover(l.submit.x + 2, l.submit.y + 2);
  board->key("Enter");
  EXPECT_EQ(board->cursor(), Cursor::arrow) << "a busy form takes no presses";
  settle();
  board->draw(top, 1);  // the form went away under the resting pointer
  // The pointer has not been moved since Enter, so the shape has to follow the panel as it is now,
  // not the last hover.
  EXPECT_NE(board->cursor(), Cursor::hand);
  // The form has given way to the list, so the positions are worked out again.
  l = layoutPanel(board->panel(), 1);
  board->hover(l.cont.x + 2, l.cont.y + 2);
  EXPECT_EQ(board->cursor(), Cursor::hand) << "CONTINUE";
  board->close();
  EXPECT_EQ(board->cursor(), Cursor::arrow);
}

TEST_F(BoardTest, EscapeLeavesTheEntryAndContinueReturnsOnce) {
  server.onGet({200, test::scoresJson(3)});
  gameOver(100000);
  w.advanceMs(50);
  board->text("ACE");
  board->key("Escape");
  EXPECT_EQ(board->state(), "list");
  EXPECT_TRUE(d()["continue"]);
  EXPECT_EQ(d()["note"], "");
  EXPECT_TRUE(d()["pending"].is_null());
  EXPECT_EQ(posts(), 0);
  board->close();
  // The second close finds the board closed already and must not run the return action again.
  board->close();
  EXPECT_EQ(continued, 1);
}

TEST_F(BoardTest, LateAnswerAfterCloseLeavesThePanelClosed) {
  server.onGet({200, test::scoresJson(3), "application/json", 300});
  // The fixture's gameOver would settle and take in the answer; here the board has to be closed
  // before that.
  board->gameOver(100000, 5, [this] { ++continued; });
  board->close();  // while it still reads CONTACTING LEADERBOARD…
  EXPECT_EQ(continued, 1);
  settle();
  // Goes past the 50 ms focus step, which would give the field the focus if the late answer had
  // opened an entry.
  w.advanceMs(100);
  EXPECT_EQ(board->state(), "closed");
  EXPECT_FALSE(board->isEntering());
  EXPECT_FALSE(board->typing());
}

TEST_F(BoardTest, HighlightedLastRowIsScrolledIntoView) {
  server.onGet({200, test::scoresJson(19, 90000, 100)});
  server.onPost({200, R"({"rank":20,"scores":)" + test::scoresJson(20, 90000, 100).substr(10)});
  board->setStageWidth(1200);
  // Nineteen entries leave one place free, so even 50 points qualify, at rank 20. The row to
  // highlight is thus the last one, out of view until the list scrolls.
  gameOver(50);
  w.advanceMs(50);
  board->text("ACE");
  board->key("Enter");
  settle();
  const PanelState& s = board->panel();
  PanelLayout l = layoutPanel(s, 1);
  ASSERT_GT(l.maxScroll, 0) << "twenty rows reach the height limit";
  double top = *l.rowTop(s, 20);
  // The row's top and the scroll position are measured from the same origin, so the row is in view
  // when it lies between scroll and scroll + list.h. Its lower edge should then meet the lower
  // edge of the view, with 1e-9 allowed for rounding.
  EXPECT_GE(top, s.scroll);
  EXPECT_LE(top + l.rowH, s.scroll + l.list.h + 1e-9);
  EXPECT_NEAR(s.scroll, top + l.rowH - l.list.h, 1e-9) << "the least movement";

  // The wheel scrolls within bounds, over the panel only.
  const Rect p = l.panel;
  EXPECT_FALSE(board->wheel(p.x - 10, p.y + 10, -1));
  // A turn of 100 either way goes far beyond the list, so the position has to stop at 0 and at
  // maxScroll.
  EXPECT_TRUE(board->wheel(p.x + 10, p.y + 10, -100));
  EXPECT_EQ(board->panel().scroll, 0);
  board->wheel(p.x + 10, p.y + 10, 100);
  EXPECT_EQ(board->panel().scroll, l.maxScroll);
}

TEST_F(BoardTest, PointerOnThePanel) {
  server.onGet({200, test::scoresJson(3)});
  server.onPost({200, R"({"rank":1,"scores":)" + test::scoresJson(3).substr(10)});
  board->setStageWidth(1200);
  gameOver(100000);
  PanelLayout l = layoutPanel(board->panel(), 1);
  // A press on the field before the focus step gives it the focus.
  EXPECT_TRUE(board->press(l.field.x + 4, l.field.y + l.field.h / 2));
  EXPECT_TRUE(board->typing());
  EXPECT_FALSE(board->press(l.panel.x - 5, l.panel.y)) << "outside: not the panel's";
  board->text("ACE");
  board->hover(l.submit.x + 2, l.submit.y + 2);
  EXPECT_EQ(board->panel().hover, Hot::submit);
  EXPECT_TRUE(board->press(l.submit.x + 2, l.submit.y + 2));
  settle();
  EXPECT_EQ(board->state(), "list");
  // The old layout was that of the form; CONTINUE has to be found in the layout of the list.
  l = layoutPanel(board->panel(), 1);
  board->press(l.cont.x + 2, l.cont.y + 2);
  EXPECT_EQ(board->state(), "closed");
  EXPECT_EQ(continued, 1);
}

// The game's side: keys in the field never reach it, presses on the panel are not game clicks.
struct BoardInGame : testing::Test {
  test::World w;
  ScoreServer server;
  Game& g = w.game;
  // Borrowed: g.hallOfFame owns the board, so this has to be set again whenever the game gets
  // another one.
  HallOfFame* board = nullptr;
  void SetUp() override {
    auto b = createHallOfFame(w.timers, w.store, w.clock.fn(), g.view, server.origin());
    // Taken before the move, which leaves b empty.
    board = b.get();
    g.hallOfFame = std::move(b);
    board->setStageWidth(1200);
    toTitle(g);
  }
};

TEST_F(BoardInGame, KeysAndPressesDuringTheEntry) {
  server.onGet({200, test::scoresJson(3)});
  newGame(g);
  // The mode is set by hand, which brings the game to its end without playing it.
  g.S.mode = Mode::over;
  // The return action leads to the title, so the mode tells below whether the board was really
  // closed.
  board->gameOver(100000, 3, [this] { toTitle(g); });
  board->settle(10000);
  ASSERT_TRUE(board->isEntering());

  keyDown(g, " ", false);  // before the focus: the action does nothing during the entry
  pointerDown(g, 10, 10);  // a click outside the panel changes nothing
  EXPECT_TRUE(board->isEntering());
  EXPECT_EQ(g.S.mode, Mode::over);

  w.advanceMs(50);
  // If the letters got through to the game, they would show as a pause or a change of view.
  for (const char* k : {"p", "v", "Escape"}) {
    keyDown(g, k, false);
    keyUp(g, k);
    // Escape ends the entry, so its effects are checked after the loop.
    if (std::string(k) == "Escape") break;
    EXPECT_FALSE(g.S.paused) << k;
    EXPECT_EQ(g.view, View::hud) << k;
  }
  EXPECT_EQ(board->state(), "list") << "Escape went to the field";
  EXPECT_FALSE(g.S.paused);

  // Worked out after Escape, for the list rather than the form.
  PanelLayout l = layoutPanel(board->panel(), 1);
  pointerDown(g, l.panel.x + 5, l.panel.y + 5);  // on the panel: not a game click
  EXPECT_TRUE(board->isOpen());
  pointerDown(g, 10, 10);  // on the stage: closes it and returns to the title
  EXPECT_FALSE(board->isOpen());
  EXPECT_EQ(g.S.mode, Mode::title);
}

// With only a controller: South (or Start) sends the name offered, East leaves the entry, then closes.
TEST_F(BoardInGame, ControllerSendsOrLeavesTheEntry) {
  // The name is stored first and the board then replaced, so the entry has ACE to offer: a
  // controller cannot type one.
  w.store.set("zenthrak-name", "ACE");
  auto b = createHallOfFame(w.timers, w.store, w.clock.fn(), g.view, server.origin());
  board = b.get();
  // The assignment destroys the previous board, which is why the borrowed pointer was moved to the
  // new one just before.
  g.hallOfFame = std::move(b);
  server.onGet({200, test::scoresJson(3)});
  server.onPost({200, R"({"rank":1,"scores":)" + test::scoresJson(3).substr(10)});
  PadMapper pads;
  // A whole press, down and up; without the release, a key held by the controller could remain in
  // g.keys, which is checked to be empty.
  auto press = [&](PadButton button) {
    padEvent(g, pads, {PadEvent::Down, 0, button});
    padEvent(g, pads, {PadEvent::Up, 0, button});
  };
  auto over = [&] {
    newGame(g);
    g.S.mode = Mode::over;
    board->gameOver(100000, 3, [this] { toTitle(g); });
    board->settle(10000);
    // Inside a lambda a failed ASSERT leaves only the lambda; the test itself goes on.
    ASSERT_TRUE(board->isEntering());
  };

  for (PadButton accept : {PadButton::South, PadButton::Start}) {
    over();
    press(accept);  // also before the field has the focus
    // No virtual time has passed since the game over, so the name goes out although the 50 ms
    // focus step has not come.
    board->settle(10000);
    EXPECT_EQ(board->state(), "list");
    EXPECT_EQ(board->dump()["note"], "RANK #1 \u00b7 100,000");
    EXPECT_EQ(g.S.mode, Mode::over) << "no game started, nothing paused";
    EXPECT_FALSE(g.S.paused);
    EXPECT_TRUE(g.keys.empty());
    // In the list, East closes the board and the return action leads to the title, from where the
    // next round starts.
    press(PadButton::East);
    EXPECT_FALSE(board->isOpen());
    EXPECT_EQ(g.S.mode, Mode::title);
  }
  int sent = 0;
  for (auto& r : server.received()) sent += r.method == "POST";
  // One submission for each of the two accepting buttons.
  EXPECT_EQ(sent, 2);

  over();
  w.advanceMs(50);
  press(PadButton::East);
  EXPECT_EQ(board->state(), "list") << "East leaves the entry";
  EXPECT_TRUE(board->dump()["pending"].is_null());
  // Lets a submission sent by mistake reach the server before the requests are counted again.
  board->settle(1000);
  sent = 0;
  for (auto& r : server.received()) sent += r.method == "POST";
  EXPECT_EQ(sent, 2) << "nothing sent";
  press(PadButton::East);
  EXPECT_FALSE(board->isOpen());
  EXPECT_EQ(g.S.mode, Mode::title);
}

}  // namespace
}  // namespace zk
