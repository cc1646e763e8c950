// Layer surfaces written as PNG: straight colour out of premultiplied pixels.
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace zk {
namespace {

void put(Surface& s, int x, uint32_t argb) {
  std::memcpy(s.data() + size_t(x) * 4, &argb, 4);
  s.markDirty();
}

// Light added over a faint edge (the planet's rim) leaves premultiplied channels above their alpha;
// composed that saturates, as it should, but dividing by alpha for the PNG must clamp rather than
// wrap around (8, 11, 14 at alpha 11 came out as 185, 255, 69).
TEST(SurfacePng, ChannelsAboveTheirAlphaAreClampedNotWrapped) {
  test::TempDir d;
  const std::string path = (d.path / "s.png").string();
  Surface s(3, 1);
  put(s, 0, 11u << 24 | 8u << 16 | 11u << 8 | 14u);       // blue above alpha
  put(s, 1, 200u << 24 | 100u << 16 | 50u << 8 | 25u);    // ordinary
  put(s, 2, 0);                                           // transparent
  ASSERT_TRUE(s.writePng(path.c_str()));

  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png));
  // Read back premultiplied: blue at most its alpha (wrapped, 69 straight, it came back as 3).
  struct Case {
    int x;
    int a, r, g, b;
  } cases[] = {{0, 11, 8, 11, 11}, {1, 200, 100, 50, 25}, {2, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.x);
    uint32_t p = row[c.x];
    EXPECT_EQ(int(p >> 24), c.a);
    EXPECT_NEAR(int(p >> 16 & 255), c.r, 1);
    EXPECT_NEAR(int(p >> 8 & 255), c.g, 1);
    EXPECT_NEAR(int(p & 255), c.b, 1);
  }
  cairo_surface_destroy(png);
  // The surface itself keeps what was drawn.
  EXPECT_EQ(s.data()[0], 14);
}

}  // namespace
}  // namespace zk
