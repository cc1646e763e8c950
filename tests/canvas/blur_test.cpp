// The box-blur approximation of a Gaussian: mass kept, symmetric, and spread by sigma.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace zk
