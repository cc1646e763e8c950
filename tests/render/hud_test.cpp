// The HUD view: the rules its panels follow, and pixel probes of each panel, the field, bricks and balls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <string>

#include "game/game.h"
#include "game/brick.h"
#include "levels/level.h"
#include "render/drawing.h"
#include "render/hud.h"
#include "probe.h"

namespace zk {
namespace {

using test::Ink;
using test::Px;

// ---- rules ----

class HudRules : public test::LayerProbe {};

TEST_F(HudRules, ChamferCutsEveryCorner) {
  auto p = chamferPoints(10, 20, 100, 50, 8);
  std::array<Pt, 8> want = {{{18, 20}, {102, 20}, {110, 28}, {110, 62}, {102, 70}, {18, 70}, {10, 62}, {10, 28}}};
  EXPECT_EQ(p, want);
}

TEST_F(HudRules, MinutesAndSecondsPastTheHour) {
  struct Case {
    double t;
    const char* text;
  } cases[] = {{0, "00:00"},       {59.99, "00:59"},   {61, "01:01"},    {5999.9, "99:59"},
               {6000, "100:00"},   {7384.5, "123:04"}, {-3, "00:00"}};
  for (auto c : cases) EXPECT_EQ(mmss(c.t), c.text) << c.t;
}

TEST_F(HudRules, ClockRollsOverAtMidnightUtcWhateverTheZone) {
  // 2024-02-29 23:59:59 UTC, a leap day: one second later it is March.
  const double lastSecond = 1709251199000.0;
  const char* zone = std::getenv("TZ");
  std::string saved = zone ? zone : "";
  ::setenv("TZ", "Pacific/Kiritimati", 1);  // fourteen hours ahead: already the next afternoon there
  ::tzset();
  EXPECT_EQ(clockText(lastSecond + 999), "29 FEB 2024   23:59:59 UTC");
  EXPECT_EQ(clockText(lastSecond + 1000), "01 MAR 2024   00:00:00 UTC");
  EXPECT_EQ(clockText(1704067200000.0 - 1), "31 DEC 2023   23:59:59 UTC");
  zone ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
}

TEST_F(HudRules, HeatColourRoundsHalvesUp) {
  struct Case {
    double speed;
    bool stuck, mega;
    int r, g, b;
  } cases[] = {
      {0, false, false, 18, 199, 191},    {400, false, false, 18, 199, 191}, {540, false, false, 135, 168, 118},
      {680, false, false, 251, 136, 45},  {900, false, false, 251, 136, 45}, {680, true, false, 18, 199, 191},
      {0, true, true, 251, 136, 45},      {400, false, true, 251, 136, 45},
  };
  for (auto c : cases) {
    Ball b;
    b.vx = c.speed * 0.6, b.vy = -c.speed * 0.8, b.stuck = c.stuck;
    Color col = heatColor(ballHeat(b, c.mega));
    EXPECT_EQ(std::lround(col.r * 255), c.r) << c.speed << (c.stuck ? " stuck" : "") << (c.mega ? " mega" : "");
    EXPECT_EQ(std::lround(col.g * 255), c.g) << c.speed;
    EXPECT_EQ(std::lround(col.b * 255), c.b) << c.speed;
  }
}

TEST_F(HudRules, TimelineWindowScrollsByWholeWindows) {
  struct Case {
    int round, base, cur;
  } cases[] = {{0, 0, 0}, {7, 0, 7}, {8, 8, 0}, {15, 8, 7}, {16, 16, 0}, {100, 96, 4}};
  for (auto c : cases) {
    TimelineWindow w = timelineWindow(c.round);
    EXPECT_EQ(w.base, c.base) << c.round;
    EXPECT_EQ(w.cur, c.cur) << c.round;
  }
}

TEST_F(HudRules, ActiveSystemsListThreeInTheirOrder) {
  Effects fx;
  fx.repel = 3, fx.slow = 11.94, fx.laser = 5, fx.dynamite = 20;
  ActiveSystems a = activeSystems(fx);
  ASSERT_EQ(a.n, 3);
  EXPECT_EQ(a.more, 1);
  EXPECT_STREQ(a.shown[0].label, "LASERS");
  EXPECT_STREQ(a.shown[1].label, "DYNAMITE");
  EXPECT_STREQ(a.shown[2].label, "SLOW");
  EXPECT_EQ(a.shown[1].color, HUD.orange);
  EXPECT_EQ(secondsText(a.shown[2].left), "11.9S");
  EXPECT_EQ(secondsText(0.04), "0.0S");
  EXPECT_EQ(activeSystems(Effects{}).n, 0);
}

TEST_F(HudRules, LedgerTextsShortenToTheirRoom) {
  Raster r(10, 10);
  Canvas& c = r.ctx();
  const Font f = FU(12.5);
  c.font = f;
  auto width = [&](std::string_view s) { return c.measureText(s).width; };

  const std::string fits = "RUN 3";
  EXPECT_EQ(shortenToFit(c, f, fits, 128), fits);

  const std::string long_ = "CAPSULE MAGNETISM ENGAGED";
  ASSERT_GT(width(long_), 128);
  std::string s = shortenToFit(c, f, long_, 128);
  EXPECT_TRUE(s.ends_with("\u2026"));
  EXPECT_LE(width(s), 128);
  // Only as short as it must be: one character more would not fit.
  std::string body = s.substr(0, s.size() - 3);
  EXPECT_GT(width(long_.substr(0, body.size() + 1) + "\u2026"), 128);

  // The first step takes two characters of the text.
  const double oneStep = width(long_.substr(0, long_.size() - 2) + "\u2026");
  EXPECT_EQ(shortenToFit(c, f, long_, oneStep), long_.substr(0, long_.size() - 2) + "\u2026");

  // Four characters or fewer stay whole; a squeezed text stops at four with its ellipsis.
  EXPECT_EQ(shortenToFit(c, f, "WXYZ", 1), "WXYZ");
  EXPECT_EQ(shortenToFit(c, f, "WIDEST TEXT", 1), "WID\u2026");
  // Characters beyond ASCII are dropped whole.
  EXPECT_EQ(shortenToFit(c, f, "\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9", 1), "\u00c9\u00c9\u00c9\u2026");
  EXPECT_EQ(c.font, f);
}

TEST_F(HudRules, TextAlignmentIgnoresTheTrailingLetterSpace) {
  resize(g, layers, 1200, 1);
  Canvas c(layers.game.cairo());
  auto inkOf = [&](TextAlign align, double spacing) {
    layers.game.clear();
    c.reset();
    txt(c, "HI-SCORE", 600, 100, FU(15), hex(0xffffff), align, spacing);
    EXPECT_EQ(c.letterSpacing, 0);
    return ink(300, 80, 900, 110, [](Px p) { return p.a > 60; });
  };
  Ink right0 = inkOf(TextAlign::right, 0), right6 = inkOf(TextAlign::right, 6);
  EXPECT_EQ(right6.x1, right0.x1);
  EXPECT_NEAR(right0.x1, 600, 2);
  EXPECT_GT(right6.x1 - right6.x0, right0.x1 - right0.x0 + 30);  // seven spaces between eight letters
  Ink centre0 = inkOf(TextAlign::center, 0), centre6 = inkOf(TextAlign::center, 6);
  EXPECT_NEAR((centre6.x0 + centre6.x1) / 2.0, (centre0.x0 + centre0.x1) / 2.0, 1);
  EXPECT_NEAR((centre6.x0 + centre6.x1) / 2.0, 600, 2);
  Ink left6 = inkOf(TextAlign::left, 6), left0 = inkOf(TextAlign::left, 0);
  EXPECT_EQ(left6.x0, left0.x0);
}

// ---- pixel probes ----

class HudDraw : public test::LayerProbe {
 protected:
  void SetUp() override {
    resize(g, layers, 1200, 1);
    g.view = View::hud;
    g.S.mode = Mode::play;
    g.S.bricks.reserve(64);  // references from addBrick stay valid
    g.utc = [this] { return utcMs; };
  }

  static std::function<bool(Px)> near(Color c, int tol = 40) {
    int r = int(std::lround(c.r * 255)), gg = int(std::lround(c.g * 255)), b = int(std::lround(c.b * 255));
    return [=](Px p) { return p.a > 150 && std::abs(p.r - r) < tol && std::abs(p.g - gg) < tol && std::abs(p.b - b) < tol; };
  }
  static bool white(Px p) { return p.a > 150 && p.r > 200 && p.g > 200 && p.b > 200; }
  // A lit bar or mark over the dark glass.
  static bool lit(Px p) { return p.a > 200 && p.g > 110; }

  LogEntry entry(const std::string& text, const std::string& st, double t = 65) { return {t, text, "BALL", st}; }

  double utcMs = 1709251199000.0;  // 2024-02-29 23:59:59 UTC
};

TEST_F(HudDraw, TitleShowsOverlayFrameAndHeader) {
  g.S.mode = Mode::title;
  addBrick('n', 0, 0);  // the field and bricks stay hidden on the title
  frame();
  Px middle = at(600, 400), corner = at(1150, 700);
  EXPECT_GT(middle.a, corner.a + 40);  // the vignette is darker in the middle
  EXPECT_NEAR(middle.r, 4, 2);
  EXPECT_GT(ink(470, 752, 730, 768, near(HP.primary)).n, 40);       // "H · HALL OF FAME"
  EXPECT_GT(ink(1110, 758, 1170, 774, near(HUD.orange)).n, 20);     // "VURO"
  EXPECT_GT(ink(88, 22, 300, 40, brighterThan(180)).n, 80);          // wordmark
  EXPECT_GT(ink(5, 300, 9, 500, [](Px p) { return p.a > 30; }).n, 100);  // the frame's left side
  EXPECT_EQ(ink(FIELD.left, 112, FIELD.left + 54, 136, near(RAINBOW[0].base, 60)).n, 0);
}

TEST_F(HudDraw, HeaderSubLineByModeAndAudio) {
  auto subLine = [&](const std::function<bool(Px)>& t) { return ink(860, 42, 1170, 56, t); };
  auto muted = near(HP.textMuted, 30), accent = near(HP.accent, 30);
  g.S.mode = Mode::title;
  g.S.time = std::numbers::pi / 6;  // the pulse at its brightest
  frame();
  EXPECT_GT(subLine(accent).n, 60);  // "♪  PRESS M FOR MUSIC"

  w.sound.useOffline(48000);
  w.sound.init();
  ASSERT_TRUE(g.sound.ready());
  frame();
  Ink hi = subLine(muted);
  EXPECT_EQ(subLine(accent).n, 0);
  EXPECT_GT(hi.n, 30);  // "HI-SCORE 0"
  EXPECT_NEAR(hi.x1, 1166, 2);

  g.S.mode = Mode::play;
  frame();
  Ink round = subLine(muted);  // "ROUND 01 · 0 BRICKS REMAINING", far longer
  EXPECT_LT(round.x0, hi.x0 - 80);
}

TEST_F(HudDraw, ClockShowsTheInjectedUtcTime) {
  auto clockInk = [&] { return ink(900, 22, 1170, 38, [](Px p) { return p.a > 100; }); };
  // The reference: the same text through txt on a blank layer.
  Layers ref;
  resize(g, ref, 1200, 1);
  Canvas rc(ref.game.cairo());
  txt(rc, "01 MAR 2024   00:00:00 UTC", 1166, 34, FD(11), HP.text, TextAlign::right, 1);
  int refN = 0, refX0 = 10000;
  for (int y = 22; y < 38; ++y)
    for (int x = 900; x < 1170; ++x)
      if (ref.game.at(x, y).a > 100) ++refN, refX0 = std::min(refX0, x);

  utcMs += 1000;  // midnight
  frame();
  Ink midnight = clockInk();
  EXPECT_NEAR(midnight.n, refN, refN / 20);
  EXPECT_EQ(midnight.x0, refX0);
  utcMs -= 1000;  // a second before: other digits, other ink
  frame();
  EXPECT_NE(clockInk().n, midnight.n);
}

TEST_F(HudDraw, FieldAndPanelsInPlaceAtBothScales) {
  for (double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    resize(g, layers, 1200, dpr);
    frame();
    Px field = at(610, 410);
    EXPECT_NEAR(field.a, 0.64 * 255, 2);
    EXPECT_NEAR(field.b, 16, 2);
    EXPECT_GT(at(276 + 54 * 3, 410).a, field.a);  // a column border of the sector grid
    EXPECT_GT(at(610, 400).a, field.a);           // every second brick row
    EXPECT_GT(at(273, 400).a, 60);                // the field's frame
    EXPECT_GT(at(273, 70).g, 150);                // the accent at its corner
    // The three panels' glass, away from their texts.
    for (auto [x, y] : {std::pair{30.0, 300.0}, {1170.0, 300.0}, {30.0, 740.0}, {1170.0, 720.0}}) {
      Px p = at(x, y);
      EXPECT_NEAR(p.a, 0.74 * 255, 3) << x << "," << y;
      EXPECT_NEAR(p.r, 5, 2) << x << "," << y;
    }
    // Titles: PILOT TELEMETRY in the display face, the strips' in muted capitals.
    EXPECT_GT(ink(40, 90, 200, 104, brighterThan(150)).n, 40);
    EXPECT_GT(ink(960, 90, 1100, 104, brighterThan(150)).n, 40);
    EXPECT_GT(ink(36, 662, 160, 675, near(HP.textMuted, 30)).n, 30);
    // The defence line's dashes, orange and faint, and the outer frame.
    // Four units in ten of two pixel rows per scale step.
    Ink dashes = ink(276, 763, 924, 765, [](Px p) { return p.a > 0 && p.r > p.b + 10; });
    EXPECT_GT(dashes.n, 0.3 * 648 * 2 * dpr);
    EXPECT_LT(dashes.n, 0.5 * 648 * 2 * dpr);
    EXPECT_GT(at(277, 764).r, at(282, 764).r + 10);  // a dash, then a gap
    EXPECT_GT(at(6, 400).a, 60);
  }
}

TEST_F(HudDraw, FrameSidesEvenAcrossTheCopiedBandsAtAnyScale) {
  // The frame is copied in bands; a seam would show as a doubled or missing pixel along its sides.
  for (double cssW : {1200.0, 1080.0, 1500.0, 2400.0}) {
    resize(g, layers, cssW, 1);
    frame();
    const int x = int(6 * g.scale);
    const Px ref = layers.game.at(x, int(400 * g.scale));
    EXPECT_GT(ref.a, 60) << cssW;
    for (int y = int(45 * g.scale); y < int(755 * g.scale); ++y) {
      Px p = layers.game.at(x, y);
      ASSERT_TRUE(p.a == ref.a && p.g == ref.g) << cssW << " row " << y;
    }
  }
}

TEST_F(HudDraw, TelemetryBarsFollowTheGame) {
  // Bars run from their colour to HP.accent: lit means bright, the colour shows at the start.
  auto filled = [&](int row, double frac) { return lit(at(76 + 146 * frac, 126 + 60 * row + 34)); };
  auto startsIn = [&](int row, Color c) { return near(c, 40)(at(77, 126 + 60 * row + 34)); };
  g.S.score = 25000, g.S.nextLifeAt = 40000;  // a quarter of the way to the next life
  g.hiScore = 50000;                          // half the record
  g.S.lives = 5;                              // full
  for (int i = 0; i < 4; ++i) addBrick('n', 0, i);
  addBrick('g', 1, 0, HP_INFINITE);
  g.S.bricks[0].alive = false;  // a quarter of the breakable bricks broken
  frame();
  EXPECT_TRUE(filled(0, 0.2));
  EXPECT_FALSE(filled(0, 0.3));
  EXPECT_TRUE(filled(1, 0.45));
  EXPECT_FALSE(filled(1, 0.55));
  EXPECT_TRUE(filled(2, 0.2));
  EXPECT_FALSE(filled(2, 0.3));
  EXPECT_TRUE(filled(3, 0.98));
  EXPECT_TRUE(startsIn(0, HP.primary));
  EXPECT_TRUE(startsIn(3, HUD.green));

  // The score passes the record: its bar clamps full and the value follows the score.
  g.S.score = 80000;
  g.S.lives = 0;
  frame();
  EXPECT_TRUE(filled(1, 0.98));
  EXPECT_FALSE(filled(3, 0.02));
  // ROUND's value is orange.
  EXPECT_GT(ink(180, 254, 226, 270, near(HUD.orange)).n, 10);
}

TEST_F(HudDraw, ActiveSystemsNominalOrListed) {
  auto dot = [&] { return near(HUD.green, 30)(at(42, 391)); };
  auto plusOne = [&] { return ink(215, 364, 240, 376, brighterThan(70)).n; };
  frame();
  EXPECT_TRUE(dot());
  EXPECT_GT(ink(52, 386, 200, 396, near(HP.textMuted, 30)).n, 40);  // ALL SYSTEMS NOMINAL
  EXPECT_EQ(plusOne(), 0);

  g.S.effects.laser = 12, g.S.effects.dynamite = 10, g.S.effects.fast = 5, g.S.effects.repel = 6;
  frame();
  EXPECT_FALSE(dot());
  EXPECT_GT(plusOne(), 8);
  // Entry 0 full, entry 1 half and orange, entry 2 half and its label red.
  EXPECT_TRUE(lit(at(112 + 94, 390)));
  EXPECT_TRUE(near(HUD.orange, 40)(at(113, 410)));
  EXPECT_TRUE(lit(at(112 + 44, 410)));
  EXPECT_FALSE(lit(at(112 + 52, 410)));
  EXPECT_GT(ink(38, 424, 100, 435, [](Px p) { return p.r > 150 && p.r > p.g + 60; }).n, 15);
}

TEST_F(HudDraw, LedgerNewestBandStatusDotsFooter) {
  // The end of "AWAITING TELEMETRY…", where a first entry has nothing muted.
  auto awaiting = [&] { return ink(1040, 157, 1110, 167, brighterThan(70)).n; };
  frame();
  EXPECT_GT(awaiting(), 40);
  EXPECT_EQ(ink(956, 142, 958, 172, near(HUD.orange)).n, 0);

  const char* st[] = {"good", "bad", "warn", "info"};
  for (int i = 0; i < 20; ++i) g.S.log.push_back(entry("EVENT " + std::to_string(i), st[i % 4], 10.0 * i));
  frame();
  EXPECT_EQ(awaiting(), 0);
  EXPECT_GT(ink(956, 142, 958, 172, near(HUD.orange, 10)).n, 25);  // the newest's edge
  Color dots[] = {HUD.green, HUD.red, HUD.orange, HP.primary};
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(near(dots[i % 4], 40)(at(1146, 142 + 32 * i + 15))) << i;
  EXPECT_FALSE(near(HUD.green, 60)(at(1146, 142 + 32 * 15 + 15)));  // only fifteen rows
  // "20 RECORDS / ROUND 01" in the footer.
  EXPECT_GT(ink(960, 618, 1130, 630, brighterThan(70)).n, 60);
}

TEST_F(HudDraw, LedgerShortensLongTexts) {
  g.S.log.push_back(entry("CAPSULE MAGNETISM ENGAGED AND MORE", "info"));
  frame();
  // Nothing of the text reaches the status dot's column.
  EXPECT_EQ(ink(1134, 142, 1140, 160, white).n, 0);
  Ink text = ink(1004, 142, 1140, 160, white);
  EXPECT_LE(text.x1, 1004 + 128);
  EXPECT_GT(text.x1, 1004 + 100);
}

TEST_F(HudDraw, BallVectorSpeedAndPosition) {
  auto speedOrange = [&] { return ink(150, 690, 205, 710, near(HUD.orange)).n; };
  auto barOrange = [&] { return near(HUD.orange, 50)(at(39, 729)); };
  auto position = [&] { return ink(36, 756, 225, 770, brighterThan(60)); };
  frame();  // no ball
  Ink none = position();
  EXPECT_GT(none.n, 30);
  EXPECT_EQ(speedOrange(), 0);

  Ball& b = addBall(450.5, 300.25);
  b.vx = 680 * 0.6, b.vy = -680 * 0.8;
  frame();
  EXPECT_GT(speedOrange(), 30);
  EXPECT_TRUE(barOrange());
  EXPECT_TRUE(lit(at(236, 729)));  // full
  Ink line = position();  // "X 450.5 · Y 300.3 · RET 00" is longer than "NO BALL IN PLAY"
  EXPECT_GT(line.x1, none.x1 + 10);

  b.vx = 400 * 0.6, b.vy = -400 * 0.8;
  frame();
  EXPECT_EQ(speedOrange(), 0);
  EXPECT_FALSE(barOrange());
  EXPECT_TRUE(near(HP.primary, 50)(at(39, 729)));
  EXPECT_TRUE(lit(at(38 + 200 * 0.55, 729)));
  EXPECT_FALSE(lit(at(38 + 200 * 0.65, 729)));
}

TEST_F(HudDraw, StuckBallReadsZeroSpeed) {
  Ball& b = addBall(600, 722);
  b.stuck = true, b.vx = 300, b.vy = -300;
  frame();
  EXPECT_FALSE(lit(at(40, 729)));  // an empty speed bar
  g.S.balls[0].stuck = false;
  frame();
  EXPECT_TRUE(lit(at(40, 729)));
}

TEST_F(HudDraw, TimelineMarkerAndGeneratedRounds) {
  auto marker = [&](int slot) { return near(HUD.orange, 30)(at(962 + 200.0 * slot / 7, 719)); };
  auto generatedNumbers = [&] {
    return ink(950, 741, 1175, 752, [](Px p) { return p.g > p.r + 50 && p.b > p.r + 50; }).n;
  };
  g.S.round = 7;  // round 08: the window 01-08, marker at the right end
  frame();
  EXPECT_TRUE(marker(7));
  EXPECT_FALSE(marker(0));
  EXPECT_EQ(generatedNumbers(), 0);
  g.S.round = 8;  // round 09: the window 09-16, marker at the left end, the rest generated
  frame();
  EXPECT_TRUE(marker(0));
  EXPECT_FALSE(marker(7));
  EXPECT_GT(generatedNumbers(), 40);
  // "∞ GEN" in place of "LIVE · SYNCED", and the seed line.
  EXPECT_GT(ink(1120, 662, 1163, 676, brighterThan(70)).n, 10);
  EXPECT_EQ(ink(1080, 662, 1110, 676, brighterThan(70)).n, 0);
  EXPECT_GT(ink(1060, 758, 1170, 770, brighterThan(60)).n, 40);
  g.S.hist[HIST_LEN - 1] = 8;
  frame();
  EXPECT_TRUE(near(HUD.orange, 30)(at(962 + 4.2 * 47 + 1, 700)));
}

TEST_F(HudDraw, HudBrickImagesByType) {
  addBrick('n', 0, 0, 1, 3);
  Brick& silver = addBrick('s', 0, 1, 4);
  addBrick('g', 0, 2, HP_INFINITE);
  addBrick('x', 0, 3);
  addBrick('?', 0, 4);
  g.S.time = 4;  // the sweep is far from these bricks
  frame();
  auto& sprites = layers.drawing->brickSprites;
  for (const char* key : {"hn3", "hs4", "hg", "hx", "h?"}) EXPECT_TRUE(sprites.count(key)) << key;
  // The edge light down each tile's left side in its colour.
  auto edge = [&](int c) { return at(FIELD.left + BW * c + 3, BRICK_TOP + 14); };
  EXPECT_TRUE(near(RAINBOW[3].base, 40)(edge(0)));
  EXPECT_TRUE(near(HUD.orange, 40)(edge(2)));
  EXPECT_TRUE(near(HP.accent, 40)(edge(4)));
  // One pip per hit point, right to left, at most four.
  auto pips = [&] {
    int n = 0;
    for (int i = 0; i < 6; ++i) n += near(hex(0xdfe8f2), 30)(at(silver.x + 42 - 5 * i + 1.5, silver.y + 16.5));
    return n;
  };
  EXPECT_EQ(pips(), 4);
  silver.hp = 2;
  frame();
  EXPECT_EQ(pips(), 2);
  EXPECT_TRUE(sprites.count("hs2"));
  silver.hp = 9;
  frame();
  EXPECT_EQ(pips(), 4);
}

TEST_F(HudDraw, HitFlashAndExplosivePulse) {
  Brick& b = addBrick('n', 0, 0, 1, 5);
  Brick& x = addBrick('x', 0, 6);
  g.S.time = 4;
  auto pulse = [&](double t) {
    g.S.time = t;
    frame();
    return at(x.x + 40, x.y + 18).r;
  };
  int high = pulse((std::numbers::pi / 2 - 6) / 7 + 2 * std::numbers::pi / 7 * 3);
  int low = pulse((3 * std::numbers::pi / 2 - 6) / 7 + 2 * std::numbers::pi / 7 * 3);
  EXPECT_GT(high, low + 40);

  g.S.time = 4;
  frame();
  Px before = at(b.x + 27, b.y + 14);
  b.hit = 1;
  frame();
  Px lit = at(b.x + 27, b.y + 14);
  EXPECT_GT(lit.r, before.r + 60);
  b.hit = 0;
  frame();
  const int quiet = at(b.x + 27, b.y - 1).r;
  b.hit = 0.4;  // the outline has grown three units out
  frame();
  EXPECT_GT(at(b.x + 27, b.y - 1).r, quiet + 40);
}

TEST_F(HudDraw, LightSweepCrossesEachBrickInTurn) {
  Brick& b = addBrick('n', 2, 5, 1, 6);
  // The band is brightest where b.x + 0.6 b.y - S = -20, S = (260 t mod 1400) + 76.
  const double tPeak = (b.x + 0.6 * b.y + 20 - 76) / 260;
  // Ten units down the tile the leaning band's middle is one unit right of its top-left corner.
  const double mid = 260 * tPeak + 76 - 0.6 * b.y + 1;
  auto lum = [&](double t, double x, double y) {
    g.S.time = t;
    frame();
    Px p = at(x, y);
    return p.r + p.g + p.b;
  };
  int lit = lum(tPeak, mid, b.y + 12);
  int dark = lum(tPeak + 2, mid, b.y + 12);
  EXPECT_GT(lit, dark + 40);
  EXPECT_EQ(lum(tPeak + 1400.0 / 260, mid, b.y + 12), lit);  // once per cycle
}

TEST_F(HudDraw, BallsHeatWithSpeedAndCarryAReticle) {
  auto trailAt = [&](double speed, bool mega) {
    g.S.balls.clear();
    g.S.effects.mega = mega ? 5 : 0;
    Ball& b = addBall(600, 400);
    b.vx = 0, b.vy = -speed;
    for (int i = 0; i < 12; ++i) b.trail.push({600, 400.0 + 6 * (12 - i)});
    frame();
    return at(600, 420);
  };
  Px cool = trailAt(400, false), hot = trailAt(680, false), mega = trailAt(400, true);
  EXPECT_GT(cool.b, cool.r + 80);
  EXPECT_GT(cool.g, cool.r + 80);
  EXPECT_GT(hot.r, hot.b + 80);
  EXPECT_GT(mega.r, mega.b + 80);

  g.S.balls.clear();
  g.S.effects.mega = 0;
  addBall(600, 400);
  g.S.time = 0;  // arcs from 0, 2π/3 and 4π/3, each 1.1 long; ticks at 0, π/2, π, 3π/2
  frame();
  auto green = [&](double a, double r) { return int(at(600.5 + r * std::cos(a), 400.5 + r * std::sin(a)).g); };
  const int gap = green(1.6, 12);  // after the first arc, over the glow alone
  EXPECT_GT(green(0.55, 12), gap + 30);
  EXPECT_GT(green(2 * std::numbers::pi / 3 + 0.55, 12), gap + 30);
  EXPECT_GT(green(std::numbers::pi / 2, 16.5), green(std::numbers::pi / 4, 16.5) + 30);
  EXPECT_TRUE(white(at(598, 398)));  // the plasma core's hot centre
}

// The trail leaves round caps set, so the reticle's arcs and ticks end in half discs of radius 0.6.
TEST_F(HudDraw, ReticleEndsAreRound) {
  resize(g, layers, 1200, 2);  // half-unit pixels show the caps
  addBall(600, 400);
  g.S.time = 0;  // an arc starts at angle 0 (y grows with the angle); a tick lies along angle 0, r 15–18
  frame();
  auto green = [&](double a, double r) { return int(at(600 + r * std::cos(a), 400 + r * std::sin(a)).g); };
  const double pi = std::numbers::pi;
  // Just behind the arc's start, above y = 400, against the glow at the same radius in a gap.
  EXPECT_GT(int(at(611.75, 399.75).g), green(-0.3, 12) + 30);
  // Just beyond the tick's outer end, against the glow at the same radius between ticks.
  EXPECT_GT(int(at(618.25, 400.1).g), green(5 * pi / 4, 18.25) + 30);
}

TEST_F(HudDraw, OneTrailPointDrawsNoSegment) {
  Ball& b = addBall(620, 300);
  b.trail.push({620, 360});
  frame();
  EXPECT_EQ(at(620, 350).g, at(640, 380).g);  // only the field there
}

TEST_F(HudDraw, FrameAndHeaderDrawOverTheGame) {
  // A spark flying through the header still goes under the wordmark.
  Particle p;
  p.x = 120, p.y = 32, p.size = 40, p.life = 0.9, p.max = 0.9, p.color = "#ff0000";
  g.S.parts = {p};
  frame();
  Ink word = ink(88, 24, 200, 40, white);
  EXPECT_GT(word.n, 30);
}

}  // namespace
}  // namespace zk
