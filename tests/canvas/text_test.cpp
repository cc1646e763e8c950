// Text on the canvas: alignment, letter spacing, baselines, fallback glyphs, face matching.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "canvas/probe.h"
#include "render/tokens.h"

namespace zk {
namespace {

using test::px;
using test::rightmostInk;

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(loadTypefaces(err)) << err;
  }
  static int inkRows(const Raster& img, int x0, int x1, int& top, int& bottom) {
    top = -1, bottom = -1;
    for (int y = 0; y < img.height(); y++)
      for (int x = x0; x < x1; x++)
        if (px(img, x, y).a > 128) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    return bottom - top;
  }
};

TEST_F(Text, LetterSpacingFollowsEveryCharacterIncludingTheLast) {
  Raster img(10, 10);
  Canvas& c = img.ctx();
  c.font = fonts::font("InterZK", 400, 20);
  double base = c.measureText("Hello World").width;
  c.letterSpacing = 10;
  EXPECT_NEAR(c.measureText("Hello World").width, base + 110, 1e-6);
  EXPECT_GT(base, 50);
}

TEST_F(Text, RightAlignedSpacedTextEndsItsInkOneSpacingBeforeX) {
  auto draw = [](double spacing) {
    auto img = std::make_unique<Raster>(200, 40);
    Canvas& c = img->ctx();
    c.font = FU(24);
    c.fillStyle = "#fff";
    c.textAlign = TextAlign::right;
    c.letterSpacing = spacing;
    c.fillText("HUD", 150, 30);
    return rightmostInk(*img);
  };
  int plain = draw(0), spaced = draw(10);
  ASSERT_GT(plain, 100);
  EXPECT_NEAR(spaced, plain - 10, 1);
  // Centred: half the spaced width to either side, so half the trailing spacing shows on the right.
  Raster img(200, 40);
  Canvas& c = img.ctx();
  c.font = FU(24);
  c.letterSpacing = 10;
  c.textAlign = TextAlign::center;
  c.fillStyle = "#fff";
  double w = c.measureText("HUD").width;
  c.fillText("HUD", 100, 30);
  EXPECT_NEAR(rightmostInk(img), 100 + w / 2 - 10, 2.5);
}

TEST_F(Text, MiddleBaselineCentresTheEmBox) {
  Raster img(10, 10);
  Canvas& c = img.ctx();
  c.font = fonts::font("no such family", 400, 100);  // the fallback face, DejaVu Sans
  TextMetrics m = c.measureText("H");
  EXPECT_NEAR((m.fontBoundingBoxAscent - m.fontBoundingBoxDescent) / 2, 26.0, 0.5);
  // Drawn: "H" on a middle baseline at y lands where it would on an alphabetic baseline at y + 26.
  auto inkTop = [](TextBaseline b, double y) {
    Raster r(120, 200);
    Canvas& k = r.ctx();
    k.font = fonts::font("nope", 400, 100);
    k.fillStyle = "#fff";
    k.textBaseline = b;
    k.fillText("H", 10, y);
    for (int row = 0; row < 200; row++)
      for (int x = 0; x < 120; x++)
        if (px(r, x, row).a > 128) return row;
    return -1;
  };
  EXPECT_NEAR(inkTop(TextBaseline::middle, 100), inkTop(TextBaseline::alphabetic, 126), 1);
}

TEST_F(Text, MissingGlyphsComeFromTheFallbackFaceAtTheSameSize) {
  const Face* audiowide = fonts::font("Audiowide", 400, 30).face;
  ASSERT_FALSE(audiowide->hasGlyph(0x2738));  // ✸
  ASSERT_TRUE(fonts::fallback()->hasGlyph(0x2738));
  Raster img(120, 60);
  Canvas& c = img.ctx();
  c.letterSpacing = 3;
  c.font = fonts::font("Audiowide", 400, 30);
  double a = c.measureText("A").width, b = c.measureText("B").width;
  c.font.face = fonts::fallback();
  double star = c.measureText("\u2738").width;
  c.font = fonts::font("Audiowide", 400, 30);
  EXPECT_NEAR(c.measureText("A\u2738B").width, a + star + b, 0.5);  // each width includes its spacing

  // Drawn alone: the star's centre is inked (a missing-glyph box would be hollow there).
  c.fillStyle = "#fff";
  c.letterSpacing = 0;
  c.textAlign = TextAlign::center;
  c.textBaseline = TextBaseline::middle;
  c.fillText("\u2738", 60, 30);
  int top, bottom;
  inkRows(img, 0, 120, top, bottom);
  ASSERT_GT(bottom - top, 10);
  EXPECT_GT(px(img, 60, (top + bottom) / 2).a, 200);
}

// A bold ask emboldens the glyphs that come from the fallback face, as it does the primary face's.
TEST_F(Text, FallbackGlyphsFollowABoldWeight) {
  auto ink = [](const Font& f, const char* text) {
    Raster img(120, 60);
    Canvas& c = img.ctx();
    c.font = f;
    c.fillStyle = "#fff";
    c.textAlign = TextAlign::center;
    c.textBaseline = TextBaseline::middle;
    c.fillText(text, 60, 30);
    long sum = 0;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 120; x++) sum += px(img, x, y).a;
    return sum;
  };
  struct Case {
    const char *family, *text;
    int bold;
  } cases[] = {
      {"Audiowide", "\u2738", 700},  // no bold face: the primary face is emboldened too
      {"Rajdhani", "\u266a", 600},   // a real bold face: only the fallback glyph needs emboldening
      {"Audiowide", "\u221e", 700},
  };
  for (const Case& k : cases) {
    const long regular = ink(fonts::font(k.family, 400, 30), k.text), bold = ink(fonts::font(k.family, k.bold, 30), k.text);
    ASSERT_GT(regular, 0) << k.text;
    EXPECT_GT(bold, regular * 1.08) << k.family << " " << k.text;
  }
}

TEST_F(Text, FallbackCoversTheMusicNoteAndKeepsInfinityInFacesThatHaveIt) {
  for (const char* fam : {"Audiowide", "Michroma", "Rajdhani", "InterZK"}) {
    const Face* f = fonts::font(fam, 600, 10).face;
    EXPECT_TRUE(f->shape("\u266a").fallback) << fam;  // ♪
  }
  EXPECT_FALSE(fonts::font("Michroma", 400, 10).face->shape("\u221e").fallback);  // ∞
  EXPECT_TRUE(fonts::font("Audiowide", 400, 10).face->shape("\u221e").fallback);
}

TEST_F(Text, FamiliesAndWeightsResolveToTheirFaces) {
  struct Case {
    const char* family;
    int asked, got;
    bool bold;
  };
  const Case cases[] = {
      {"Rajdhani", 600, 600, false}, {"Rajdhani", 500, 500, false}, {"Rajdhani", 400, 500, false},
      {"Rajdhani", 700, 600, false}, {"InterZK", 400, 400, false},  {"InterZK", 600, 600, false},
      {"Audiowide", 700, 400, true}, {"Michroma", 400, 400, false},
  };
  for (const Case& k : cases) {
    Font f = fonts::font(k.family, k.asked, 12);
    ASSERT_NE(f.face, nullptr);
    EXPECT_EQ(f.face->family(), k.family);
    EXPECT_EQ(f.face->weight(), k.got) << k.family << " " << k.asked;
    EXPECT_EQ(f.synthBold, k.bold) << k.family << " " << k.asked;
  }
  EXPECT_EQ(fonts::font("Comic", 400, 12).face, fonts::fallback());
  EXPECT_EQ(FD(13).face->family(), "Michroma");
  EXPECT_EQ(FU(9.5, 500).face->weight(), 500);
  EXPECT_EQ(FU(12).face->weight(), 600);
}

TEST_F(Text, KerningTightensPairs) {
  Raster img(10, 10);
  Canvas& c = img.ctx();
  c.font = fonts::font("InterZK", 400, 100);
  double pair = c.measureText("AV").width;
  double apart = c.measureText("A").width + c.measureText("V").width;
  EXPECT_LT(pair, apart - 1);
}

TEST_F(Text, TextGlowsAndFollowsTheTransform) {
  Raster img(200, 100);
  Canvas& c = img.ctx();
  c.scale(2, 2);
  c.font = FU(20);
  c.fillStyle = "#fff";
  c.shadowColor = "#f00";
  c.shadowBlur = 10;
  c.fillText("I", 20, 40);
  int right = rightmostInk(img, 5);
  EXPECT_GT(right, 48);   // the glyph itself at about x 40 to 46, plus its glow
  EXPECT_LT(right, 80);
}

// Where a canvas drew, for layers that clear only that (the text cases need the typefaces).
class Drawn : public Text {
 protected:
  static int differingRows(const Raster& a, const Raster& b) {
    a.flush(), b.flush();
    int differ = 0;
    for (int y = 0; y < a.height(); y++)
      differ += std::memcmp(a.data() + y * a.stride(), b.data() + y * b.stride(), size_t(a.width()) * 4) != 0;
    return differ;
  }
};

// What a canvas reports as drawn holds every pixel it changed, whatever drew it: a layer that clears
// only those spans must come back fully transparent. Each case draws on a fresh transparent raster.
TEST_F(Drawn, SpansHoldEveryPixelDrawn) {
  Raster img(8, 8);
  img.ctx().fillStyle = "#fff";
  img.ctx().fillRect(0, 0, 8, 8);
  struct Case {
    const char* name;
    std::function<void(Canvas&)> draw;
  };
  const Case cases[] = {
      {"curved path", [](Canvas& c) {
         c.beginPath();
         c.moveTo(30, 40);
         c.bezierCurveTo(10, -20, 150, 10, 90, 70);
         c.closePath();
         c.fill();
       }},
      {"wide mitred stroke at an acute angle", [](Canvas& c) {
         c.lineWidth = 9;
         c.miterLimit = 10;
         c.beginPath();
         c.moveTo(40, 100);
         c.lineTo(60, 40);
         c.lineTo(80, 100);
         c.stroke();
       }},
      {"square caps under a scale", [](Canvas& c) {
         c.scale(2, 1.5);
         c.lineWidth = 6;
         c.lineCap = LineCap::square;
         c.beginPath();
         c.moveTo(20, 30);
         c.lineTo(60, 30);
         c.stroke();
       }},
      {"turned rectangle", [](Canvas& c) {
         c.translate(80, 60);
         c.rotate(0.7);
         c.fillRect(-30, -4, 60, 8);
       }},
      {"stroked rectangle", [](Canvas& c) {
         c.lineWidth = 7;
         c.strokeRect(50, 50, 40, 30);
       }},
      {"glow with an offset", [](Canvas& c) {
         c.shadowColor = "#0ff";
         c.shadowBlur = 16;
         c.shadowOffsetX = 12;
         c.shadowOffsetY = -7;
         c.beginPath();
         c.arc(80, 80, 10, 0, 6.3);
         c.fill();
       }},
      {"glowing upright rectangle", [](Canvas& c) {
         c.shadowColor = "#f0f";
         c.shadowBlur = 20;
         c.fillRect(100, 30, 20, 10);
       }},
      {"stretched image", [&img](Canvas& c) {
         c.rotate(0.2);
         c.drawImage(img, 60, 20, 37.5, 21.25);
       }},
      {"lighter over nothing", [](Canvas& c) {
         c.globalCompositeOperation = Composite::lighter;
         c.fillStyle = "#888";
         c.fillRect(10.5, 10.25, 3.5, 120);
       }},
      {"text, each alignment and baseline", [](Canvas& c) {
         c.font = fonts::font("Audiowide", 700, 22);
         c.textAlign = TextAlign::center;
         c.textBaseline = TextBaseline::top;
         c.fillText("WAVE Qj", 80, 10);
         c.textAlign = TextAlign::right;
         c.textBaseline = TextBaseline::bottom;
         c.fillText("gyp\u00c5", 150, 150);
         c.font = fonts::font("no such family", 400, 30);
         c.textAlign = TextAlign::left;
         c.textBaseline = TextBaseline::middle;
         c.fillText("\u00c9j\u2192", 5, 90);
       }},
      {"glowing text", [](Canvas& c) {
         c.font = fonts::font("InterZK", 400, 18);
         c.shadowColor = "#fff";
         c.shadowBlur = 12;
         c.fillText("ROUND 11", 20, 120);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Raster r(160, 160);
    Canvas& c = r.ctx();
    EXPECT_TRUE(c.takeDrawn().all);  // a new canvas knows nothing of its target
    EXPECT_FALSE(c.takeDrawn().all);
    c.fillStyle = "#fc0";
    c.strokeStyle = "#3af";
    k.draw(c);
    Canvas::Drawn d = c.takeDrawn();
    ASSERT_FALSE(d.all);
    ASSERT_FALSE(d.empty());
    int ink = 0, outside = 0;
    for (int y = 0; y < r.height(); y++)
      for (int x = 0; x < r.width(); x++) {
        if (px(r, x, y).a == 0) continue;
        ink++;
        if (!d.has(x, y) && outside++ == 0) ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside its row's span";
      }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(c.takeDrawn().empty());  // taking starts afresh
  }
}

// Scattered shapes are noted row by row: every one is held, and rows they miss stay empty.
TEST_F(Drawn, RowsHoldScatteredShapesTightly) {
  Raster r(400, 400);
  Canvas& c = r.ctx();
  c.takeDrawn();
  c.fillStyle = "#fff";
  for (int i = 0; i < 9; i++) c.fillRect(40 * i + 3, (i % 3) * 130 + 5, 12, 12);
  Canvas::Drawn d = c.takeDrawn();
  int64_t area = 0;
  for (int y = d.y0; y < d.y1; y++) area += std::max(0, d.rows[size_t(y)].x1 - d.rows[size_t(y)].x0);
  EXPECT_LT(area, 400 * 400 / 4);
  for (int i = 0; i < 9; i++) EXPECT_TRUE(d.has(40 * i + 9, (i % 3) * 130 + 11)) << i;
  EXPECT_FALSE(d.has(200, 80));  // between the rows of shapes
  EXPECT_FALSE(d.has(200, 210));
}

// clearDrawn() and the next frame's drawing give what the same drawing gives on a fresh target, whether
// that drawing starts with an image copied pixel for pixel (which stands in for the clear where it lies)
// or not, and whether it draws anything at all.
TEST_F(Drawn, ClearingWhatWasDrawnLeavesAFreshTarget) {
  Raster art(60, 40), faint(60, 40);
  art.ctx().fillStyle = "#48c";
  art.ctx().fillRect(0, 0, 60, 40);
  art.ctx().fillStyle = "rgba(255,255,255,0.5)";
  art.ctx().fillRect(10, 10, 20, 5);
  faint.ctx().fillStyle = "rgba(0,255,128,0.3)";
  faint.ctx().fillRect(20, 0, 20, 40);
  auto old = [](Canvas& c) {  // last frame: scattered shapes, a glow, text
    c.fillStyle = "#f80";
    c.fillRect(5, 5, 30, 30);
    c.fillRect(150, 100, 40, 20);
    c.shadowColor = "#fff";
    c.shadowBlur = 8;
    c.beginPath();
    c.arc(100, 20, 6, 0, 6.3);
    c.fill();
    c.shadowBlur = 0;
    c.font = fonts::font("InterZK", 400, 14);
    c.fillText("OLD", 20, 110);
  };
  struct Case {
    const char* name;
    std::function<void(Canvas&)> draw;
  };
  const Case cases[] = {
      {"an image over part, then a shape", [&](Canvas& c) {
         c.drawImage(art, 20, 10);
         c.fillStyle = "#0f0";
         c.fillRect(60, 50, 10, 10);
       }},
      {"an image over all of it", [&](Canvas& c) {
         c.setTransform(1, 0, 0, 1, 0, 0);
         c.drawImage(art, 0, 0, 200, 120);  // stretched: blended, not copied
       }},
      {"a translucent image", [&](Canvas& c) { c.drawImage(faint, 90, 60); }},
      {"an image half outside, under a clip", [&](Canvas& c) {
         c.beginPath();
         c.rect(0, 0, 120, 100);
         c.clip();
         c.drawImage(art, 100, 90);
       }},
      {"an image at half alpha", [&](Canvas& c) {
         c.globalAlpha = 0.5;
         c.drawImage(art, 10, 10);
       }},
      {"an image at twice the density", [&](Canvas& c) {
         c.scale(2, 2);
         c.drawImage(art, 5, 5, 30, 20);
       }},
      {"a shape first", [&](Canvas& c) {
         c.fillStyle = "#f0f";
         c.fillRect(0, 0, 10, 10);
         c.drawImage(art, 30, 30);
       }},
      {"nothing", [](Canvas&) {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Raster layer(200, 120), fresh(200, 120);
    Canvas& c = layer.ctx();
    c.takeDrawn();  // the layer starts cleared
    old(c);
    c.reset();
    c.clearDrawn();
    k.draw(c);
    c.settle();
    k.draw(fresh.ctx());
    EXPECT_EQ(differingRows(layer, fresh), 0);
  }
}

// A layer whose first drawing each frame is the same image copied whole gets back only what was drawn
// over it; frame after frame it must still equal the same frame drawn on a fresh target, when the image
// changes, moves, is clipped, is left out or comes back.
TEST_F(Drawn, AnImageCopiedEveryFrameComesBackWhereItWasDrawnOver) {
  Raster art(180, 100);
  art.ctx().fillStyle = "#2a4";
  art.ctx().fillRect(0, 0, 180, 100);
  art.ctx().fillStyle = "rgba(255,255,255,0.4)";
  art.ctx().fillRect(30, 20, 90, 10);
  struct Frame {
    const char* name;
    std::function<void(Canvas&)> draw;
  };
  auto shapes = [](Canvas& c, double at) {
    c.fillStyle = "rgba(255,128,0,0.8)";
    c.fillRect(at, 30, 25, 40);
    c.globalCompositeOperation = Composite::lighter;
    c.beginPath();
    c.arc(150 - at / 2, 60, 12, 0, 6.3);
    c.fill();
    c.globalCompositeOperation = Composite::sourceOver;
    c.font = fonts::font("InterZK", 400, 12);
    c.fillText("GO", at / 3, 95);
  };
  const Frame frames[] = {
      {"the image and shapes", [&](Canvas& c) { c.drawImage(art, 10, 5), shapes(c, 20); }},
      {"shapes elsewhere", [&](Canvas& c) { c.drawImage(art, 10, 5), shapes(c, 90); }},
      {"shapes again", [&](Canvas& c) { c.drawImage(art, 10, 5), shapes(c, 140); }},
      {"a hole cleared in it", [&](Canvas& c) { c.drawImage(art, 10, 5), c.clearRect(40, 30, 30, 20); }},
      {"nothing over it", [&](Canvas& c) { c.drawImage(art, 10, 5); }},
      {"the image repainted", [&](Canvas& c) {
         art.ctx().fillStyle = "#c33";
         art.ctx().fillRect(100, 40, 30, 30);
         c.drawImage(art, 10, 5), shapes(c, 60);
       }},
      {"the image moved", [&](Canvas& c) { c.drawImage(art, 13, 2), shapes(c, 60); }},
      {"clipped", [&](Canvas& c) {
         c.beginPath();
         c.rect(0, 0, 120, 120);
         c.clip();
         c.drawImage(art, 13, 2), shapes(c, 30);
       }},
      {"unclipped again", [&](Canvas& c) { c.drawImage(art, 13, 2), shapes(c, 30); }},
      {"no image", [&](Canvas& c) { shapes(c, 100); }},
      {"the image back", [&](Canvas& c) { c.drawImage(art, 13, 2), shapes(c, 10); }},
      {"the image back, shapes gone", [&](Canvas& c) { c.drawImage(art, 13, 2); }},
  };
  Raster layer(200, 120);
  Canvas& c = layer.ctx();
  c.takeDrawn();
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    c.reset();
    c.clearDrawn();
    f.draw(c);
    c.settle();
    Raster fresh(200, 120);
    f.draw(fresh.ctx());
    EXPECT_EQ(differingRows(layer, fresh), 0);
  }
}

// Spans drawn on one raster copied onto a layer of the same size: exactly those pixels come over and
// count as drawn there; drewIn() tells whether the layer already drew where they go.
TEST_F(Drawn, SpansCopyFromARasterOfTheSameSize) {
  Raster panel(120, 80), layer(120, 80), small(60, 80);
  Canvas& p = panel.ctx();
  p.takeDrawn();
  p.fillStyle = "#3c8";
  p.fillRect(70, 10, 30, 20);
  Canvas& c = layer.ctx();
  c.takeDrawn();
  c.fillStyle = "#c38";
  c.fillRect(5, 10, 20, 20);  // beside the panel's rows' spans: not in them
  EXPECT_FALSE(c.drewIn(p.drawn()));
  ASSERT_TRUE(c.copySpans(panel, p.drawn()));
  EXPECT_FALSE(small.ctx().copySpans(panel, p.drawn()));  // another size
  for (int y = 0; y < 80; y++)
    for (int x = 0; x < 120; x++) {
      const bool inPanel = x >= 70 && x < 100 && y >= 10 && y < 30, inMine = x >= 5 && x < 25 && y >= 10 && y < 30;
      EXPECT_EQ(px(layer, x, y).a, inPanel || inMine ? 255 : 0) << x << "," << y;
      if (inPanel) {
        EXPECT_EQ(px(layer, x, y).g, px(panel, x, y).g);
      }
    }
  EXPECT_TRUE(c.drawn().has(85, 20));  // copied pixels count as drawn
  c.fillRect(80, 40, 10, 10);
  Raster other(120, 80);
  other.ctx().takeDrawn();
  other.ctx().fillRect(82, 42, 2, 2);
  EXPECT_TRUE(c.drewIn(other.ctx().drawn()));
}

}  // namespace

}  // namespace zk
