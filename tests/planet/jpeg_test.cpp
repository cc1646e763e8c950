// JPEG decoding of texture maps: pixels and orientation, and clear errors for damaged data.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdlib>

#include "platform/jpeg.h"

namespace zk {
namespace {

// A w × h JPEG: red rises to the right, green downwards, blue 40.
std::vector<uint8_t> encode(int w, int h, bool grey = false) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  // Null and 0 make libjpeg allocate the output buffer itself; both variables are final only once
  // jpeg_finish_compress has run.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &out, &size);
  ci.image_width = JDIMENSION(w);
  ci.image_height = JDIMENSION(h);
  ci.input_components = grey ? 1 : 3;
  ci.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Reads in_color_space, so that must be set before; the quality comes after because the defaults
  // would reset it.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, 98, TRUE);
  jpeg_start_compress(&ci, TRUE);
  std::vector<uint8_t> row(size_t(w) * ci.input_components);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Integer steps that reach both ends exactly: for w = 64, x = 0 gives 0 and x = 63 gives
      // 255. Both sides must be at least 2, or the divisor is 0.
      if (grey) row[x] = uint8_t(x * 255 / (w - 1));
      else row[x * 3] = uint8_t(x * 255 / (w - 1)), row[x * 3 + 1] = uint8_t(y * 255 / (h - 1)), row[x * 3 + 2] = 40;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  // Destroying the compressor leaves the buffer to the caller, so it is copied here and then
  // freed.
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

TEST(Jpeg, DecodesRgbTopRowFirst) {
  auto bytes = encode(64, 32);
  RgbImage im = decodeJpeg(bytes.data(), bytes.size());
  ASSERT_EQ(im.width, 64);
  ASSERT_EQ(im.height, 32);
  ASSERT_EQ(im.px.size(), 64u * 32 * 3);
  auto px = [&](int x, int y, int c) { return int(im.px[(size_t(y) * 64 + x) * 3 + c]); };
  EXPECT_NEAR(px(0, 0, 0), 0, 6);
  EXPECT_NEAR(px(63, 0, 0), 255, 6);
  EXPECT_NEAR(px(0, 0, 1), 0, 6);
  EXPECT_NEAR(px(0, 31, 1), 255, 6);
  EXPECT_NEAR(px(30, 10, 2), 40, 6);

  auto grey = encode(16, 8, true);
  RgbImage g = decodeJpeg(grey.data(), grey.size());
  EXPECT_EQ(g.px.size(), 16u * 8 * 3) << "greyscale maps come out as RGB too";
  // The last pixel of the top row: 15 * 255 / 15 = 255, give or take the coding loss.
  EXPECT_NEAR(g.px[15 * 3], 255, 6);
}

TEST(Jpeg, DamagedOrOversizedDataIsAnError) {
  auto good = encode(64, 32);
  std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
  std::vector<uint8_t> noise(300);
  // Begins 11, 48, not with the 0xFF 0xD8 that opens a JPEG.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 37 + 11);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int maxSide;
  } cases[] = {
      {"cut short", cut, 16384},
      {"not a JPEG", noise, 16384},
      {"empty", {}, 16384},
      {"wider than allowed", good, 63},
  };
  for (const Case& c : cases) {
    try {
      // The good bytes are 64 wide, so a limit of 63 is exceeded by one; the empty case passes
      // size 0 and perhaps a null pointer.
      decodeJpeg(c.bytes.data(), c.bytes.size(), c.maxSide);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const std::runtime_error& e) {
      // rfind from position 0 matches only at the start, so 0 means the message has the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("JPEG: ", 0), 0u) << c.name << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace zk
