// Points, extra lives and the event ledger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/scoring.h"
#include "support.h"

namespace zk {
namespace {

// Checks score awards and the event ledger by what they leave in S. Each test sets fields of S
// directly, calls addScore or logEvent, and reads S back. The tap notes a sound as its name joined
// to its argument cut to an int, so "power" with 1 is expected as "power1".
struct ScoringTest : testing::Test {
  test::World w;
  Game& g = w.game;
  State& S = g.S;
  std::vector<std::string> sounds;
  void SetUp() override {
    g.sound.tap = [this](const char* name, double arg) { sounds.push_back(name + std::to_string(int(arg))); };
  }
};

TEST_F(ScoringTest, ReachingTheThresholdGrantsOneLife) {
  S.score = 19950;
  S.paddle.x = 500;
  S.runT = 12.5;
  addScore(g, 50);
  EXPECT_EQ(S.score, 20000);
  EXPECT_EQ(S.lives, 4);
  EXPECT_EQ(S.nextLifeAt, 40000);
  ASSERT_EQ(S.popups.size(), 1u);
  EXPECT_EQ(S.popups[0].text, "1UP!");
  EXPECT_EQ(S.popups[0].x, 500);
  EXPECT_EQ(S.popups[0].y, 702);
  EXPECT_EQ(S.popups[0].color, "#16bdfa");
  EXPECT_EQ(sounds, std::vector<std::string>{"power1"});
  ASSERT_EQ(S.log.size(), 1u);
  EXPECT_EQ(S.log[0].text, "EXTRA LIFE");
  EXPECT_EQ(S.log[0].cls, "BONUS");
  EXPECT_EQ(S.log[0].st, "good");
  EXPECT_EQ(S.log[0].t, 12.5);

  addScore(g, 100);  // below the next threshold: nothing more
  EXPECT_EQ(S.lives, 4);
  EXPECT_EQ(S.popups.size(), 1u);
}

TEST_F(ScoringTest, BigAwardGrantsOneLifeAndTheNextAwardCatchesUp) {
  S.score = 15000;
  // The total of 55000 passes 20000 and 40000 at once, yet one call grants one life; the second
  // comes with the next award, at 55050.
  addScore(g, 40000);
  EXPECT_EQ(S.lives, 4);
  EXPECT_EQ(S.nextLifeAt, 40000);
  addScore(g, 50);
  EXPECT_EQ(S.lives, 5);
  EXPECT_EQ(S.nextLifeAt, 60000);
  addScore(g, 50);
  EXPECT_EQ(S.lives, 5);
}

TEST_F(ScoringTest, LedgerKeepsTheNewest40NewestFirst) {
  for (int i = 1; i <= 41; ++i) {
    S.runT = i;
    logEvent(g, "E" + std::to_string(i), "TEST");
  }
  // 41 events went in, so E1 fell off the back.
  ASSERT_EQ(S.log.size(), 40u);
  EXPECT_EQ(S.log.front().text, "E41");
  EXPECT_EQ(S.log.front().t, 41);
  EXPECT_EQ(S.log.front().st, "info");
  EXPECT_EQ(S.log.back().text, "E2");
}

}  // namespace
}  // namespace zk
