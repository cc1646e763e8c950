// Signed-area accumulation: each edge adds its exact area to the cells it crosses and the rest of the
// row picks it up in a running sum; the magnitude, capped at 1, is the non-zero coverage.
#include "canvas/coverage.h"

#include <algorithm>
#include <cmath>

#include "canvas/clones.h"

namespace zk {

bool Coverage::begin(double x0, double y0, double x1, double y1) {
  ox_ = int(std::floor(x0));
  oy_ = int(std::floor(y0));
  w_ = int(std::ceil(x1)) - ox_;
  h_ = int(std::ceil(y1)) - oy_;
  if (w_ <= 0 || h_ <= 0 || w_ * h_ > MAX_AREA) return false;
  size_t n = size_t(w_ + 2) * h_;
  if (acc_.size() < n) acc_.resize(n, 0.0f);  // blend() leaves what it used at zero
  return true;
}

void Coverage::line(double px0, double py0, double px1, double py1) {
  float x0 = float(px0 - ox_), y0 = float(py0 - oy_), x1 = float(px1 - ox_), y1 = float(py1 - oy_);
  if (y0 == y1) return;
  float dir = 1;
  if (y0 > y1) {
    std::swap(x0, x1), std::swap(y0, y1);
    dir = -1;
  }
  float dxdy = (x1 - x0) / (y1 - y0);
  int stride = w_ + 2;
  int yEnd = int(y1);
  yEnd = std::min(h_, yEnd + (float(yEnd) < y1));  // the ceiling, as below
  int yStart = std::max(0, int(y0));
  float x = x0 + (yStart > y0 ? (yStart - y0) * dxdy : 0);
  for (int y = yStart; y < yEnd; y++) {
    float* row = acc_.data() + size_t(y) * stride;
    float dy = std::min(float(y + 1), y1) - std::max(float(y), y0);
    float xnext = x + dxdy * dy;
    float d = dy * dir;
    float a = std::clamp(std::min(x, xnext), 0.0f, float(w_));
    float b = std::clamp(std::max(x, xnext), 0.0f, float(w_));
    // Truncation is the floor of a, which lies in 0..w, and one step up from it the ceiling of b: far
    // cheaper than the library's general forms without SSE4.1.
    int ai = int(a);
    float af = float(ai);
    int bi = int(b);
    bi += float(bi) < b;
    if (bi <= ai + 1) {
      // Within one cell: split by the mean x.
      float xm = 0.5f * (a + b) - af;
      row[ai] += d - d * xm;
      row[ai + 1] += d * xm;
    } else {
      // Across cells: the edge's area grows linearly over the cells between its ends.
      float s = 1.0f / (b - a);
      float af0 = a - af;
      float a0 = 0.5f * s * (1 - af0) * (1 - af0);
      float bf = b - float(bi) + 1;
      float am = 0.5f * s * bf * bf;
      row[ai] += d * a0;
      if (bi == ai + 2) {
        row[ai + 1] += d * (1 - a0 - am);
      } else {
        float a1 = s * (1.5f - af0);
        row[ai + 1] += d * (a1 - a0);
        for (int xi = ai + 2; xi < bi - 1; xi++) row[xi] += d * s;
        float a2 = a1 + float(bi - ai - 3) * s;
        row[bi - 1] += d * (1 - a2 - am);
      }
      row[bi] += d * am;
    }
    x = xnext;
  }
}

void Coverage::curve(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3) {
  // Enough chords that none strays more than about a tenth of a pixel from the curve.
  double ddx = std::max(std::abs(x0 - 2 * x1 + x2), std::abs(x1 - 2 * x2 + x3));
  double ddy = std::max(std::abs(y0 - 2 * y1 + y2), std::abs(y1 - 2 * y2 + y3));
  int n = std::clamp(int(std::ceil(std::sqrt(std::hypot(ddx, ddy) / 0.2))), 1, 64);
  double px = x0, py = y0;
  for (int i = 1; i <= n; i++) {
    double t = double(i) / n, u = 1 - t;
    double qx = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
    double qy = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
    line(px, py, qx, qy);
    px = qx, py = qy;
  }
}

namespace {

// A channel level rounded from 0..255 and more. Here, as in the loops below, the library's min and abs
// are written out: under the clones' own floating-point options the compiler will not inline them.
[[gnu::always_inline]] inline uint32_t level(float v) { return uint32_t(int((v < 255.0f ? v : 255.0f) + 0.5f)); }

// The shape's rows: a serial running sum turns each row's deltas into coverage, then a branch-free pass
// blends it, so that it runs as vector code. A pixel under 1/512 of coverage gets a source of nothing,
// which leaves it exactly as it was. Leaves the deltas clear.
template <bool ADD>
ZK_CLONES void blendRows(float* __restrict acc, int w, int h, uint32_t* __restrict dst, int stride, float r,
                         float g, float b, float a) {
  for (int y = 0; y < h; y++, acc += w + 2, dst += stride) {
    float sum = 0;
    for (int x = 0; x < w; x++) {
      sum += acc[x];
      const float m = sum < 0 ? -sum : sum;
      acc[x] = m > 1.0f ? 1.0f : m;
    }
    for (int x = 0; x < w; x++) {
      const float c = acc[x];
      const float sa = c < 1.0f / 512 ? 0.0f : a * c;
      const uint32_t d = dst[x];
      const float da = float(int(d >> 24)), dr = float(int((d >> 16) & 255)), dg = float(int((d >> 8) & 255)),
                  db = float(int(d & 255));
      const float k = ADD ? 1.0f : 1.0f - sa;
      const uint32_t oa = level(sa * 255 + da * k), orr = level(r * sa * 255 + dr * k),
                     og = level(g * sa * 255 + dg * k), ob = level(b * sa * 255 + db * k);
      dst[x] = oa << 24 | orr << 16 | og << 8 | ob;
    }
    for (int x = 0; x < w + 2; x++) acc[x] = 0;
  }
}

}  // namespace

void Coverage::blend(uint8_t* data, int stride, float r, float g, float b, float a, bool add) {
  uint32_t* dst = reinterpret_cast<uint32_t*>(data + size_t(oy_) * stride) + ox_;
  if (add) blendRows<true>(acc_.data(), w_, h_, dst, stride / 4, r, g, b, a);
  else blendRows<false>(acc_.data(), w_, h_, dst, stride / 4, r, g, b, a);
}

namespace {

inline uint32_t div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// One row of blendRect in 8-bit arithmetic, as a solid colour through an 8-bit mask is composited
// elsewhere (`src` premultiplied, 0..255); branch-free, so that it runs as vector code.
template <bool ADD>
ZK_CLONES void blendRectRow(uint32_t* __restrict dst, const float* __restrict ox, const float* __restrict ix, float oy,
                            float iy, int w, const uint32_t* src) {
  const uint32_t sa = src[0], sr = src[1], sg = src[2], sb = src[3];
  for (int x = 0; x < w; x++) {
    float v = ox[x] * oy - ix[x] * iy;
    int c = int(v * 255.0f + 0.5f);  // v is within ±1: the edges are blurred coverages
    c = c < 0 ? 0 : c;
    c = c > 255 ? 255 : c;
    const uint32_t m = uint32_t(c);
    const uint32_t d = dst[x], ma = div255(sa * m);
    uint32_t a = d >> 24, r = (d >> 16) & 255, g = (d >> 8) & 255, b = d & 255;
    if (ADD) {
      a += ma, r += div255(sr * m), g += div255(sg * m), b += div255(sb * m);
      a = a > 255 ? 255 : a, r = r > 255 ? 255 : r, g = g > 255 ? 255 : g, b = b > 255 ? 255 : b;
    } else {
      const uint32_t k = 255 - ma;
      a = ma + div255(a * k), r = div255(sr * m) + div255(r * k), g = div255(sg * m) + div255(g * k),
      b = div255(sb * m) + div255(b * k);
    }
    dst[x] = a << 24 | r << 16 | g << 8 | b;
  }
}

}  // namespace

void blendRect(uint8_t* data, int stride, int w, int h, const float* ox, const float* ix, const float* oy,
               const float* iy, float r, float g, float b, float a, bool add) {
  a = std::clamp(a, 0.0f, 1.0f);
  const uint32_t src[4] = {uint32_t(std::lround(a * 255)), uint32_t(std::lround(r * a * 255)),
                           uint32_t(std::lround(g * a * 255)), uint32_t(std::lround(b * a * 255))};
  for (int y = 0; y < h; y++) {
    float o = oy[y], i = ix ? iy[y] : 0;
    if (o == 0 && i == 0) continue;
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    const float* in = ix && i != 0 ? ix : ox;  // with i 0 the inner term vanishes whatever it reads
    if (add) blendRectRow<true>(row, ox, in, o, i, w, src);
    else blendRectRow<false>(row, ox, in, o, i, w, src);
  }
}

}  // namespace zk
