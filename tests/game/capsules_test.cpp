// Capsule release: limits, the pool and the weighted walk.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/capsules.h"
#include "game/bricks.h"
#include "levels/level.h"
#include "support.h"

namespace zk {
namespace {

// The random source reads next when a draw is made, so a test fixes the outcome by setting next
// before dropCapsule runs.
struct CapsulesTest : testing::Test {
  test::World w;
  Game& g = w.game;
  State& S = g.S;
  double next = 0;
  void SetUp() override { w.random.setSource([this] { return next; }); }
  void withGold(bool gold) { loadLevel(g, Level{"T", {gold ? "g1.........." : "11.........."}, false, "", 0}, 0); }
  // Gives the key of the released kind, or 0 when nothing was released. The list is emptied first,
  // because three capsules already falling would make dropCapsule refuse.
  char drop(double u, bool rare) {
    S.caps.clear();
    next = u;
    dropCapsule(g, 300, 400, rare);
    return S.caps.empty() ? 0 : S.caps[0].k;
  }
};

// One total for each kind of draw: with or without Z, and with or without the bad kinds. Both Z
// pairs differ by 2.0, the weight of Z, and the bad kinds together weigh 15.2.
TEST_F(CapsulesTest, WeightsAddUp) {
  double all = 0, noZap = 0, notBad = 0, notBadNoZap = 0;
  for (const Kind& k : KINDS) {
    all += k.w;
    noZap += k.key == 'Z' ? 0 : k.w;
    notBad += k.good ? k.w : 0;
    notBadNoZap += k.good && k.key != 'Z' ? k.w : 0;
    EXPECT_EQ(k.good, std::string(k.cls) != "bad") << k.key;
  }
  EXPECT_NEAR(all, 60.9, 1e-9);
  EXPECT_NEAR(noZap, 58.9, 1e-9);
  EXPECT_NEAR(notBad, 45.7, 1e-9);
  EXPECT_NEAR(notBadNoZap, 43.7, 1e-9);
  EXPECT_EQ(std::size(KINDS), 16u);
}

TEST_F(CapsulesTest, WeightedWalk) {
  withGold(true);
  struct Case {
    double u;
    bool rare;
    char want;
  };
  // The roll is u times the total weight. A roll of exactly 6 still belongs to S and 6.0001 falls
  // to N, so the upper edge of a kind is inclusive. Rare rolls use the smaller total: 19.2 of 45.7
  // plus a hair lands on D.
  const double all = 60.9, good = 45.7;
  for (Case k : {Case{0, false, 'S'}, Case{6 / all, false, 'S'}, Case{6.0001 / all, false, 'N'},
                 Case{0.9999, false, 'F'}, Case{0, true, 'S'}, Case{0.9999, true, 'M'},
                 Case{(6 + 1.2 + 6 + 6) / good + 1e-6, true, 'D'}}) {
    EXPECT_EQ(drop(k.u, k.rare), k.want) << k.u << (k.rare ? " rare" : "");
  }
}

// Rounding can leave the roll above 0 after the last kind; a source value past 1 forces that case.
TEST_F(CapsulesTest, RollLeftOverKeepsTheFirstKind) {
  withGold(false);
  EXPECT_EQ(drop(1.5, false), 'S');
  EXPECT_EQ(drop(1.5, true), 'S');
}

TEST_F(CapsulesTest, ZapGoldOnlyWhileGoldStands) {
  for (bool gold : {false, true}) {
    withGold(gold);
    bool seen = false;
    // A step of 1/2000 moves the roll by about 0.03, far less than Z's weight of 2, so the sweep
    // cannot jump over Z.
    for (int i = 0; i < 2000; ++i) seen = seen || drop(i / 2000.0, false) == 'Z';
    EXPECT_EQ(seen, gold);
  }
}

TEST_F(CapsulesTest, RareNeverGivesABadKind) {
  withGold(false);
  for (int i = 0; i < 2000; ++i) EXPECT_TRUE(kindOf(drop(i / 2000.0, true))->good);
}

TEST_F(CapsulesTest, LimitsRefuseSilently) {
  withGold(false);
  S.caps.resize(3);
  dropCapsule(g, 0, 0, true);
  EXPECT_EQ(S.caps.size(), 3u);
  S.caps.clear();
  // Seven balls refuse a release and six allow it, even for a rare one.
  S.balls.resize(7);
  dropCapsule(g, 0, 0, true);
  EXPECT_TRUE(S.caps.empty());
  S.balls.resize(6);
  dropCapsule(g, 10, 20, true);
  ASSERT_EQ(S.caps.size(), 1u);
  EXPECT_EQ(S.caps[0].x, 10);
  EXPECT_EQ(S.caps[0].y, 20);
  EXPECT_EQ(S.caps[0].vy, 140);
}

}  // namespace
}  // namespace zk
