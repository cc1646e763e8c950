// Canvas semantics probed in pixels: compositing, gradients, paths, strokes, dashes, clips, shadows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "canvas/probe.h"

namespace zk {
namespace {

using test::near;
using test::px;

TEST(Compositing, LighterAddsAndClampsAtWhite) {
  Raster img(20, 20);
  Canvas& c = img.ctx();
  c.globalCompositeOperation = Composite::lighter;
  c.fillStyle = rgba(200, 100, 0);
  c.fillRect(0, 0, 20, 20);
  c.fillRect(0, 0, 20, 20);
  EXPECT_TRUE(near(px(img, 10, 10), 255, 200, 0, 255));
}

TEST(Compositing, LighterWithHalfAlphaAddsHalfTheSource) {
  Raster img(20, 20);
  Canvas& c = img.ctx();
  c.fillStyle = "#808080";
  c.fillRect(0, 0, 20, 20);
  c.globalCompositeOperation = Composite::lighter;
  c.globalAlpha = 0.5;
  c.fillStyle = "#f00";
  c.fillRect(0, 0, 20, 20);
  EXPECT_TRUE(near(px(img, 10, 10), 255, 128, 128, 255));
}

TEST(Compositing, SourceOverBlendsByAlpha) {
  Raster img(20, 20);
  Canvas& c = img.ctx();
  c.fillStyle = "#808080";
  c.fillRect(0, 0, 20, 20);
  c.fillStyle = "rgba(255,0,0,0.5)";
  c.fillRect(0, 0, 10, 20);
  c.fillStyle = "#f00";
  c.globalAlpha = 0.5;  // the same through globalAlpha
  c.fillRect(10, 0, 10, 20);
  EXPECT_TRUE(near(px(img, 5, 10), 192, 64, 64, 255));
  EXPECT_TRUE(near(px(img, 15, 10), 192, 64, 64, 255));
  // On a transparent surface the colour stays and the alpha is the source's.
  Raster clear(4, 4);
  clear.ctx().fillStyle = "rgba(255,0,0,0.5)";
  clear.ctx().fillRect(0, 0, 4, 4);
  EXPECT_TRUE(near(px(clear, 2, 2), 255, 0, 0, 128));
}

TEST(Gradients, LinearKeepsEndColoursBeyondItsEndsAndMixesUnpremultiplied) {
  Raster img(100, 10);
  Canvas& c = img.ctx();
  Gradient g = c.createLinearGradient(25, 0, 75, 0);
  g.addColorStop(0, "#f00").addColorStop(1, "rgba(0,0,255,0)");
  c.fillStyle = g;
  c.fillRect(0, 0, 100, 10);
  EXPECT_TRUE(near(px(img, 5, 5), 255, 0, 0, 255));
  EXPECT_EQ(px(img, 95, 5).a, 0);
  EXPECT_TRUE(near(px(img, 50, 5), 127, 0, 128, 128, 4));
}

TEST(Gradients, RadialWithOffsetInnerCircleStartsAtTheInnerCircle) {
  // As a ball core: a small highlight circle up and left of the centre.
  Raster img(100, 100);
  Canvas& c = img.ctx();
  Gradient g = c.createRadialGradient(40, 40, 4, 50, 50, 40);
  g.addColorStop(0, "#fff").addColorStop(1, "#00f");
  c.fillStyle = g;
  c.fillRect(0, 0, 100, 100);
  EXPECT_TRUE(near(px(img, 40, 40), 255, 255, 255, 255));  // inside the inner circle: the first stop
  EXPECT_TRUE(near(px(img, 42, 40), 255, 255, 255, 255));
  EXPECT_TRUE(near(px(img, 50, 50), 0, 0, 255, 255, 255) && px(img, 50, 50).r > 150);  // in between
  EXPECT_TRUE(near(px(img, 95, 95), 0, 0, 255, 255));      // beyond the outer circle: the last stop
}

TEST(Gradients, RadialWithSeparateCirclesFollowsTheCone) {
  Raster img(100, 100);
  Canvas& c = img.ctx();
  Gradient g = c.createRadialGradient(20, 50, 10, 80, 50, 20);
  g.addColorStop(0, "#f00").addColorStop(1, "#00f");
  c.fillStyle = g;
  c.fillRect(0, 0, 100, 100);
  EXPECT_TRUE(near(px(img, 2, 50), 255, 0, 0, 255));
  EXPECT_EQ(px(img, 50, 5).a, 0);  // outside the cone: nothing
  EXPECT_TRUE(near(px(img, 98, 50), 0, 0, 255, 255));
}

TEST(Gradients, DegenerateGradientsPaintNothing) {
  Raster img(20, 20);
  Canvas& c = img.ctx();
  Gradient lin = c.createLinearGradient(10, 10, 10, 10);
  lin.addColorStop(0, "#f00").addColorStop(1, "#00f");
  c.fillStyle = lin;
  c.fillRect(0, 0, 20, 20);
  Gradient rad = c.createRadialGradient(10, 10, 5, 10, 10, 5);
  rad.addColorStop(0, "#f00").addColorStop(1, "#00f");
  c.fillStyle = rad;
  c.fillRect(0, 0, 20, 20);
  EXPECT_EQ(px(img, 10, 10).a, 0);
  EXPECT_EQ(px(img, 1, 1).a, 0);
}

TEST(Gradients, FollowTheTransformAtFillTime) {
  Raster img(100, 10);
  Canvas& c = img.ctx();
  Gradient g = c.createLinearGradient(0, 0, 10, 0);
  g.addColorStop(0, "#f00").addColorStop(1, "#00f");
  c.fillStyle = g;
  c.translate(50, 0);  // the gradient moves with the rectangle
  c.fillRect(0, 0, 10, 10);
  EXPECT_TRUE(near(px(img, 50, 5), 242, 0, 13, 255, 14));
  EXPECT_TRUE(near(px(img, 59, 5), 13, 0, 242, 255, 14));
}

TEST(Paths, RoundRectRadiiShrinkWhenTheRectangleIsShort) {
  Raster img(110, 60);
  Canvas& c = img.ctx();
  c.fillStyle = "#fff";
  c.beginPath();
  c.rrect(0, 0, 100, 50, 40);  // becomes a stadium of radius 25
  c.fill();
  EXPECT_EQ(px(img, 12, 5).a, 255);
  EXPECT_EQ(px(img, 1, 1).a, 0);
  EXPECT_EQ(px(img, 50, 1).a, 255);  // flat top edge between the corners
  EXPECT_EQ(px(img, 98, 48).a, 0);
  // Unshrunk radius: the corner cut is only the radius' size.
  Raster sq(60, 60);
  sq.ctx().fillStyle = "#fff";
  sq.ctx().rrect(0, 0, 60, 60, 8);
  sq.ctx().fill();
  EXPECT_EQ(px(sq, 0, 0).a, 0);
  EXPECT_EQ(px(sq, 8, 1).a, 255);
  EXPECT_EQ(px(sq, 30, 0).a, 255);
}

TEST(Paths, ArcRunsClockwiseOnScreenAndFullTurnsCloseTheCircle) {
  Raster img(100, 100);
  Canvas& c = img.ctx();
  c.fillStyle = "#fff";
  c.beginPath();
  c.moveTo(50, 50);
  c.arc(50, 50, 40, 0, M_PI / 2);  // from +x towards +y: the lower right quarter
  c.closePath();
  c.fill();
  EXPECT_EQ(px(img, 70, 70).a, 255);
  EXPECT_EQ(px(img, 70, 30).a, 0);
  EXPECT_EQ(px(img, 30, 70).a, 0);
  Raster full(100, 100);
  full.ctx().fillStyle = "#fff";
  full.ctx().arc(50, 50, 40, 1, 1 + 4 * M_PI);  // more than a turn draws one circle
  full.ctx().fill();
  for (auto [x, y] : {std::pair{50, 15}, {85, 50}, {50, 85}, {15, 50}}) EXPECT_EQ(px(full, x, y).a, 255);
  EXPECT_EQ(px(full, 50, 5).a, 0);
  // Pie slices from the centre: which quarter each (start, end, direction) covers.
  struct Case {
    double a0, a1;
    bool ccw;
    bool q[4];  // lower right, lower left, upper left, upper right
  };
  const Case cases[] = {
      {0, M_PI / 2, false, {true, false, false, false}},
      {0, M_PI / 2, true, {false, true, true, true}},          // the long way round
      {M_PI / 2, 0, false, {false, true, true, true}},         // end behind start: round to it
      {0, 2 * M_PI, true, {true, true, true, true}},           // the usual full circle
      {0, 0, false, {false, false, false, false}},
      {0, -2 * M_PI, false, {true, true, true, true}},
  };
  for (const Case& k : cases) {
    Raster r(100, 100);
    Canvas& c2 = r.ctx();
    c2.fillStyle = "#fff";
    c2.moveTo(50, 50);
    c2.arc(50, 50, 40, k.a0, k.a1, k.ccw);
    c2.closePath();
    c2.fill();
    const int qx[4] = {70, 30, 30, 70}, qy[4] = {70, 70, 30, 30};
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(px(r, qx[i], qy[i]).a == 255, k.q[i]) << k.a0 << " " << k.a1 << " " << k.ccw << " quarter " << i;
  }
}

TEST(Paths, FillRectLeavesTheCurrentPathAlone) {
  Raster img(100, 20);
  Canvas& c = img.ctx();
  c.beginPath();
  c.rect(0, 0, 10, 10);
  c.fillStyle = "#f00";
  c.fillRect(50, 0, 10, 10);
  c.fillStyle = "#0f0";
  c.fill();  // only the 10 × 10 path, not the rectangle filled meanwhile
  EXPECT_TRUE(near(px(img, 5, 5), 0, 255, 0, 255));
  EXPECT_TRUE(near(px(img, 55, 5), 255, 0, 0, 255));
}

TEST(Paths, PathPointsTakeTheTransformCurrentWhenAdded) {
  Raster img(100, 20);
  Canvas& c = img.ctx();
  c.fillStyle = "#fff";
  c.beginPath();
  c.rect(0, 0, 10, 10);
  c.translate(50, 0);
  c.rect(0, 0, 10, 10);
  c.resetTransform();
  c.fill();
  EXPECT_EQ(px(img, 5, 5).a, 255);
  EXPECT_EQ(px(img, 55, 5).a, 255);
  EXPECT_EQ(px(img, 30, 5).a, 0);
}

TEST(Strokes, AreCentredOnThePath) {
  Raster img(40, 40);
  Canvas& c = img.ctx();
  c.strokeStyle = "#fff";
  c.lineWidth = 4;
  c.beginPath();
  c.moveTo(20, 0);
  c.lineTo(20, 40);
  c.stroke();
  for (int x : {18, 19, 20, 21}) EXPECT_EQ(px(img, x, 20).a, 255) << x;
  for (int x : {17, 22}) EXPECT_EQ(px(img, x, 20).a, 0) << x;
}

TEST(Strokes, LineWidthScalesWithTheTransform) {
  Raster img(40, 40);
  Canvas& c = img.ctx();
  c.scale(2, 2);
  c.strokeStyle = "#fff";
  c.lineWidth = 2;  // 4 pixels
  c.beginPath();
  c.moveTo(10, 0);
  c.lineTo(10, 20);
  c.stroke();
  EXPECT_EQ(px(img, 18, 20).a, 255);
  EXPECT_EQ(px(img, 21, 20).a, 255);
  EXPECT_EQ(px(img, 22, 20).a, 0);
}

TEST(Strokes, CapsAndJoins) {
  struct Case {
    LineCap cap;
    LineJoin join;
    double miterLimit;
    int probeX, probeY;
    bool inked;
  };
  // A horizontal line from x 10 to 30 at y 20, width 8; then a sharp V for the joins.
  const Case cases[] = {
      {LineCap::butt, LineJoin::miter, 10, 8, 20, false},   // butt ends at the end point
      {LineCap::square, LineJoin::miter, 10, 6, 16, true},  // square reaches half the width past it
      {LineCap::round, LineJoin::miter, 10, 7, 20, true},   // round reaches along the axis
      {LineCap::round, LineJoin::miter, 10, 6, 16, false},  // but not into the corner
  };
  for (const Case& k : cases) {
    Raster img(40, 40);
    Canvas& c = img.ctx();
    c.strokeStyle = "#fff";
    c.lineWidth = 8;
    c.lineCap = k.cap;
    c.beginPath();
    c.moveTo(10, 20);
    c.lineTo(30, 20);
    c.stroke();
    EXPECT_EQ(px(img, k.probeX, k.probeY).a > 128, k.inked) << int(k.cap) << " at " << k.probeX << "," << k.probeY;
  }
  // A V with a 30° angle: its mitre spike is 8 / sin(15°) / 2 ≈ 15.5 long, cut off under a limit of 2.
  for (double limit : {10.0, 2.0}) {
    Raster img(60, 60);
    Canvas& c = img.ctx();
    c.strokeStyle = "#fff";
    c.lineWidth = 8;
    c.miterLimit = limit;
    c.beginPath();
    double h = 40 * std::tan(15 * M_PI / 180);
    c.moveTo(50, 30 - h);
    c.lineTo(10, 30);
    c.lineTo(50, 30 + h);
    c.stroke();
    EXPECT_EQ(px(img, 0, 30).a > 128, limit == 10.0) << limit;  // the spike's tip lies near x −5
  }
}

TEST(Strokes, DashesFollowTheListAndOddListsRepeat) {
  auto dashed = [](std::initializer_list<double> d) {
    auto img = std::make_unique<Raster>(60, 4);
    Canvas& c = img->ctx();
    c.strokeStyle = "#fff";
    c.setLineDash(d);
    c.beginPath();
    c.moveTo(0, 2.5);
    c.lineTo(60, 2.5);
    c.stroke();
    return img;
  };
  auto a = dashed({4, 6});
  for (int x : {0, 3, 10, 13, 20}) EXPECT_EQ(px(*a, x, 2).a, 255) << x;
  for (int x : {4, 5, 9, 14, 19}) EXPECT_EQ(px(*a, x, 2).a, 0) << x;
  auto b = dashed({5});
  for (int x : {0, 4, 10, 14}) EXPECT_EQ(px(*b, x, 2).a, 255) << x;
  for (int x : {5, 9, 15}) EXPECT_EQ(px(*b, x, 2).a, 0) << x;
  // All zeros: a solid line, and the context keeps working afterwards.
  auto z = dashed({0, 0});
  for (int x : {0, 5, 30, 59}) EXPECT_EQ(px(*z, x, 2).a, 255) << x;
  EXPECT_EQ(cairo_status(z->ctx().cairo()), CAIRO_STATUS_SUCCESS);
  auto s = dashed({});
  EXPECT_EQ(px(*s, 5, 2).a, 255);
}

TEST(State, RestoreBringsBackClipAlphaTransformAndStyles) {
  Raster img(40, 20);
  Canvas& c = img.ctx();
  c.fillStyle = "#f00";
  c.save();
  c.beginPath();
  c.rect(0, 0, 10, 10);
  c.clip();
  c.globalAlpha = 0.25;
  c.fillStyle = "#00f";
  c.translate(100, 0);
  c.lineWidth = 9;
  c.restore();
  EXPECT_EQ(c.globalAlpha, 1);
  EXPECT_EQ(c.lineWidth, 1);
  c.fillRect(20, 0, 10, 10);  // outside the old clip, untranslated, opaque red
  EXPECT_TRUE(near(px(img, 25, 5), 255, 0, 0, 255));
  c.restore();  // unmatched: nothing happens
  c.fillRect(20, 10, 10, 10);
  EXPECT_TRUE(near(px(img, 25, 15), 255, 0, 0, 255));
}

TEST(State, ClipLimitsDrawingAndSingularTransformsDrawNothing) {
  Raster img(40, 20);
  Canvas& c = img.ctx();
  c.beginPath();
  c.rect(0, 0, 10, 10);
  c.clip();
  c.fillStyle = "#fff";
  c.fillRect(0, 0, 40, 20);
  EXPECT_EQ(px(img, 5, 5).a, 255);
  EXPECT_EQ(px(img, 15, 5).a, 0);
  Raster s(20, 20);
  Canvas& d = s.ctx();
  d.save();
  d.scale(0, 1);  // not invertible
  d.fillStyle = "#fff";
  d.fillRect(0, 0, 20, 20);
  d.restore();
  EXPECT_EQ(px(s, 5, 5).a, 0);
  d.fillRect(0, 0, 20, 20);  // the context is unharmed
  EXPECT_EQ(px(s, 5, 5).a, 255);
  EXPECT_EQ(cairo_status(d.cairo()), CAIRO_STATUS_SUCCESS);
}

// A 100 × 100 opaque square at device (100, 100) with a glow of blur 20 (σ 10 pixels).
struct Glow {
  Raster img{400, 300};
  Canvas& c = img.ctx();
  Glow() {
    c.shadowColor = "#00f";
    c.shadowBlur = 20;
    c.fillStyle = "#f00";
  }
  int alphaAt(int x) { return px(img, x, 150).a; }  // on the right of the square's edge at x 200
};

void expectGaussianEdge(Glow& g) {
  EXPECT_NEAR(g.alphaAt(200), 123, 8);  // 0.5 px out: half
  EXPECT_NEAR(g.alphaAt(209), 42, 8);   // about σ out
  EXPECT_NEAR(g.alphaAt(219), 6, 3);    // about 2σ
  EXPECT_LE(g.alphaAt(229), 2);         // about 3σ
  EXPECT_EQ(g.alphaAt(240), 0);         // 4σ: nothing at all
  EXPECT_TRUE(near(px(g.img, 150, 150), 255, 0, 0, 255));  // the shape covers its own glow
  EXPECT_TRUE(near(px(g.img, 205, 150), 0, 0, 255, g.alphaAt(205), 3));
}

TEST(Shadows, GlowIsAGaussianOfHalfTheBlur) {
  Glow g;
  g.c.fillRect(100, 100, 100, 100);
  expectGaussianEdge(g);
}

TEST(Shadows, GlowBlurIsInSurfacePixelsWhateverTheScale) {
  Glow g;
  g.c.scale(2, 2);
  g.c.fillRect(50, 50, 50, 50);
  expectGaussianEdge(g);
}

TEST(Shadows, GlowOfAPathLikeOfARect) {
  Glow g;
  g.c.beginPath();
  g.c.rect(100, 100, 100, 100);
  g.c.fill();
  expectGaussianEdge(g);
}

TEST(Shadows, GlobalAlphaScalesTheGlow) {
  Glow g;
  g.c.globalAlpha = 0.5;
  g.c.fillRect(100, 100, 100, 100);
  EXPECT_NEAR(g.alphaAt(209), 21, 5);
  EXPECT_NEAR(g.alphaAt(200), 62, 5);
}

TEST(Shadows, AShapeOutsideTheClipStillGlowsInsideIt) {
  Glow g;
  g.c.beginPath();
  g.c.rect(205, 0, 200, 300);
  g.c.clip();
  g.c.fillRect(100, 100, 100, 100);
  EXPECT_EQ(g.alphaAt(199), 0);         // clipped away
  EXPECT_NEAR(g.alphaAt(209), 42, 8);   // the glow reaches into the clip
}

// Upright rectangles take a shortcut for their glow (two blurred lines instead of a blurred plane): it
// must look like the glow of the same rectangle drawn as a path.
TEST(Shadows, UprightRectanglesGlowLikeTheSamePath) {
  struct Case {
    double scale, x, y, w, h, blur, pen;  // pen 0: filled
    const char* colour;
    bool round = false;  // under a round clip, which the canvas leaves to Cairo
  };
  const Case cases[] = {
      {1, 40, 30, 50, 20, 10, 0, "#fff"},        {1, 40.5, 30.25, 50, 20, 10, 1.5, "#fff"},
      {2, 20.3, 15.7, 25, 10, 10, 1.5, "#fff"},  {1.5, 30, 20, 40, 30, 6, 3, "rgba(255,255,255,0.5)"},
      {1, 60, 40, 4, 40, 10, 6, "#fff"},         {1, 90, 70, -50, -20, 3, 1, "#fff"},
      {2, 10, 10, 60, 35, 40, 0, "rgba(0,0,0,0.3)"}, {1, 150, 100, 80, 60, 10, 2, "#fff"},  // past the edge
      {1, 40.5, 30.25, 50, 20, 10, 1.5, "#fff", true}, {2, 10, 10, 60, 35, 12, 0, "rgba(0,0,0,0.3)", true},
  };
  for (const Case& k : cases) {
    auto draw = [&](bool asPath) {
      auto img = std::make_unique<Raster>(200, 140);
      Canvas& c = img->ctx();
      c.scale(k.scale, k.scale);
      c.shadowColor = "#3cf";
      c.shadowBlur = k.blur;
      c.globalAlpha = 0.8;
      c.fillStyle = k.colour;
      c.strokeStyle = k.colour;
      c.lineWidth = k.pen;
      if (k.round) {
        c.beginPath();
        c.arc(60 / k.scale, 45 / k.scale, 50 / k.scale, 0, 2 * M_PI);
        c.clip();
      }
      if (asPath) {
        c.beginPath();
        c.rect(k.x, k.y, k.w, k.h);
        k.pen > 0 ? c.stroke() : c.fill();
      } else {
        k.pen > 0 ? c.strokeRect(k.x, k.y, k.w, k.h) : c.fillRect(k.x, k.y, k.w, k.h);
      }
      img->flush();
      return img;
    };
    auto quick = draw(false), plain = draw(true);
    int worst = 0;
    long inked = 0;
    for (int y = 0; y < 140; y++)
      for (int x = 0; x < 200 * 4; x++) {
        int a = quick->data()[size_t(y) * quick->stride() + x], b = plain->data()[size_t(y) * plain->stride() + x];
        worst = std::max(worst, std::abs(a - b));
        inked += b > 0;
      }
    EXPECT_LE(worst, 1) << "scale " << k.scale << " at " << k.x << "," << k.y << " pen " << k.pen << " blur " << k.blur;
    EXPECT_GT(inked, 1000);
  }
}

TEST(Shadows, StrokeGlowsAndNoGlowWithoutBlurOrColour) {
  Glow g;
  g.c.strokeStyle = "#f00";
  g.c.lineWidth = 4;
  g.c.beginPath();
  g.c.moveTo(100, 150);
  g.c.lineTo(300, 150);
  g.c.stroke();
  EXPECT_GT(px(g.img, 200, 160).a, 20);  // 8 px below the stroke's edge
  Raster plain(100, 100);
  Canvas& c = plain.ctx();
  c.shadowBlur = 20;  // transparent shadow colour: nothing
  c.fillStyle = "#f00";
  c.fillRect(20, 20, 40, 40);
  EXPECT_EQ(px(plain, 62, 40).a, 0);
}

// Small solid shapes are rasterised by the canvas itself; under a clip that is not a whole-pixel
// rectangle they go to Cairo. Both must give the same picture.
TEST(SmallShapes, MatchCairoInCoverageAndBlending) {
  auto scene = [](bool throughCairo) {
    auto img = std::make_unique<Raster>(128, 128);
    Canvas& c = img->ctx();
    c.fillStyle = "#204060";
    c.fillRect(0, 0, 128, 128);
    if (throughCairo) {
      c.beginPath();
      c.arc(32, 32, 500, 0, 2 * M_PI);  // covers everything, but is no rectangle
      c.clip();
    }
    c.fillStyle = "rgba(255,96,120,0.8)";
    for (int i = 0; i < 6; i++) {  // turned shards
      c.save();
      c.translate(8 + i * 9.3, 10.4);
      c.rotate(0.4 + i * 0.9);
      c.fillRect(-4, -0.6, 8, 1.2);
      c.restore();
    }
    c.globalCompositeOperation = Composite::lighter;
    c.globalAlpha = 0.7;
    c.fillStyle = "#12c7bf";
    c.beginPath();
    c.arc(20.3, 35.7, 6.2, 0, 2 * M_PI);  // a disc
    c.fill();
    c.globalCompositeOperation = Composite::sourceOver;
    c.globalAlpha = 1;
    c.fillStyle = "#fff";
    c.beginPath();  // a ring: two circles of opposite direction
    c.arc(46, 40, 10, 0, 2 * M_PI);
    c.moveTo(46 + 5, 40);
    c.arc(46, 40, 5, 0, 2 * M_PI, true);
    c.fill();
    c.beginPath();  // a wide thin ring, as a dynamite ring at twice the density
    c.arc(64, 64, 59.5, 0, 2 * M_PI);
    c.moveTo(64 + 56.5, 64);
    c.arc(64, 64, 56.5, 0, 2 * M_PI, true);
    c.fill();
    c.beginPath();  // a thin sliver of a triangle
    c.moveTo(5, 55);
    c.lineTo(60, 58.5);
    c.lineTo(5, 57);
    c.fill();
    return img;
  };
  auto fast = scene(false), cairo = scene(true);
  int worst = 0;
  long sumFast = 0, sumCairo = 0;
  for (int y = 0; y < 128; y++)
    for (int x = 0; x < 128; x++) {
      test::Px a = px(*fast, x, y), b = px(*cairo, x, y);
      worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
      sumFast += a.r + a.g + a.b;
      sumCairo += b.r + b.g + b.b;
    }
  EXPECT_LE(worst, 24) << "anti-aliasing samples differ at edges only";
  EXPECT_NEAR(double(sumFast) / sumCairo, 1.0, 0.002);
  EXPECT_TRUE(near(px(*fast, 46, 40), 0x20, 0x40, 0x60, 255));  // the ring's hole
  EXPECT_TRUE(near(px(*fast, 46, 32), 255, 255, 255, 255));     // the ring itself
}

TEST(SmallShapes, StayInsideARectangularClip) {
  Raster img(40, 40);
  Canvas& c = img.ctx();
  c.beginPath();
  c.rect(10, 10, 20, 20);
  c.clip();
  c.fillStyle = "#fff";
  c.beginPath();
  c.arc(10, 20, 6, 0, 2 * M_PI);  // straddles the clip's left edge
  c.fill();
  c.save();
  c.translate(20, 30);
  c.rotate(0.5);
  c.fillRect(-5, -2, 10, 4);  // straddles the bottom edge
  c.restore();
  c.beginPath();
  c.arc(20, 20, 3, 0, 2 * M_PI);  // well inside
  c.fill();
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++)
      if (x < 10 || x >= 30 || y < 10 || y >= 30) {
        ASSERT_EQ(px(img, x, y).a, 0) << x << "," << y;
      }
  EXPECT_EQ(px(img, 12, 20).a, 255);
  EXPECT_EQ(px(img, 20, 20).a, 255);
  EXPECT_GT(px(img, 20, 29).a, 200);
}

// Stretched, an image keeps its edge pixels to the edge of its rectangle and paints nothing beyond it.
TEST(Images, StretchedImageClampsToItsEdges) {
  Raster src(4, 4);  // left half red, right half blue
  src.ctx().fillStyle = "#f00";
  src.ctx().fillRect(0, 0, 2, 4);
  src.ctx().fillStyle = "#00f";
  src.ctx().fillRect(2, 0, 2, 4);
  for (double alpha : {1.0, 0.5}) {
    Raster img(60, 60);
    Canvas& c = img.ctx();
    c.globalAlpha = alpha;
    c.drawImage(src, 10, 10, 40, 40);
    const int a = int(std::lround(255 * alpha));
    SCOPED_TRACE(alpha);
    for (int y : {10, 30, 49}) {
      EXPECT_TRUE(near(px(img, 10, y), 255, 0, 0, a)) << "left edge " << y;
      EXPECT_TRUE(near(px(img, 49, y), 0, 0, 255, a)) << "right edge " << y;
    }
    for (int x : {10, 30, 49}) {
      EXPECT_EQ(px(img, x, 10).a, a) << "top edge " << x;
      EXPECT_EQ(px(img, x, 49).a, a) << "bottom edge " << x;
    }
    for (auto [x, y] : {std::pair{9, 30}, {50, 30}, {30, 9}, {30, 50}, {9, 9}, {50, 50}})
      EXPECT_EQ(px(img, x, y).a, 0) << "outside at " << x << "," << y;
  }
}

TEST(Images, RasterDrawsBackAtItsSizeInCurrentUnits) {
  Raster brick(20, 10);
  brick.ctx().fillStyle = "#0f0";
  brick.ctx().fillRect(0, 0, 20, 10);
  Raster img(100, 100);
  Canvas& c = img.ctx();
  c.scale(2, 2);
  c.drawImage(brick, 10, 10, 10, 5);  // 10 × 5 units = 20 × 10 pixels at (20, 20)
  EXPECT_TRUE(near(px(img, 20, 20), 0, 255, 0, 255));
  EXPECT_TRUE(near(px(img, 39, 29), 0, 255, 0, 255));
  EXPECT_EQ(px(img, 40, 25).a, 0);
  EXPECT_EQ(px(img, 30, 30).a, 0);
  c.globalAlpha = 0.5;
  c.drawImage(brick, 30, 30, 10, 5);
  EXPECT_TRUE(near(px(img, 65, 65), 0, 255, 0, 128));
}

}  // namespace
}  // namespace zk
