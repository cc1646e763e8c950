// A radial fill painted from a stamp's map is byte for byte what the canvas's own fill paints.
#include "canvas/radial_stamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "canvas/canvas.h"

namespace zk {
namespace {

constexpr double TAU = 6.283185307179586;

struct Shape {
  const char* name;
  double circles[6];
  double radius;  // the filled circle, around the origin
  double reach;   // the raster's half size, stage units
  float alpha;
  std::function<void(Gradient&, Color)> stops;
};

const Shape SHAPES[] = {
    {"glow", {0, 0, 0, 0, 0, 32}, 32, 32, 0.5f,
     [](Gradient& g, Color c) { g.addColorStop(0, c).addColorStop(1, rgba(0, 0, 0, 0)); }},
    {"off-centre core", {-2, -2, 0.5, 0, 0, 8}, 7, 8, 1,
     [](Gradient& g, Color c) {
       g.addColorStop(0, hex(0xffffff)).addColorStop(0.55, hex(0xe9fbff)).addColorStop(1, c);
     }},
    // Circles apart: places before the start and past the end, a hard step, stops given out of order.
    {"cone", {-9, 0, 3, 6, 2, 10}, 12, 13, 0.8f,
     [](Gradient& g, Color c) {
       g.addColorStop(0.6, c).addColorStop(1, rgba(c.r * 255, 0, 0, 0.7)).addColorStop(0.3, hex(0x203040));
       g.addColorStop(0.6, rgba(255, 255, 255, 0.3)).addColorStop(0, hex(0x102030));
     }},
};

Color colourNo(int i) { return rgba(20 + 37 * i % 236, 250 - 23 * i % 200, 90 + 51 * i % 160, 1); }

// A raster sized and placed as a sprite: the shape's centre at a quarter-pixel phase.
std::unique_ptr<Raster> placed(const Shape& s, double scale, int phase) {
  int half = int(std::ceil(s.reach * scale)) + 1;
  auto r = std::make_unique<Raster>(2 * half + 1, 2 * half + 1);
  r->ctx().setTransform(scale, 0, 0, scale, half + (phase % 4) / 4.0, half + (phase / 4) / 4.0);
  return r;
}

void prepare(Canvas& c, const Shape& s, Color col) {
  Gradient g = Canvas::createRadialGradient(s.circles[0], s.circles[1], s.circles[2], s.circles[3], s.circles[4],
                                            s.circles[5]);
  s.stops(g, col);
  c.globalAlpha = s.alpha;
  c.fillStyle = g;
  c.beginPath();
  c.arc(0, 0, s.radius, 0, TAU);
}

bool sameBytes(const Raster& a, const Raster& b) {
  a.flush(), b.flush();
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); y++)
    if (std::memcmp(a.data() + size_t(y) * a.stride(), b.data() + size_t(y) * b.stride(), size_t(a.width()) * 4))
      return false;
  return true;
}

TEST(RadialStamp, PaintsTheSameBytesAsTheCanvasFillForManyColours) {
  for (const Shape& s : SHAPES)
    for (double scale : {1.0, 2.0, 1.37})
      for (int phase : {0, 6, 15}) {
        SCOPED_TRACE(::testing::Message() << s.name << " at " << scale << " phase " << phase);
        RadialStamp stamp;
        for (int i = 0; i < 6; i++) {
          auto mine = placed(s, scale, phase), theirs = placed(s, scale, phase);
          prepare(mine->ctx(), s, colourNo(i));
          stamp.fill(mine->ctx());
          prepare(theirs->ctx(), s, colourNo(i));
          theirs->ctx().fill();
          ASSERT_TRUE(sameBytes(*mine, *theirs)) << "colour " << i;
        }
        // On this machine's pixel library the map holds: the later colours above did not go through Cairo.
        EXPECT_TRUE(stamp.fast());
      }
}

TEST(RadialStamp, FollowsANewPlacement) {
  const Shape& s = SHAPES[0];
  RadialStamp stamp;
  for (int round = 0; round < 2; round++)
    for (int phase : {0, 9}) {
      for (int i = 0; i < 3; i++) {
        auto mine = placed(s, 2, phase), theirs = placed(s, 2, phase);
        prepare(mine->ctx(), s, colourNo(i));
        stamp.fill(mine->ctx());
        prepare(theirs->ctx(), s, colourNo(i));
        theirs->ctx().fill();
        ASSERT_TRUE(sameBytes(*mine, *theirs)) << "phase " << phase << " colour " << i;
      }
    }
}

// A placement met without leave to work out its map is painted by the canvas; the map comes later.
TEST(RadialStamp, WorksOutAMapOnlyWhenLetTo) {
  const Shape& s = SHAPES[1];
  RadialStamp stamp;
  const bool may[] = {false, false, true, true};
  bool built[4];
  for (int i = 0; i < 4; i++) {
    auto mine = placed(s, 2, 5), theirs = placed(s, 2, 5);
    prepare(mine->ctx(), s, colourNo(i));
    built[i] = stamp.fill(mine->ctx(), may[i]);
    prepare(theirs->ctx(), s, colourNo(i));
    theirs->ctx().fill();
    ASSERT_TRUE(sameBytes(*mine, *theirs)) << i;
    if (i == 1) {
      EXPECT_FALSE(stamp.fast());
    }
  }
  EXPECT_FALSE(built[0] || built[1]);
  EXPECT_TRUE(built[2]);
  EXPECT_FALSE(built[3]);  // the same placement: its map is kept
  EXPECT_TRUE(stamp.fast());
}

// Whatever the map cannot stand for is painted by the canvas itself, with the same result.
TEST(RadialStamp, LeavesOtherFillsToTheCanvas) {
  const Shape& s = SHAPES[0];
  const std::function<void(Canvas&)> settings[] = {
      [](Canvas& c) { c.globalCompositeOperation = Composite::lighter; },
      [](Canvas& c) {
        c.shadowColor = "#ff0000";
        c.shadowBlur = 4;
      },
      [](Canvas& c) {
        c.save();
        c.beginPath();
        c.rect(-5, -40, 10, 80);
        c.clip();
      },
      [](Canvas& c) { c.fillStyle = Gradient::linear(-30, 0, 30, 0).addColorStop(0, "#fff").addColorStop(1, "#00f"); },
  };
  RadialStamp stamp;
  for (size_t k = 0; k < std::size(settings); k++)
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(::testing::Message() << "setting " << k << " colour " << i);
      auto mine = placed(s, 2, 3), theirs = placed(s, 2, 3);
      for (Raster* r : {mine.get(), theirs.get()}) {
        Canvas& c = r->ctx();
        c.fillStyle = rgba(40, 40, 90, 1);
        c.fillRect(-40, -40, 80, 80);  // not transparent: a blending mode shows
        settings[k](c);
        Paint keep = c.fillStyle;
        prepare(c, s, colourNo(i));
        if (keep.isGradient && k == 3) c.fillStyle = keep;
      }
      stamp.fill(mine->ctx());
      theirs->ctx().fill();
      ASSERT_TRUE(sameBytes(*mine, *theirs));
    }
}

}  // namespace
}  // namespace zk
