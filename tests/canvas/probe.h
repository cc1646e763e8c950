// Pixel probes for canvas tests: read one pixel of a raster, unpremultiplied.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "canvas/canvas.h"

namespace zk::test {

struct Px {
  int r, g, b, a;
};

inline std::ostream& operator<<(std::ostream& o, const Px& p) {
  return o << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

inline Px px(const Raster& img, int x, int y) {
  img.flush();
  uint32_t v = *reinterpret_cast<const uint32_t*>(img.data() + size_t(y) * img.stride() + size_t(x) * 4);
  int a = v >> 24;
  auto un = [&](int c) { return a ? (c * 255 + a / 2) / a : 0; };
  return {un((v >> 16) & 255), un((v >> 8) & 255), un(v & 255), a};
}

// Channels within `tol` of (r, g, b, a).
inline ::testing::AssertionResult near(const Px& p, int r, int g, int b, int a, int tol = 2) {
  if (std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol && std::abs(p.a - a) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << p << " is not (" << r << "," << g << "," << b << "," << a << ")";
}

// Right-most column holding any pixel with alpha above `min`, or -1.
inline int rightmostInk(const Raster& img, int min = 40) {
  for (int x = img.width() - 1; x >= 0; x--)
    for (int y = 0; y < img.height(); y++)
      if (px(img, x, y).a > min) return x;
  return -1;
}

}  // namespace zk::test
