// Pixel probes of the ARCADE view and the shared game-layer drawing: what a player notices first.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "game/game.h"
#include "game/brick.h"
#include "render/drawing.h"
#include "render/layers.h"
#include "render/render.h"
#include "render/tokens.h"
#include "probe.h"

namespace zk {
namespace {

using test::Ink;
using test::Px;

class ArcadeDraw : public test::LayerProbe {
 protected:
  void SetUp() override {
    resize(g, layers, 1200, 1);
    g.view = View::arcade;
    g.S.mode = Mode::play;
    g.S.bricks.reserve(64);  // references from addBrick stay valid
  }
};

// ---- title ----

TEST_F(ArcadeDraw, TitleDimsTheStageAndShowsItsTexts) {
  g.S.mode = Mode::title;
  frame();
  Px dim = at(300, 300);
  EXPECT_NEAR(dim.a, 0.35 * 255, 2);
  EXPECT_NEAR(dim.r, 9, 2);
  // Hall of Fame hint, credit and the music hint while audio has not started.
  EXPECT_GT(ink(500, 770, 700, 790, brighterThan(100)).n, 40);
  EXPECT_GT(ink(960, 770, 1104, 790, brighterThan(100)).n, 40);
  EXPECT_GT(ink(1110, 766, 1170, 790, [](Px p) { return p.a > 200 && p.b > 200 && p.r < 120; }).n, 30);  // VURO, accent
  EXPECT_GT(ink(960, 24, 1170, 46, brighterThan(60)).n, 40);
  // No field is drawn on the title.
  EXPECT_NEAR(at(600, 401).a, 0.35 * 255, 2);
}

TEST_F(ArcadeDraw, HiScoreLineOnlyAboveZero) {
  g.S.mode = Mode::title;
  auto line = [&] { return ink(480, 740, 720, 766, [](Px p) { return p.a > 150 && p.b > 200 && p.r > 120; }).n; };
  g.hiScore = 0;
  frame();
  EXPECT_EQ(line(), 0);
  g.hiScore = 12345;
  frame();
  EXPECT_GT(line(), 50);
}

TEST_F(ArcadeDraw, MusicHintGoesOnceAudioStarts) {
  g.S.mode = Mode::title;
  w.sound.useOffline(48000);
  g.sound.init();
  ASSERT_TRUE(g.sound.ready());
  frame();
  EXPECT_EQ(ink(960, 24, 1170, 46, [](Px p) { return p.a > 200; }).n, 0);
}

TEST_F(ArcadeDraw, ViewTabsInEveryModeWithTheArcadeTabLit) {
  for (Mode mode : {Mode::title, Mode::play, Mode::over}) {
    g.S.mode = mode;
    frame();
    SCOPED_TRACE(name(mode));
    auto accent = [](Px p) { return p.a > 200 && p.b > 200 && p.r < 120; };
    EXPECT_GT(ink(620, 22, 690, 38, accent).n, 20);  // "ARCADE"
    EXPECT_EQ(ink(550, 22, 595, 38, accent).n, 0);   // "HUD" stays muted
    EXPECT_GE(at(495, 29).a, 0.7 * 255 - 2);        // the pill's fill
  }
}

// ---- field and panels ----

TEST_F(ArcadeDraw, FieldBarsScanlinesAndPanelsInPlace) {
  frame();
  Px field = at(600, 401);
  EXPECT_NEAR(field.a, 0.74 * 255, 2);
  EXPECT_NEAR(field.r, 9, 2);
  Px scan = at(600, 400);  // 400 = 64 + 4 * 84: a scanline
  EXPECT_GT(scan.r, field.r);
  for (double x : {270.0, 930.0}) {
    Px bar = at(x, 100);
    EXPECT_EQ(bar.a, 255) << x;
    EXPECT_GT(bar.b, 200) << x;
  }
  EXPECT_GT(at(600, 58).b, 200);  // top bar
  EXPECT_GT(at(258, 400).a, 20);  // glow beside the left bar
  EXPECT_EQ(at(200, 790).a, 0);   // below the left panel: nothing
  Px left = at(40, 300), right = at(1160, 300);
  EXPECT_NEAR(left.a, 0.72 * 255, 2);
  EXPECT_NEAR(right.a, 0.72 * 255, 2);
  EXPECT_NEAR(left.r, 20, 2);
  EXPECT_EQ(at(12, 300).a, 0);
}

TEST_F(ArcadeDraw, LifeIconsAtMostEight) {
  struct Case {
    int lives, icons;
  } cases[] = {{0, 0}, {3, 3}, {8, 8}, {9, 8}, {40, 8}};
  for (auto c : cases) {
    g.S.lives = c.lives;
    frame();
    int drawn = 0;
    for (int i = 0; i < 12; ++i) {
      // The bar's middle of icon slot i.
      Px p = at(50 + 44 * (i % 4) + 18, 390 + 22 * (i / 4) + 5);
      drawn += p.a == 255 && p.b > 150;
    }
    EXPECT_EQ(drawn, c.icons) << c.lives << " lives";
  }
}

TEST_F(ArcadeDraw, ActiveEffectsShowTheFirstTwoInTheirOrder) {
  auto barLit = [&](int i, double frac) {  // fill of entry i at a fraction of the track
    Px p = at(102 + 118 * frac, 474 + 22 * i + 5);
    return p.a == 255 && p.b > 200;
  };
  auto dash = [&] { return ink(48, 470, 70, 490, [](Px p) { return p.a > 200 && p.r > 50; }).n; };
  frame();
  EXPECT_GT(dash(), 5);
  EXPECT_FALSE(barLit(0, 0.1));

  g.S.effects.slow = 12;       // full
  g.S.effects.laser = 6;       // half: listed first
  g.S.effects.gravity = 12;    // third: not shown
  frame();
  EXPECT_TRUE(barLit(0, 0.4));
  EXPECT_FALSE(barLit(0, 0.6));
  EXPECT_TRUE(barLit(1, 0.95));
  EXPECT_LT(at(102 + 59, 474 + 44 + 3).a, 250);  // no third track, only the panel
}

TEST_F(ArcadeDraw, CapsuleNamesColouredByClass) {
  frame();
  // Index 3 is GRAVITY BALL (bad, warm pink), 6 DIET PILL (size, yellow), 0 SLOW BALL (good, pale).
  auto row = [&](int i, const std::function<bool(Px)>& t) { return ink(1028, 123 + 38 * i - 10, 1150, 123 + 38 * i + 2, t).n; };
  auto pink = [](Px p) { return p.a > 200 && p.r > 230 && p.g > 130 && p.g < 190 && p.b > 130 && p.b < 180; };
  auto yellow = [](Px p) { return p.a > 200 && p.r > 230 && p.g > 190 && p.b < 140; };
  EXPECT_GT(row(3, pink), 10);
  EXPECT_EQ(row(3, yellow), 0);
  EXPECT_GT(row(6, yellow), 10);
  EXPECT_EQ(row(0, pink) + row(0, yellow), 0);
}

TEST_F(ArcadeDraw, FooterSaysSoundOffWhileMuted) {
  Canvas probe(layers.game.cairo());
  probe.font = fonts::font("InterZK", 400, 11);
  auto footer = [&] { return ink(960, 740, 1170, 758, [](Px p) { return p.a > 150 && p.r > 90; }); };
  frame();
  Ink on = footer();
  g.sound.toggle();
  ASSERT_TRUE(g.sound.muted());
  frame();
  Ink off = footer();
  // Same centre, the width of each text.
  EXPECT_NEAR(on.x1 - on.x0 + 1, probe.measureText("P PAUSE \u00b7 M MUTE").width, 3);
  EXPECT_NEAR(off.x1 - off.x0 + 1, probe.measureText("SOUND OFF \u00b7 M").width, 3);
  EXPECT_NEAR((off.x0 + off.x1) / 2.0, 1064, 3);
}

// ---- bricks ----

TEST_F(ArcadeDraw, SilverCracksAtOneHitPoint) {
  Brick& whole = addBrick('s', 0, 0, 2);
  Brick& cracked = addBrick('s', 0, 2, 1);
  frame();
  // On the crack's first segment, (14, 4) to (20, 12), brick-local.
  double cx = 17, cy = 8;
  Px a = at(whole.x + cx, whole.y + cy), b = at(cracked.x + cx, cracked.y + cy);
  EXPECT_LT(b.r + 40, a.r);
  // Beside the crack the cracked brick is only the darker body.
  Px a2 = at(whole.x + 40, whole.y + 14), b2 = at(cracked.x + 40, cracked.y + 14);
  EXPECT_LT(b2.r, a2.r);
  EXPECT_LT(a2.r - b2.r, 60);
  Drawing& d = *layers.drawing;
  EXPECT_TRUE(d.brickSprites.count("s2"));
  EXPECT_TRUE(d.brickSprites.count("s1"));
}

TEST_F(ArcadeDraw, BrickImagesByTypeAreDistinct) {
  addBrick('n', 0, 0, 1, 0);
  addBrick('n', 0, 1, 1, 5);
  addBrick('g', 0, 2, HP_INFINITE);
  addBrick('x', 0, 3);
  addBrick('?', 0, 4);
  g.S.time = 10;  // no light sweep on the gold brick
  frame();
  auto mid = [&](int c) { return at(FIELD.left + BW * c + 10, BRICK_TOP + 14); };
  EXPECT_GT(mid(0).r, mid(0).b);  // red family
  EXPECT_GT(mid(1).b, mid(1).r);  // blue family
  EXPECT_GT(mid(2).r, 200);       // gold
  EXPECT_LT(mid(3).g, 80);        // dark explosive
  EXPECT_EQ(layers.drawing->brickSprites.size(), 5u);
  // The glyphs: a star on the explosive and a pale "?" on the mystery brick.
  auto glyphInk = [&](int c) {
    double x = FIELD.left + BW * c;
    return ink(x + 20, BRICK_TOP + 6, x + 34, BRICK_TOP + 19, [](Px p) { return p.r > 200 && p.g > 130 && p.a == 255; }).n;
  };
  EXPECT_GT(glyphInk(4), 5);
}

TEST_F(ArcadeDraw, HitFlashWhitensTheBrick) {
  Brick& b = addBrick('n', 0, 0, 1, 5);
  frame();
  Px before = at(b.x + 27, b.y + 14);
  b.hit = 1;
  frame();
  Px lit = at(b.x + 27, b.y + 14);
  EXPECT_GT(lit.r, before.r + 100);
  EXPECT_NEAR(lit.r, 0.8 * 255 + 0.2 * before.r, 3);
}

TEST_F(ArcadeDraw, SilverLightSweepCrossesOncePerCycle) {
  Brick& b = addBrick('s', 0, 0, 2);
  // Column 0, row 0: the band is at sx = x + (phase / 0.35) * 74 - 10 with phase = (0.5 t mod 2.4) / 2.4.
  auto bandAt = [&](double t) { return b.x + (std::fmod(0.5 * t, 2.4) / 2.4 / 0.35) * 74 - 10; };
  g.S.time = 0.84;  // halfway through the pass
  frame();
  double sx = bandAt(g.S.time);
  Px band = at(sx - 4, b.y + 12), off = at(sx + 14, b.y + 12);
  EXPECT_GT(band.r, off.r + 30);
  g.S.time = 3;  // phase 0.625: no band
  frame();
  Px quiet = at(sx - 4, b.y + 12);
  EXPECT_LT(quiet.r, band.r - 30);
}

TEST_F(ArcadeDraw, ExplosiveBricksPulse) {
  Brick& b = addBrick('x', 0, 0);
  auto glowAt = [&](double t) {
    g.S.time = t;
    frame();
    return at(b.x + 8, b.y + 16).r;
  };
  // sin(6t + 0) at its top and its bottom.
  int high = glowAt(std::numbers::pi / 12), low = glowAt(3 * std::numbers::pi / 12);
  EXPECT_GT(high, low + 40);
}

// ---- balls ----

TEST_F(ArcadeDraw, BrickthroughTurnsBallsOrange) {
  Ball& b = addBall(600, 400);
  for (int i = 0; i < 12; ++i) b.trail.push({600, 400.0 + 4 * (12 - i)});
  frame();
  Px core = at(606.5, 400), trail = at(600, 432);
  EXPECT_GT(core.b, core.r + 100);
  EXPECT_GT(trail.b, trail.r);
  Px centre = at(597, 397);  // the white highlight
  EXPECT_GT(centre.r, 240);
  EXPECT_GT(centre.b, 240);

  g.S.effects.mega = 5;
  frame();
  Px hot = at(606.5, 400), hotTrail = at(600, 432);
  EXPECT_GT(hot.r, hot.b + 100);
  EXPECT_GT(hotTrail.r, hotTrail.b + 30);
}

TEST_F(ArcadeDraw, CoresAreDrawnAfterEveryGlow) {
  addBall(600, 400);
  frame();
  Px alone = at(604, 400);
  addBall(618, 400);  // its glow reaches over the first ball's core
  frame();
  Px beside = at(604, 400);
  EXPECT_EQ(alone.r, beside.r);
  EXPECT_EQ(alone.g, beside.g);
  EXPECT_EQ(alone.b, beside.b);
}

TEST_F(ArcadeDraw, DynamiteRingAroundEachBall) {
  addBall(600, 400);
  addBall(700, 300);
  auto ringInk = [&](double x, double y) {
    return ink(x - 30, y - 30, x + 30, y + 30, [](Px p) { return p.a > 100 && p.r > 120 && p.g < 110 && p.b > 70; }).n;
  };
  frame();
  int none = ringInk(600, 400);
  g.S.effects.dynamite = 10;
  frame();
  EXPECT_GT(ringInk(600, 400), none + 60);
  EXPECT_GT(ringInk(700, 300), none + 60);
}

// ---- particles, bolts, popups ----

TEST_F(ArcadeDraw, PopupRisesFortyUnitsPerSecondAndFades) {
  // Left of the field and below the panel, where nothing else is drawn.
  int strongest = 0;
  auto draw = [&](double t) {
    g.S.popups.clear();
    g.S.popups.push_back({130, 698, "+100", "#ffffff", t});
    frame();
    strongest = 0;
    return ink(80, 600, 180, 720, [&](Px p) {
      strongest = std::max<int>(strongest, p.a);
      return p.a > 20;
    });
  };
  Ink start = draw(0);
  ASSERT_GT(start.n, 30);
  EXPECT_EQ(strongest, 255);
  EXPECT_NEAR(start.y1, 698, 2);  // digits stand on the baseline
  EXPECT_NEAR((start.x0 + start.x1) / 2.0, 130, 3);
  Ink later = draw(0.5);
  EXPECT_EQ(start.y1 - later.y1, 20);
  draw(0.55);
  EXPECT_NEAR(strongest, 0.5 * 255, 3);
  EXPECT_EQ(draw(1.1).n, 0);
}

TEST_F(ArcadeDraw, SparksAndRingsFadeWithTheirLife) {
  Particle spark;
  spark.x = 600, spark.y = 300, spark.size = 5, spark.life = 0.9, spark.max = 0.9, spark.color = "#ff0000";
  Particle ring;
  ring.ring = true, ring.x = 400, ring.y = 300, ring.r = 40, ring.w = 3, ring.life = 0.35, ring.max = 0.35;
  ring.color = "#00ff00";
  g.S.parts = {spark, ring};
  frame();
  Px s = at(600, 299);
  EXPECT_GT(s.r, 240);
  EXPECT_LT(s.g, 20);
  Px r = at(406.5, 300);  // a fresh ring has radius 6
  EXPECT_GT(r.g, 200);
  g.S.parts[1].life = 0.35 / 2;  // halfway: radius 26, half alpha
  frame();
  EXPECT_LT(at(406.5, 300).g, 60);
  EXPECT_GT(at(426, 300).g, 60);
}

TEST_F(ArcadeDraw, ArcadeBoltIsAWhiteTipFadingDownward) {
  g.S.bolts.push_back({500, 300, 0.5, false});
  frame();
  Px tip = at(500, 301), tail = at(500, 322), past = at(500, 330);
  EXPECT_GT(tip.r + tip.g + tip.b, 3 * 200);
  EXPECT_LT(tail.r + tail.g + tail.b, tip.r + tip.g + tip.b);
  EXPECT_EQ(past.r, at(520, 330).r);  // beyond 26 units only the field
}

TEST_F(ArcadeDraw, HudBoltHasAMuzzleFlareOnlyWhenFresh) {
  g.view = View::hud;
  frame();
  Px ground = at(500, 712);  // the HUD field alone
  g.S.bolts.push_back({500, 400, 0.0, false});
  frame();
  EXPECT_GT(at(500, 712).a, ground.a + 60);
  EXPECT_GT(at(500, 420).g, 150);  // the teal core
  g.S.bolts[0].age = 0.1;
  frame();
  Px after = at(500, 712);
  EXPECT_EQ(after.a, ground.a);
  EXPECT_EQ(after.g, ground.g);
  EXPECT_GT(at(500, 420).g, 150);
}

// ---- flash and shake ----

TEST_F(ArcadeDraw, FlashCoversTheWholeStage) {
  g.S.flash = 1;
  g.S.shake = 16;
  for (int i = 0; i < 5; ++i) {
    frame();
    for (auto [x, y] : {std::pair{1, 1}, {1198, 798}, {600, 2}}) {
      Px p = layers.game.at(x, y);
      EXPECT_NEAR(p.a, 0.35 * 255, 2) << x << "," << y;
      EXPECT_NEAR(p.r, 255, 2);
      EXPECT_NEAR(p.g, 220, 2);
    }
  }
}

// The left edge of the left bar in layer pixels, along a row.
int barEdge(const Surface& s, int y) {
  for (int x = 250; x < 300; ++x)
    if (s.at(x, y).a == 255) return x;
  return -1;
}

TEST_F(ArcadeDraw, ShakeMovesTheGameDrawing) {
  frame();
  ASSERT_EQ(barEdge(layers.game, 300), 266);
  double draws[] = {0.0, 0.999, 0.25};  // sx from -shake/2 to shake/2; sy
  int i = 0;
  g.looks.setSource([&] { return draws[i++ % 3]; });
  g.S.shake = 10;
  frame();
  EXPECT_EQ(barEdge(layers.game, 300), 266 - 5);
  i = 1;
  frame();
  EXPECT_EQ(barEdge(layers.game, 300), 266 + 5);
  g.looks.setSource(nullptr);
}

// ---- cache ----

TEST_F(ArcadeDraw, ResizeRebuildsBrickImagesAtTheNewScale) {
  Brick& b = addBrick('n', 0, 0, 1, 3);
  frame();
  ASSERT_EQ(layers.drawing->brickSprites.at("n3").width(), 62);
  Px small = at(b.x + 20, b.y + 12);
  resize(g, layers, 1200, 2);
  frame();
  const Sprite& img = layers.drawing->brickSprites.at("n3");
  EXPECT_EQ(img.width(), 124);
  EXPECT_EQ(img.height(), 64);
  // Sharp at the new scale: the rim lies on its own pixels, not blurred over three.
  Px big = at(b.x + 20, b.y + 12);
  EXPECT_NEAR(big.g, small.g, 12);
  resize(g, layers, 900, 1);
  frame();
  EXPECT_EQ(layers.drawing->brickSprites.at("n3").width(), int(std::ceil(62 * 0.75)));
}

TEST_F(ArcadeDraw, ViewChangeEmptiesTheBrickImages) {
  addBrick('n', 0, 0, 1, 3);
  frame();
  ASSERT_TRUE(layers.drawing->brickSprites.count("n3"));
  g.view = View::hud;
  frame();
  EXPECT_FALSE(layers.drawing->brickSprites.count("n3"));
  EXPECT_TRUE(layers.drawing->brickSprites.count("hn3"));
  EXPECT_TRUE(layers.planetVisible && layers.orbitVisible);
  g.view = View::arcade;
  frame();
  EXPECT_FALSE(layers.planetVisible || layers.orbitVisible);
}

TEST_F(ArcadeDraw, HudViewDrawsNoArcadeField) {
  g.view = View::hud;
  frame();
  // The HUD's own field and panel tints, not the ARCADE ones; no glowing bar beside the field.
  EXPECT_NEAR(at(610, 410).a, 0.64 * 255, 2);
  EXPECT_LT(at(268, 100).a, 60);
  EXPECT_NEAR(at(30, 300).a, 0.74 * 255, 2);
  EXPECT_NEAR(at(30, 300).r, 5, 2);
}

// The direct copy of cached images must give what the canvas's own drawImage gives.
TEST_F(ArcadeDraw, DirectSpriteCopyMatchesTheCanvas) {
  addBrick('n', 0, 0, 1, 2);
  frame();
  Drawing& d = *layers.drawing;
  const Sprite& img = d.brickSprites.at("n2");
  for (Composite op : {Composite::sourceOver, Composite::lighter}) {
    Surface a(200, 100), b(200, 100);
    for (Surface* s : {&a, &b}) {  // a half-transparent ground to blend with
      cairo_t* cr = cairo_create(s->cairo());
      cairo_set_source_rgba(cr, 0.2, 0.5, 0.3, 0.6);
      cairo_paint(cr);
      cairo_destroy(cr);
    }
    Drawing da(a.cairo(), 1, 0), db(b.cairo(), 1, 0);
    da.ctx.globalCompositeOperation = db.ctx.globalCompositeOperation = op;
    da.drawSprite(img, 17, 9, 62, 32);
    db.ctx.drawImage(*img.raster, 17, 9, 62, 32);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) {
        Px p = a.at(x, y), q = b.at(x, y);
        ASSERT_TRUE(std::abs(p.r - q.r) <= 1 && std::abs(p.g - q.g) <= 1 && std::abs(p.b - q.b) <= 1 && std::abs(p.a - q.a) <= 1)
            << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace zk
