// The box-blur approximation of a Gaussian: mass kept, symmetric, and spread by sigma.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "canvas/blur.h"

namespace zk {
namespace {

TEST(Blur, ALineSpreadsLikeAGaussianOfSigmaForOddAndEvenBoxes) {
  for (double sigma : {2.5, 5.5, 7.0, 10.0}) {  // boxes of 5, 10, 13 and 19 pixels
    const int w = 201, h = 121, cx = 100;
    std::vector<uint8_t> img(size_t(w) * h, 0), tmp;
    for (int y = 0; y < h; y++) img[size_t(y) * w + cx] = 255;
    blurAlpha(img.data(), w, w, h, sigma, tmp);
    const uint8_t* row = img.data() + size_t(h / 2) * w;  // rows are alike; take the middle one
    double mass = 0, mean = 0, var = 0;
    for (int x = 0; x < w; x++) mass += row[x], mean += x * double(row[x]);
    mean /= mass;
    for (int x = 0; x < w; x++) var += (x - mean) * (x - mean) * row[x];
    // A column of full height: far from its ends the vertical passes leave the middle row as it was.
    EXPECT_NEAR(mean, cx, 0.05) << sigma;
    EXPECT_NEAR(std::sqrt(var / mass), sigma, 0.1 * sigma) << sigma;
    for (int k = 1; k < 3 * sigma; k++) EXPECT_NEAR(row[cx - k], row[cx + k], 1) << sigma << " at " << k;
  }
}

TEST(Blur, KeepsTheMassOfAShapeAwayFromTheEdges) {
  const int w = 120, h = 120;
  std::vector<uint8_t> img(size_t(w) * h, 0), tmp;
  for (int y = 40; y < 80; y++)
    for (int x = 40; x < 80; x++) img[size_t(y) * w + x] = 255;
  blurAlpha(img.data(), w, w, h, 6, tmp);
  double mass = 0;
  for (uint8_t v : img) mass += v;
  EXPECT_NEAR(mass / (40 * 40 * 255.0), 1.0, 0.01);
  EXPECT_EQ(img[0], 0);
  EXPECT_GT(img[size_t(60) * w + 60], 250);
}


// The blur by its definition: three means per direction over zeros outside, rows first.
std::vector<uint8_t> plainBlur(std::vector<uint8_t> img, int w, int h, double sigma) {
  int d = boxSizeFor(sigma), r = d / 2;
  if (d < 2) return img;
  int lobes[3][2] = {{r, r}, {r, r}, {r, r}};
  if (d % 2 == 0) lobes[0][1] = r - 1, lobes[1][0] = r - 1;
  auto at = [&](const std::vector<uint8_t>& v, int x, int y) -> uint32_t {
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[size_t(y) * w + x];
  };
  for (int dir = 0; dir < 2; dir++)
    for (auto& l : lobes) {
      uint32_t mul = (1u << 24) / uint32_t(l[0] + l[1] + 1);
      std::vector<uint8_t> out(img.size());
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          uint32_t s = 0;
          for (int k = -l[0]; k <= l[1]; k++) s += dir == 0 ? at(img, x + k, y) : at(img, x, y + k);
          out[size_t(y) * w + x] = uint8_t((s * mul + (1u << 23)) >> 24);
        }
      img = out;
    }
  return img;
}

TEST(Blur, MatchesThePlainThreeBoxBlurExactlyInsideAWiderRaster) {
  struct Case { int w, h; double sigma; } cases[] = {
      {37, 23, 2.5}, {64, 9, 5.5}, {5, 40, 7.0}, {3, 2, 10.0}, {1, 1, 4.0}, {90, 70, 1.2}};
  std::mt19937 rng(11);
  std::vector<uint8_t> tmp;  // shared, so that reuse across sizes is covered too
  for (const Case& c : cases) {
    const int stride = c.w + 13;
    std::vector<uint8_t> img(size_t(c.w) * c.h), raster(size_t(stride) * (c.h + 2), 77);
    for (auto& v : img) v = rng() % 3 ? 0 : uint8_t(rng());
    for (int y = 0; y < c.h; y++)
      std::copy_n(img.begin() + size_t(y) * c.w, c.w, raster.begin() + size_t(y + 1) * stride + 5);
    blurAlpha(raster.data() + stride + 5, stride, c.w, c.h, c.sigma, tmp);
    std::vector<uint8_t> want = plainBlur(img, c.w, c.h, c.sigma);
    for (int y = 0; y < c.h + 2; y++)
      for (int x = 0; x < stride; x++) {
        bool inside = y >= 1 && y <= c.h && x >= 5 && x < 5 + c.w;
        uint8_t expect = inside ? want[size_t(y - 1) * c.w + x - 5] : 77;  // nothing outside is touched
        ASSERT_EQ(raster[size_t(y) * stride + x], expect) << c.w << "x" << c.h << " sigma " << c.sigma
                                                          << " at " << x << "," << y;
      }
  }
}

}  // namespace
}  // namespace zk
