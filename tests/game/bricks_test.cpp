// Live bricks: construction, strikes, blasts on the wall clock, sparks and rings, the replaced-round guard.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/capsules.h"
#include "game/bricks.h"
#include "levels/level.h"
#include "support.h"

namespace zk {
namespace {

using Map = std::vector<std::string>;

// The world's timers stand in for the wall clock, and SetUp puts in place a recording sound tap
// and a scripted random source. A test then loads a map, strikes a brick and reads back the order
// of sounds, the points earned between them and the number of draws used. S is a reference into g,
// so it must stay declared after g, and g after w.
struct BricksTest : testing::Test {
  test::World w;
  Game& g = w.game;
  State& S = g.S;
  std::vector<std::string> sounds;  // "name arg +scoreDelta"
  // Holds the score at the last recorded sound. A test that sets S.score by hand between strikes
  // must set this too, or the next entry carries a false difference.
  long long lastScore = 0;
  std::deque<double> script;  // next values of the random source; 0.5 once empty
  // Counts the fallback draws of 0.5 as well as the scripted ones, so a test can tell how many
  // numbers a strike consumed.
  int draws = 0;

  void SetUp() override {
    g.sound.tap = [this](const char* name, double arg) {
      std::string e = name;
      // The argument is the brick's row, so "brick 1 +100" is a 100-point brick broken in row 1.
      // The suffix is left out when the score has not moved, as with gold or silver that survives.
      if (e == "brick") e += " " + std::to_string(int(arg));
      if (S.score != lastScore) e += " +" + std::to_string(S.score - lastScore);
      lastScore = S.score;
      sounds.push_back(e);
    };
    w.random.setSource([this] {
      ++draws;
      // The fallback of 0.5 lies above the 0.11 capsule threshold, so a plain brick drops nothing
      // unless a test scripts a lower roll.
      if (script.empty()) return 0.5;
      double v = script.front();
      script.pop_front();
      return v;
    });
  }

  // The round index n counts from 0 and matters for silver, whose hit points and value depend on
  // it.
  void load(const Map& m, int n = 0) { loadLevel(g, Level{"TEST", m, false, "", 0}, n); }

  // The brick made from cell (r, c), broken or not.
  Brick& at(int r, int c) {
    // This searches the brick list because S.brickAt answers null once a brick is broken, and the
    // tests need to inspect broken ones. Take the reference again after a load, which replaces the
    // bricks.
    for (Brick& b : S.bricks)
      if (b.r == r && b.c == c) return b;
    throw std::runtime_error("no brick at " + std::to_string(r) + "," + std::to_string(c));
  }

  size_t sparks() const {
    size_t n = 0;
    for (const Particle& p : S.parts) n += !p.ring;
    return n;
  }
  size_t rings() const { return S.parts.size() - sparks(); }
};

TEST_F(BricksTest, LoadRoundBuildsBricksInMapOrderAndTheGrid) {
  // Both start at values a fresh state would not have, so the test can tell a reset (sink) from a
  // value left alone (score).
  S.sink = 37;
  S.score = 1234;
  loadRound(g, 3);  // THE FORTRESS
  size_t cells = 0;
  for (const std::string& row : LEVELS[3].map)
    for (char ch : row) cells += ch != '.';
  ASSERT_EQ(S.bricks.size(), cells);
  EXPECT_EQ(S.sink, 0);
  EXPECT_EQ(S.score, 1234);  // nothing else of S is touched

  // The strict comparison also rules out two bricks made from the same cell.
  for (size_t i = 1; i < S.bricks.size(); ++i) {
    const Brick &a = S.bricks[i - 1], &b = S.bricks[i];
    EXPECT_TRUE(a.r < b.r || (a.r == b.r && a.c < b.c));
  }
  for (Brick& b : S.bricks) {
    // Comparing addresses shows that the grid leads to the very brick in the list, not to an equal
    // copy.
    EXPECT_EQ(S.brickAt(b.r, b.c), &b);
    // Cells are 54 wide and 24 high from the origin (276, 112): the brick at row 3, column 4 has
    // its corner at x 492, y 184.
    EXPECT_EQ(b.x, 276 + 54 * b.c);
    EXPECT_EQ(b.y, 112 + 24 * b.r);
    EXPECT_TRUE(b.alive);
    EXPECT_EQ(b.hit, 0);
  }
  struct Want {
    int r, c;
    char type;
    int color, hp, pts;
  };
  for (const Want& k : {Want{0, 0, 'g', 0, HP_INFINITE, 0}, Want{2, 2, 'n', 2, 1, 70}, Want{3, 3, '?', 0, 1, 150},
                        Want{4, 4, 'x', 0, 1, 100}, Want{3, 4, 'n', 3, 1, 80}}) {
    const Brick& b = at(k.r, k.c);
    EXPECT_EQ(b.type, k.type) << k.r << "," << k.c;
    // The 0 in the colour column of the other types is just filler, so colour is compared for
    // normal bricks alone.
    if (k.type == 'n') {
      EXPECT_EQ(b.color, k.color);
    }
    EXPECT_EQ(b.hp, k.hp);
    EXPECT_EQ(b.pts, k.pts);
  }
  // Outside the map, and empty cells, find nothing.
  for (auto [r, c] : {Cell{-1, 0}, Cell{0, -1}, Cell{0, 12}, Cell{9, 0}, Cell{1, 1}}) EXPECT_EQ(S.brickAt(r, c), nullptr);
}

TEST_F(BricksTest, GridIsEmptyBeforeTheFirstRound) {
  EXPECT_EQ(S.brickAt(0, 0), nullptr);
  EXPECT_EQ(S.brickAt(-1, -1), nullptr);
}

TEST_F(BricksTest, NormalBrickPointsByDigit) {
  load({"12345678...."});
  // The digit d gives colour index d - 1 and 40 + 10 * d points: '1' is colour 0 for 50 points,
  // '8' is colour 7 for 120.
  for (int d = 1; d <= 8; ++d) {
    EXPECT_EQ(at(0, d - 1).color, d - 1);
    EXPECT_EQ(at(0, d - 1).pts, 40 + 10 * d);
  }
}

TEST_F(BricksTest, SilverHitPointsAndPointsGrowWithTheRound) {
  struct Case {
    int round, hp, pts;
  };
  // The rows fit 2 + round / 8 hit points and 50 * (1 + round / 4) points in whole-number
  // division. Round 15 gives 2 + 1 = 3 hits and 50 * 4 = 200 points; round 16 gives 4 and 250.
  // They sit on both sides of the steps to catch an off-by-one.
  for (Case k : {Case{0, 2, 50}, Case{3, 2, 50}, Case{4, 2, 100}, Case{7, 2, 100}, Case{8, 3, 150}, Case{15, 3, 200},
                 Case{16, 4, 250}, Case{31, 5, 400}, Case{32, 6, 450}}) {
    load({"s..........."}, k.round);
    EXPECT_EQ(at(0, 0).hp, k.hp) << "round " << k.round;
    EXPECT_EQ(at(0, 0).pts, k.pts) << "round " << k.round;
  }
  loadRound(g, 8);  // QUANTUM HIVE has silver at (3, 0)
  EXPECT_EQ(at(3, 0).type, 's');
  EXPECT_EQ(at(3, 0).hp, 3);
  EXPECT_EQ(at(3, 0).pts, 150);
  loadRound(g, 4);  // TWIN DIAMONDS
  EXPECT_EQ(at(5, 5).hp, 2);
  EXPECT_EQ(at(5, 5).pts, 100);
}

// A ball, a bolt and Brickthrough all end in damage(); gold takes the strike without a change.
TEST_F(BricksTest, GoldOnlyFlashesAndRings) {
  load({"g1.........."});
  // A strike with byMega set breaks silver at once, so gold has to be shown to withstand it as
  // well as a plain strike.
  for (bool byMega : {false, true}) {
    Brick& b = at(0, 0);
    b.hit = 0;
    sounds.clear();
    damage(g, b, byMega);
    EXPECT_EQ(b.hit, 1);
    EXPECT_TRUE(b.alive);
    EXPECT_EQ(b.hp, HP_INFINITE);
    EXPECT_EQ(S.brickAt(0, 0), &b);
    EXPECT_EQ(sounds, std::vector<std::string>{"gold"});
    EXPECT_EQ(S.score, 0);
    // The last history entry counts broken bricks; a strike on gold must not add to it.
    EXPECT_EQ(S.hist.back(), 0);
    EXPECT_TRUE(S.parts.empty());
    EXPECT_TRUE(S.log.empty());
  }
}

TEST_F(BricksTest, SilverSurvivesThenBreaksWithTheMetalSound) {
  load({"s..........."});
  // In round 0 silver has two hit points: the first strike leaves one and throws five white sparks
  // from the brick's centre, and the second breaks it.
  Brick& b = at(0, 0);
  damage(g, b);
  EXPECT_EQ(b.hp, 1);
  EXPECT_EQ(b.hit, 1);
  EXPECT_TRUE(b.alive);
  ASSERT_EQ(S.parts.size(), 5u);
  for (const Particle& p : S.parts) {
    EXPECT_EQ(p.color, "#ffffff");
    EXPECT_EQ(p.x, 276 + 27);
    EXPECT_EQ(p.y, 112 + 12);
  }
  EXPECT_EQ(sounds, std::vector<std::string>{"metal"});
  EXPECT_EQ(S.score, 0);

  // Drops the five sparks of the first strike, so that the 14 counted below belong to the break
  // alone.
  S.parts.clear();
  damage(g, b);
  EXPECT_FALSE(b.alive);
  EXPECT_EQ(S.brickAt(0, 0), nullptr);
  EXPECT_EQ(sounds, (std::vector<std::string>{"metal", "metal +50"}));
  EXPECT_EQ(sparks(), 14u);
  EXPECT_EQ(S.parts.front().color, "#d9d7e6");
}

TEST_F(BricksTest, BrickthroughBreaksFreshSilverAtOnceForFullPoints) {
  // Round 8 gives silver three hit points and 150 points, so a single strike that breaks it must
  // have bypassed the count without reducing the pay.
  load({"s..........."}, 8);
  damage(g, at(0, 0), true);
  EXPECT_FALSE(at(0, 0).alive);
  EXPECT_EQ(S.score, 150);
}

TEST_F(BricksTest, BrokenBrickIsNotStruckAgain) {
  load({"1..........."});
  damage(g, at(0, 0));
  const auto parts = S.parts.size();
  // at() still returns the broken brick, so these calls do reach damage() with alive false and
  // must leave score, sparks and history as they are.
  damage(g, at(0, 0));
  damage(g, at(0, 0), true);
  EXPECT_EQ(S.score, 50);
  EXPECT_EQ(S.parts.size(), parts);
  EXPECT_EQ(S.hist.back(), 1);
}

// Score, history, sparks and ring come before the sound; the capsule roll comes after it.
TEST_F(BricksTest, BreakStepsComeInOrder) {
  load({"....3.......", "............"});
  Brick& b = at(0, 4);
  bool checked = false;
  // The expectations run inside the tap to see the state at the very moment of the sound. A failed
  // ASSERT leaves just this lambda, and a sound that never comes would skip them all; the checked
  // flag reveals both.
  g.sound.tap = [&](const char* name, double arg) {
    ASSERT_STREQ(name, "brick");
    EXPECT_EQ(arg, 0);
    EXPECT_EQ(S.score, 70);
    EXPECT_EQ(S.hist.back(), 1);
    EXPECT_FALSE(b.alive);
    EXPECT_EQ(S.brickAt(0, 4), nullptr);
    EXPECT_EQ(sparks(), 14u);
    EXPECT_EQ(rings(), 1u);
    EXPECT_EQ(S.caps.size(), 0u);
    script = {0.05};  // the capsule roll, drawn after the sound: below 0.11 drops
    checked = true;
  };
  damage(g, b);
  EXPECT_TRUE(checked);
  ASSERT_EQ(S.caps.size(), 1u);
  EXPECT_EQ(S.caps[0].x, b.x + 27);
  EXPECT_EQ(S.caps[0].y, b.y + 12);

  const Particle& ring = S.parts.back();
  ASSERT_TRUE(ring.ring);
  // Digit 3 has colour index 2, and this palette entry is the same colour as the literal that the
  // loop below compares with both sparks and ring.
  EXPECT_EQ(ring.color, palette::RAINBOW_BASE[2]);
  EXPECT_EQ(ring.r, 34);
  EXPECT_EQ(ring.life, 0.4);
  EXPECT_EQ(ring.max, 0.4);
  EXPECT_EQ(ring.w, 1.5);
  for (const Particle& p : S.parts) EXPECT_EQ(p.color, "#c39721");
}

TEST_F(BricksTest, ArcadeViewBreakHasNoRing) {
  g.view = View::arcade;
  load({"1..........."});
  damage(g, at(0, 0));
  EXPECT_EQ(sparks(), 14u);
  EXPECT_EQ(rings(), 0u);
}

// Sparks draw six numbers each; what is left over is the capsule roll (and dropCapsule's own roll).
TEST_F(BricksTest, CapsuleRollsByType) {
  // The roll is the number offered after the sparks, and extraDraws is how many draws follow them.
  // A plain brick that drops uses two, the roll and the choice of kind; '?' skips the roll and
  // uses one; 'x' uses none.
  struct Case {
    const char* cell;
    double roll;
    int extraDraws;
    size_t caps;
    size_t sparks;
  };
  // The pair 0.10999 and 0.11 fixes the comparison as strictly below 0.11.
  for (Case k : {Case{"1", 0.5, 1, 0, 14}, Case{"1", 0.10999, 2, 1, 14}, Case{"1", 0.11, 1, 0, 14},
                 Case{"s", 0.05, 2, 1, 14}, Case{"?", 0.5, 1, 1, 14}, Case{"x", 0.0, 0, 0, 26}}) {
    load({std::string(k.cell) + "..........."}, 20);
    S.parts.clear();
    S.caps.clear();
    Brick& b = at(0, 0);
    // Silver in round 20 would take four strikes (2 + 20 / 8); one hit point lets a single strike
    // break any of the types.
    b.hp = 1;
    g.sound.tap = [&](const char*, double) {
      // The roll is scripted once the sparks have taken their six numbers each, 14 * 6 = 84 for a
      // plain brick. Scripted earlier, it would be used up by the first spark.
      if (draws >= int(k.sparks) * 6) script = {k.roll};  // first sound after the sparks
    };
    draws = 0;
    damage(g, b);
    EXPECT_EQ(sparks(), k.sparks) << k.cell;
    EXPECT_EQ(draws - int(k.sparks) * 6, k.extraDraws) << k.cell << " roll " << k.roll;
    EXPECT_EQ(S.caps.size(), k.caps) << k.cell << " roll " << k.roll;
    // The explosive draws no roll, so its scripted number would otherwise remain in the queue.
    script.clear();
  }
}

TEST_F(BricksTest, MysteryBrickDropsNothingWhileThreeCapsulesFall) {
  load({"?..?........"});
  // Two blank capsules count towards the limit of three. The first '?' adds the third; the second
  // drops nothing, yet still breaks and pays its 150.
  S.caps.resize(2);
  damage(g, at(0, 0));
  ASSERT_EQ(S.caps.size(), 3u);
  EXPECT_TRUE(kindOf(S.caps[2].k)->good);
  damage(g, at(0, 3));
  EXPECT_EQ(S.caps.size(), 3u);
  EXPECT_FALSE(at(0, 3).alive);
  EXPECT_EQ(S.score, 300);
}

// One explosive in the middle of a block, another diagonal to it: links 70 ms apart, cells visited
// top to bottom, left to right, gold spared, bricks outside the 3 x 3 untouched. Runs while paused.
TEST_F(BricksTest, ExplosionChainVisitsNeighboursInOrderEvery70Ms) {
  load({"12g.........",
        "3x4.........",
        "56x71.......",
        "..8........."});
  // Blast links hang on the timers and not on game frames, so a pause must not hold them back.
  S.paused = true;
  damage(g, at(1, 1));
  EXPECT_EQ(sounds, (std::vector<std::string>{"brick 1 +100", "boom"}));
  EXPECT_EQ(S.shake, 10);
  EXPECT_EQ(S.flash, 0.35);
  ASSERT_EQ(S.log.size(), 1u);
  EXPECT_EQ(S.log[0].text, "DETONATION");
  EXPECT_EQ(S.log[0].cls, "HAZARD");
  EXPECT_EQ(S.log[0].st, "warn");
  const Particle& blast = S.parts.back();
  EXPECT_TRUE(blast.ring);
  EXPECT_EQ(blast.r, 110);
  EXPECT_EQ(blast.w, 6);
  EXPECT_EQ(blast.life, 0.45);
  EXPECT_EQ(blast.color, palette::HUD_RED);

  sounds.clear();
  // Lowers both values so that the second link visibly sets them again to 10 and 0.35.
  S.shake = 3;
  S.flash = 0;
  w.advanceMs(69);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(at(0, 0).alive);
  w.advanceMs(1);
  // These are the seven bricks around (1, 1) other than gold, row by row. The explosive at (2, 2)
  // comes last for its 100 points, and its boom sets off the next link.
  EXPECT_EQ(sounds, (std::vector<std::string>{"brick 0 +50", "brick 0 +60", "brick 1 +70", "brick 1 +80",
                                              "brick 2 +90", "brick 2 +100", "brick 2 +100", "boom"}));
  EXPECT_EQ(S.shake, 10);
  EXPECT_EQ(S.flash, 0.35);
  EXPECT_EQ(S.log.size(), 2u);
  EXPECT_TRUE(at(0, 2).alive);   // gold spared
  EXPECT_TRUE(at(2, 3).alive);   // next link's cell, not yet
  // The first explosive plus the seven bricks of this link; gold is not counted.
  EXPECT_EQ(S.hist.back(), 8);

  sounds.clear();
  w.advanceMs(69);
  EXPECT_TRUE(sounds.empty());
  w.advanceMs(1);
  EXPECT_EQ(sounds, (std::vector<std::string>{"brick 2 +110", "brick 3 +120"}));
  EXPECT_TRUE(at(2, 4).alive);  // outside both blasts
  EXPECT_TRUE(at(0, 2).alive);
  w.advanceMs(500);
  EXPECT_EQ(sounds.size(), 2u);
  // No timer may be left waiting once a link finds no further explosive.
  EXPECT_EQ(w.timers.pending(), 0u);
}

TEST_F(BricksTest, ArcadeBlastRingIsWarm) {
  g.view = View::arcade;
  load({"x..........."});
  damage(g, at(0, 0));
  EXPECT_EQ(S.parts.back().color, palette::WARM_PRIMARY_0);
  EXPECT_EQ(rings(), 1u);  // the blast ring only; no break ring in this view
}

TEST_F(BricksTest, CornerExplosiveBlastsOnlyCellsInsideTheMap) {
  struct Case {
    Map map;
    Cell blast;
    std::vector<Cell> broken, standing;
  };
  // Of the eight neighbours of a corner cell just three lie inside the map. The standing bricks
  // are at least two cells away.
  const Case cases[] = {
      {{"x1.1........", "11..........", "1..........."}, {0, 0}, {{0, 1}, {1, 0}, {1, 1}}, {{0, 3}, {2, 0}}},
      {{"........1...", "..........11", "..........1x"}, {2, 11}, {{1, 10}, {1, 11}, {2, 10}}, {{0, 8}}},
  };
  for (const Case& k : cases) {
    load(k.map);
    damage(g, at(k.blast.first, k.blast.second));
    w.advanceMs(70);
    for (auto [r, c] : k.broken) EXPECT_FALSE(at(r, c).alive) << r << "," << c;
    for (auto [r, c] : k.standing) EXPECT_TRUE(at(r, c).alive) << r << "," << c;
  }
}

// Dynamite calls explode before the brick's own strike; a brick that survives that strike goes in the blast.
TEST_F(BricksTest, DynamiteBlastTakesTheSurvivingBrickItself) {
  load({"s1.........."});
  Brick& b = at(0, 0);
  // explode() only schedules the blast, so the strike that follows takes silver from two hit
  // points to one. At 70 ms the blast, which covers its own centre cell, takes the last one.
  explode(g, b);
  damage(g, b);
  EXPECT_TRUE(b.alive);
  w.advanceMs(70);
  EXPECT_FALSE(b.alive);
  EXPECT_FALSE(at(0, 1).alive);
  EXPECT_EQ(S.score, 50 + 50);
}

// A blast step that outlives its round strikes nothing of what replaced it.
TEST_F(BricksTest, BlastOfAReplacedRoundTouchesNothing) {
  const Map map = {"1x1.........", "111........."};
  struct Case {
    const char* what;
    void (*replace)(BricksTest&);
  };
  // Reloading the same map is the hard case: live bricks sit in the very cells the old blast aims
  // at, so checking for an empty cell would not protect them. The blast has to know that its round
  // is gone.
  const Case cases[] = {
      {"new round", [](BricksTest& t) { t.load({"1x1.........", "111........."}); }},
      {"title", [](BricksTest& t) { clearRound(t.g); }},
      {"title then a new game", [](BricksTest& t) {
         clearRound(t.g);
         t.load({"1x1.........", "111........."});
       }},
      {"next round index", [](BricksTest& t) { loadRound(t.g, 0); }},
  };
  for (const Case& k : cases) {
    load(map);
    S.score = 0;
    lastScore = 0;
    damage(g, at(0, 1));
    // Swaps the round 30 ms into the 70 ms wait; the 200 ms below then run well past the moment
    // the old blast was due.
    w.advanceMs(30);
    k.replace(*this);
    const long long score = S.score;
    const size_t log = S.log.size();
    sounds.clear();
    w.advanceMs(200);
    EXPECT_TRUE(sounds.empty()) << k.what;
    EXPECT_EQ(S.score, score) << k.what;
    EXPECT_EQ(S.log.size(), log) << k.what;
    for (const Brick& b : S.bricks) EXPECT_TRUE(b.alive) << k.what << " " << b.r << "," << b.c;
  }
}

TEST_F(BricksTest, FullParticleListStillTakesRings) {
  load({"1x.........."});
  // 700 particles is the limit at which sparks are refused. The fillers are rings, so sparks()
  // stays at 0 and any spark that slipped through would show.
  for (int i = 0; i < 700; ++i) ping(g, 0, 0, "#000000");
  damage(g, at(0, 0));
  EXPECT_EQ(sparks(), 0u);
  EXPECT_EQ(S.parts.size(), 701u);  // the HUD break ring
  damage(g, at(0, 1));
  EXPECT_EQ(S.parts.size(), 703u);  // break ring and blast ring
  EXPECT_EQ(S.score, 150);
}

TEST_F(BricksTest, BurstFillsUpToTheLimit) {
  // Leaves room for five, so the burst must be cut short rather than refused whole or allowed past
  // 700.
  for (int i = 0; i < 695; ++i) ping(g, 0, 0, "#000000");
  burst(g, 10, 20, "#123456");
  EXPECT_EQ(S.parts.size(), 700u);
  EXPECT_EQ(sparks(), 5u);
}

TEST_F(BricksTest, SparkTakesItsNumbersInOrder) {
  // angle, speed, life, size, rot, vr
  script = {0.25, 0.0, 0.0, 0.5, 0.5, 1.0 - 0x1p-53};
  burst(g, 100, 200, "#abcdef", 1, 200);
  ASSERT_EQ(S.parts.size(), 1u);
  const Particle& p = S.parts[0];
  EXPECT_FALSE(p.ring);
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 200);
  EXPECT_NEAR(p.vx, 0, 1e-12);         // angle pi/2, speed 60
  // At angle pi/2 the whole speed of 60 points down the screen, and a fixed upward 80 is taken
  // off, leaving -20.
  EXPECT_NEAR(p.vy, 60 - 80, 1e-12);
  EXPECT_EQ(p.life, 0.4);
  // The draw of 0 gives a life of 0.4 while max is 0.9, so unlike the break ring a spark need not
  // start with life equal to max.
  EXPECT_EQ(p.max, 0.9);
  EXPECT_EQ(p.size, 3.5);
  EXPECT_EQ(p.rot, 3);
  EXPECT_NEAR(p.vr, 10, 1e-9);
  EXPECT_EQ(p.color, "#abcdef");
}

TEST_F(BricksTest, PopupStartsAtAgeZero) {
  popup(g, 5, 6, "HELLO");
  popup(g, 7, 8, "1UP!", palette::P_ACCENT);
  ASSERT_EQ(S.popups.size(), 2u);
  EXPECT_EQ(S.popups[0].color, palette::P_TEXT);
  EXPECT_EQ(S.popups[0].t, 0);
  EXPECT_EQ(S.popups[1].text, "1UP!");
  EXPECT_EQ(S.popups[1].color, "#16bdfa");
}

TEST_F(BricksTest, BrickColors) {
  Brick b;
  b.type = 'n';
  b.color = 5;
  EXPECT_STREQ(brickColor(b), "#4ea1fd");
  // The colour index is still 5 here and below, which shows that the type decides first and the
  // index counts for normal bricks alone.
  b.type = 's';
  EXPECT_STREQ(brickColor(b), "#d9d7e6");
  b.type = 'x';
  EXPECT_STREQ(brickColor(b), "#d54173");
  b.type = '?';
  EXPECT_STREQ(brickColor(b), "#a088fc");
}

}  // namespace
}  // namespace zk
