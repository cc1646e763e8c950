// A whole game driven through zenthrak-headless by script: title, rounds, game over, board, title.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support.h"

namespace zk {
namespace {

// The times in the script are in milliseconds. 800 frames of 16.6667 ms run for about 13.3 s, past
// the last command at 12500. The dumps are the test's only view into the game, and they are read
// after the process has ended.
TEST(HeadlessGame, TitleRoundsGameOverBoardTitle) {
  test::TempDir d;
  const std::string p = d.path.string();
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before the program starts. The gaps between commands follow the game's own timers: over 3 s
  // until the ball launches itself, 3 s for the clear pause, and 1.8 s between the last K and the
  // board dump for the hand-off at 1600 ms.
  std::ofstream(d.path / "game.txt") << "100 dump " << p << "/title.json\n"
                                     << "200 keydown Space\n220 keyup Space\n"
                                     << "300 dump " << p << "/ready.json\n"
                                     << "3600 dump " << p << "/launched.json\n"
                                     << "4000 hook applyCapsule N\n"
                                     << "4100 dump " << p << "/clear.json\n"
                                     << "7000 dump " << p << "/round2.json\n"
                                     << "7100 blur\n"
                                     << "7200 hook applyCapsule M\n"
                                     << "7300 blur\n"
                                     << "7400 dump " << p << "/paused.json\n"
                                     << "7500 keydown p\n7520 keyup p\n"
                                     << "9000 hook applyCapsule K\n"
                                     << "9100 dump " << p << "/lost.json\n"
                                     << "9500 hook applyCapsule K\n10000 hook applyCapsule K\n10500 hook applyCapsule K\n"
                                     << "10600 dump " << p << "/over.json\n"
                                     << "12300 dump " << p << "/board.json\n"
                                     << "12400 pointerdown 600 150\n"  // on the stage, above the panel
                                     << "12500 dump " << p << "/back.json\n";
  const std::string cmd = std::string(ZK_HEADLESS) + " run --frames 800 --dt 16.6667 --script " + p +
                          "/game.txt --store " + p + "/store > " + p + "/out.txt 2>&1";
  // The dumps exist once the run has succeeded, so a failed run stops the test here instead of
  // failing at every read.
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  auto title = test::readJson(d.path / "title.json");
  EXPECT_EQ(title["S"]["mode"], "title");
  EXPECT_TRUE(title["S"]["bricks"].empty());

  auto ready = test::readJson(d.path / "ready.json");
  EXPECT_EQ(ready["S"]["mode"], "ready");
  EXPECT_EQ(ready["banner"]["head"], "ROUND 1");
  EXPECT_EQ(ready["S"]["log"][0]["text"], "ROUND 01 \u00b7 RAINBOW ROAD");

  EXPECT_EQ(test::readJson(d.path / "launched.json")["S"]["mode"], "play") << "auto-launch after 3 s";

  auto clear = test::readJson(d.path / "clear.json");
  EXPECT_EQ(clear["S"]["mode"], "clear");
  EXPECT_EQ(clear["banner"]["sub"], "WARP  \u00b7  BONUS +1,000");

  auto round2 = test::readJson(d.path / "round2.json");
  EXPECT_EQ(round2["S"]["mode"], "ready");
  // The index counts from 0, so 1 is the second round.
  EXPECT_EQ(round2["S"]["round"], 1);

  auto paused = test::readJson(d.path / "paused.json");
  // Dumped at 7000, before either blur, so it shows that the pause came later.
  EXPECT_FALSE(test::readJson(d.path / "round2.json")["S"]["paused"]);
  EXPECT_TRUE(paused["S"]["paused"]) << "focus lost during play";
  EXPECT_EQ(paused["S"]["balls"].size(), 3u);

  auto lost = test::readJson(d.path / "lost.json");
  // The first K takes the lives from 3 to 2. It shows that the p at 7500 resumed the game, since
  // nothing would run while paused. The K's at 9500 and 10000 use up the other two lives, and the
  // one at 10500 ends the game.
  EXPECT_EQ(lost["S"]["lives"], 2);
  EXPECT_EQ(lost["banner"]["sub"], "2 LIVES IN RESERVE");

  auto over = test::readJson(d.path / "over.json");
  EXPECT_EQ(over["S"]["mode"], "over");
  EXPECT_EQ(over["S"]["lives"], 0);
  EXPECT_EQ(over["banner"]["head"], "GAME OVER");
  // Kept as the reference for the rest of the test: the high score, the score still shown on the
  // title and the stored file must all equal it.
  const long long score = over["S"]["score"];
  EXPECT_EQ(over["hiScore"], score);
  // This dump comes 100 ms after the last loss, well before the hand-off.
  EXPECT_FALSE(over["board"]["open"]);

  auto board = test::readJson(d.path / "board.json");
  EXPECT_TRUE(board["board"]["open"]);
  EXPECT_EQ(board["banner"]["trigger"], "exit");
  EXPECT_EQ(board["board"]["state"], "list") << "no --board: the board reads offline";
  EXPECT_EQ(board["board"]["message"], "LEADERBOARD OFFLINE");
  EXPECT_EQ(board["board"]["note"], "SCORES COULD NOT BE REACHED");

  auto back = test::readJson(d.path / "back.json");
  // The press at 12400 closes the board, which returns to the title and does not start a new game.
  EXPECT_EQ(back["S"]["mode"], "title");
  EXPECT_FALSE(back["board"]["open"]);
  EXPECT_EQ(back["S"]["score"], score) << "the last game's values stay on the title";

  // The store keeps a value in a file named after its key.
  std::ifstream hi(d.path / "store" / "zenthrak-hi");
  std::string stored;
  hi >> stored;
  EXPECT_EQ(stored, std::to_string(score));
}

}  // namespace
}  // namespace zk
