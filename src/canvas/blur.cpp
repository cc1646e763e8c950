// Three box blurs per direction: cost is the region's area × 6 passes whatever the radius.
#include "canvas/blur.h"

#include <cmath>
#include <cstring>

namespace zk {

int boxSizeFor(double sigma) {
  if (!(sigma > 0)) return 1;
  return int(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
}

namespace {

// out[i] = mean of in[i - left .. i + right], zeros beyond the ends.
void box(const uint8_t* in, uint8_t* out, int n, int left, int right) {
  int w = left + right + 1;
  uint32_t mul = (1u << 24) / uint32_t(w);
  uint32_t sum = 0;
  for (int j = 0; j < right && j < n; j++) sum += in[j];
  for (int i = 0; i < n; i++) {
    int add = i + right, sub = i - left - 1;
    if (add < n) sum += in[add];
    if (sub >= 0) sum -= in[sub];
    out[i] = uint8_t((sum * mul + (1u << 23)) >> 24);
  }
}

// Three boxes: odd d centred; even d as two shifted half a pixel either way and one of d + 1.
void line(uint8_t* a, uint8_t* b, int n, int d) {
  if (d % 2) {
    int r = d / 2;
    box(a, b, n, r, r);
    box(b, a, n, r, r);
    box(a, b, n, r, r);
  } else {
    int r = d / 2;
    box(a, b, n, r, r - 1);
    box(b, a, n, r - 1, r);
    box(a, b, n, r, r);
  }
}

}  // namespace

void blurAlpha(uint8_t* data, int stride, int w, int h, double sigma, std::vector<uint8_t>& scratch) {
  int d = boxSizeFor(sigma);
  if (d < 2 || w <= 0 || h <= 0) return;
  int n = w > h ? w : h;
  if (scratch.size() < size_t(2 * n)) scratch.resize(2 * n);
  uint8_t* a = scratch.data();
  uint8_t* b = a + n;
  for (int y = 0; y < h; y++) {
    uint8_t* row = data + size_t(y) * stride;
    std::memcpy(a, row, w);
    line(a, b, w, d);
    std::memcpy(row, b, w);
  }
  for (int x = 0; x < w; x++) {
    uint8_t* col = data + x;
    for (int y = 0; y < h; y++) a[y] = col[size_t(y) * stride];
    line(a, b, h, d);
    for (int y = 0; y < h; y++) col[size_t(y) * stride] = b[y];
  }
}

}  // namespace zk
