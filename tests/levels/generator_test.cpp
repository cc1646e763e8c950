// Round generator: seeds, the mulberry32 stream, worked rounds, sealed-brick search, the level cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "levels/level.h"

namespace zk {
namespace {

using Map = std::vector<std::string>;

// Pins round generation to fixed expected results, from round seeds and random stream values to
// finished maps, and checks which bricks count as sealed in by gold. Rounds 0 to 7 come from the
// LEVELS table and later ones are generated, with levelFor serving both kinds. The tests pass no
// data to one another, but levelFor keeps its generated records between calls.
TEST(SeedFor, KnownRounds) {
  EXPECT_EQ(seedFor(8), 0x11C43E80u);
  EXPECT_EQ(seedFor(8), 298073728u);
  EXPECT_EQ(seedFor(9), 0xB01DB953u);
  EXPECT_EQ(seedFor(32), 0xFB11D668u);
  EXPECT_EQ(seedFor(26), 0x31EEAC12u);
  EXPECT_EQ(seedFor(36), 0x4033EF2Cu);
  EXPECT_EQ(seedFor(4170), 0x4FECCF62u);
}

// The expected values are whole 32-bit numbers, so dividing by 2^32 gives a double without
// rounding and an exact comparison works. For seed 1 the first draw is 2693262067 / 4294967296,
// about 0.627.
TEST(Mulberry32, KnownStreams) {
  struct Case {
    uint32_t seed;
    double want[4];  // multiples of 2^-32
  };
  const Case cases[] = {
      {1, {2693262067.0, 11749833.0, 2265367787.0, 4213581821.0}},
      {0, {1144304738.0, 1416247.0, 958946056.0, 627933444.0}},
  };
  for (const Case& k : cases) {
    Rng R = rng(k.seed);
    for (double w : k.want) EXPECT_EQ(R(), w / 4294967296.0) << "seed " << k.seed;
  }
}

// The upper bound is strict because a draw of exactly 1.0 would turn a pick such as int(v * n)
// into n, one past the last index.
TEST(Mulberry32, StaysInUnitInterval) {
  Rng R = rng(0xFFFFFFFFu);
  for (int i = 0; i < 100000; ++i) {
    const double v = R();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

struct Worked {
  int round;
  const char* name;
  const char* pattern;
  uint32_t seed;
  Map map;
};

// Whole maps are compared, so a change in a single cell fails. The heights fit the rule tested
// below: round 8 has 7 rows, 26 has 9, 36 has 10, and 4170 has the optional extra row for 11.
TEST(GenerateLevel, WorkedRounds) {
  const Worked cases[] = {
      {8,
       "QUANTUM HIVE",
       "rings",
       0x11C43E80u,
       {"4..545454..5", ".5x5....4x4.", "x7?.6767.?6x", "s..767676..s", "8s8.8181.1s1", ".1s1....8s8.",
        "2..323232..3"}},
      {26,
       "QUANTUM MAZE",
       "diamonds",
       0x31EEAC12u,
       {"55433.2.3.5.", "............", "............", "..6s....s6..", ".s7s5..5s7s.", "..?x....x?..",
        "............", "............", "............"}},
      {36,
       "PHANTOM GARDEN",
       "fortress",
       0x4033EF2Cu,
       {"gxgggssgggxs", "s..........g", "g.s?5..5?s.g", "g...5445...g", "g.76544567.g", "x.76s44s67.x",
        "g.7s.ss.s7.g", "s.765gg567.g", "g..........s", "sg?g....g?sg"}},
      {4170,
       "BURNING CATHEDRAL",
       "fortress",
       0x4FECCF62u,
       {"sggggggggggg", "s..........s", "s.66...566.s", "s.76?55?.7.g", "g.876??6...s", "g.88...788.s",
        "g.18877881.s", "g.sx8xx8xs.s", "g.221gg122.g", "x..........x", "ggg......ggs"}},
  };
  for (const Worked& w : cases) {
    const Level lv = generateLevel(w.round);
    EXPECT_EQ(lv.name, w.name) << w.round;
    EXPECT_EQ(lv.pattern, w.pattern) << w.round;
    EXPECT_EQ(lv.seed, w.seed) << w.round;
    EXPECT_TRUE(lv.procedural);
    EXPECT_EQ(lv.map, w.map) << w.round;
  }
}

TEST(GenerateLevel, MapsKeepTheLegendAndTheirPromises) {
  for (int n = 8; n < 3000; ++n) {
    const Level lv = generateLevel(n);
    const int rows = int(lv.map.size());
    const int depth = n - 8;
    // The base height grows by one row per eight rounds and stops at 10: rounds 8 to 15 give 7,
    // rounds 16 to 23 give 8, and from round 32 on it stays 10.
    const int base = 7 + (depth >= 24 ? 3 : depth / 8);
    ASSERT_TRUE(rows == base || rows == base + 1) << n;
    int breakable = 0;
    for (const std::string& row : lv.map) {
      ASSERT_EQ(row.size(), 12u) << n;
      ASSERT_EQ(row.find_first_not_of(".12345678sgx?"), std::string::npos) << n << " " << row;
      // The s, x and ? cells count as breakable along with the digits.
      breakable += int(std::count_if(row.begin(), row.end(), [](char c) { return c != '.' && c != 'g'; }));
      const bool any = row.find_first_not_of('.') != std::string::npos;
      // This is also true for an empty row, so the assertion needs any as well: a blank row is
      // allowed, a row of just gold and gaps is not.
      const bool allGold = row.find_first_not_of(".g") == std::string::npos;
      ASSERT_FALSE(any && allGold) << n << " has an all-gold row " << row;
    }
    // Round 26 sits exactly on this limit: its four filled rows hold 8, 4, 8 and 4 bricks.
    ASSERT_GE(breakable, 24) << n;
  }
}

// Cells are listed as row, then column, and the comparison depends on their order. A full gold
// floor seals even bricks in the top row, so the way in is from below and the top edge offers
// none.
TEST(Unreachable, FindsBricksSealedByGold) {
  struct Case {
    const char* what;
    Map cells;
    std::vector<Cell> sealed;
  };
  const Case cases[] = {
      {"open wall", {"111111111111", "2.2.2.2.2.2."}, {}},
      {"gold shelf under a brick", {"1...........", "g..........."}, {}},  // reached around the side
      {"full gold floor", {"1.3.........", "gggggggggggg"}, {{0, 0}, {0, 2}}},
      {"gold box", {"ggg.........", "g1g.........", "ggg........."}, {{1, 1}}},
      {"box against the left edge", {"gg..........", "1g..........", "gg.........."}, {{1, 0}}},
      {"bricks do not block", {"..x.........", "111111111111"}, {}},
      {"empty and gold cells are never listed", {"gggggggggggg", "............"}, {}},
  };
  for (const Case& k : cases) EXPECT_EQ(unreachable(k.cells), k.sealed) << k.what;
}

TEST(LevelFor, HandcraftedBelowEight) {
  EXPECT_EQ(levelFor(0).name, "RAINBOW ROAD");
  EXPECT_EQ(levelFor(7).name, "MEGA CORE");
  EXPECT_FALSE(levelFor(7).procedural);
  // Comparing addresses shows that a handcrafted round is handed out as the table entry itself,
  // not as a copy.
  EXPECT_EQ(&levelFor(7), &LEVELS[7]);
  EXPECT_THROW(levelFor(-1), std::out_of_range);
}

// The address of round 9 is held while fifty more rounds are requested, so a cache that relocates
// its records as it grows would fail here.
TEST(LevelFor, CachesTheSameRecord) {
  const Level& a = levelFor(9);
  const Level* first = &a;
  for (int n = 10; n < 60; ++n) levelFor(n);  // other rounds must not move it
  EXPECT_EQ(&levelFor(9), first);
  EXPECT_EQ(levelFor(9).name, "SILENT SPIRAL");
  EXPECT_EQ(levelFor(9).map, generateLevel(9).map);
}

TEST(Levels, HandcraftedTable) {
  struct Row {
    const char* name;
    size_t rows;
  };
  const Row want[] = {{"RAINBOW ROAD", 8},  {"THE PYRAMID", 8}, {"SPACE INVADERS", 10}, {"THE FORTRESS", 9},
                      {"TWIN DIAMONDS", 8}, {"COPPER BARS", 9}, {"CHECKMATE", 7},       {"MEGA CORE", 10}};
  // want is indexed by round, so it needs one entry per handcrafted level, in table order.
  for (int i = 0; i < HANDCRAFTED; ++i) {
    const Level& lv = LEVELS[size_t(i)];
    EXPECT_EQ(lv.name, want[i].name);
    EXPECT_EQ(lv.map.size(), want[i].rows) << lv.name;
    EXPECT_FALSE(lv.procedural);
    for (const std::string& row : lv.map) {
      EXPECT_EQ(row.size(), 12u) << lv.name;
      EXPECT_EQ(row.find_first_not_of(".12345678sgx?"), std::string::npos) << lv.name;
    }
  }
  // Spot checks of a few rows against the tables.
  EXPECT_EQ(LEVELS[2].map[4], "5555?55?5555");
  EXPECT_EQ(LEVELS[3].map[4], "g.34x55x43.g");
  EXPECT_EQ(LEVELS[5].map[8], "xx..xxxx..xx");
  EXPECT_EQ(LEVELS[6].map[5], ".6.?.8.1.2.3");
  EXPECT_EQ(LEVELS[7].map[4], "s8766xx6678s");
}

}  // namespace
}  // namespace zk
