// The Hall of Fame driven through zenthrak-headless against a test service: a game ends with a
// qualifying score set from the script, a name is typed and submitted, the dump shows the board.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/text.h"
#include "support.h"
#include "test_server.h"

namespace zk {
namespace {

TEST(HeadlessBoard, ScriptedEntryAndSubmission) {
  test::ScoreServer server;
  server.onGet({200, test::scoresJson(5)});
  server.onPost({200, R"({"rank":6,"scores":)" + test::scoresJson(6).substr(10)});
  test::TempDir d;
  const std::string p = d.path.string();
  std::ofstream(d.path / "s.txt") << test::entryScript(p) << "5600 keydown Space\n5610 keyup Space\n"
                                  << "5700 dump " << p << "/title.json\n";
  const std::string cmd = std::string(ZK_HEADLESS) + " run --frames 360 --dt 16.6667 --board " + server.origin() +
                          " --script " + p + "/s.txt --store " + p + "/store > " + p + "/out.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  auto over = test::readJson(d.path / "over.json");
  ASSERT_EQ(over["S"]["mode"], "over");
  const long long score = over["S"]["score"];  // what was set, and the capsule's points
  ASSERT_GT(score, 10000);
  auto entry = test::readJson(d.path / "entry.json")["board"];
  EXPECT_EQ(entry["state"], "entry");
  EXPECT_EQ(entry["label"], "NEW HIGH SCORE \u00b7 RANK #6 \u00b7 " + fmt(score));
  EXPECT_TRUE(entry["focused"]);
  EXPECT_EQ(entry["rows"].size(), 5u);
  EXPECT_EQ(entry["rows"][0], nlohmann::json({{"rank", 1}, {"name", "P1"}, {"round", 1}, {"platform", "linux"},
                                              {"score", 90000}, {"highlighted", false}}));

  auto done = test::readJson(d.path / "done.json")["board"];
  EXPECT_EQ(done["state"], "list");
  EXPECT_EQ(done["note"], "RANK #6 \u00b7 " + fmt(score));
  EXPECT_EQ(done["field"], " ace pilot") << "the text event types the rest of its line";
  EXPECT_TRUE(done["rows"][5]["highlighted"]);
  auto sent = server.received();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().body, R"({"name":"ACE PILOT","score":)" + std::to_string(score) + R"(,"round":7,"platform":"linux"})");

  auto title = test::readJson(d.path / "title.json");
  EXPECT_EQ(title["board"]["state"], "closed");
  EXPECT_EQ(title["S"]["mode"], "title");
}

}  // namespace
}  // namespace zk
