// The game against the real board service: zenthrak-board on a fresh SQLite file on loopback, the
// Hall of Fame driven through zenthrak-headless from a game over to a submitted name, and the service's
// own list afterwards.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "board/harness.h"
#include "game/text.h"
#include "support.h"
#include "test_server.h"

namespace zk {
namespace {

TEST(ServiceEndToEnd, AGameOverReachesTheRealServiceAndComesBackRanked) {
  test::TempDir d;
  const std::string p = d.path.string();
  board::harness::Board service("sqlite:" + p + "/board.sqlite");
  httplib::Client http("127.0.0.1", service.port());
  for (auto [name, score] : {std::pair{"VEGA", 90000}, {"ORION", 50000}, {"LYRA", 1000}}) {
    nlohmann::json body = {{"name", name}, {"score", score}, {"round", 3}, {"platform", "linux"}};
    auto r = http.Post("/api/scores", body.dump(), "application/json");
    ASSERT_TRUE(r) << "the service answers";
    ASSERT_EQ(r->status, 200) << r->body;
  }

  std::ofstream(d.path / "s.txt") << test::entryScript(p);
  const std::string origin = "http://127.0.0.1:" + std::to_string(service.port());
  const std::string cmd = std::string(ZK_HEADLESS) + " run --frames 340 --dt 16.6667 --board " + origin + " --script " +
                          p + "/s.txt --store " + p + "/store > " + p + "/out.txt 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << board::harness::readFile(d.path / "out.txt");

  const long long score = test::readJson(d.path / "over.json")["S"]["score"];
  auto entry = test::readJson(d.path / "entry.json")["board"];
  EXPECT_EQ(entry["state"], "entry");
  EXPECT_EQ(entry["label"], "NEW HIGH SCORE \u00b7 RANK #3 \u00b7 " + fmt(score)) << "ranked by the service's list";
  auto done = test::readJson(d.path / "done.json")["board"];
  EXPECT_EQ(done["state"], "list");
  EXPECT_EQ(done["note"], "RANK #3 \u00b7 " + fmt(score)) << "the rank the service gave";
  ASSERT_EQ(done["rows"].size(), 4u);
  EXPECT_EQ(done["rows"][2]["name"], "ACE PILOT");
  EXPECT_TRUE(done["rows"][2]["highlighted"]);

  // The service kept it, as the game sent it.
  auto r = http.Get("/api/scores");
  ASSERT_TRUE(r);
  auto list = nlohmann::json::parse(r->body)["scores"];
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[2], nlohmann::json({{"rank", 3}, {"name", "ACE PILOT"}, {"score", score}, {"round", 7}, {"platform", "linux"}}));
  EXPECT_EQ(service.stop(), std::optional<int>(0)) << service.log();
}

}  // namespace
}  // namespace zk
