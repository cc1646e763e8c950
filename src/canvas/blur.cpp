// Three box blurs per direction: cost is the region's area × 6 passes whatever the radius.
#include "canvas/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk {

int boxSizeFor(double sigma) {
  if (!(sigma > 0)) return 1;
  return int(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
}

namespace {

struct Lobes {
  int left, right;
};

// Odd d: three boxes of d centred. Even d: two of d shifted half a pixel either way, one of d + 1.
void lobesFor(int d, Lobes out[3]) {
  int r = d / 2;
  if (d % 2) out[0] = out[1] = out[2] = {r, r};
  else out[0] = {r, r - 1}, out[1] = {r - 1, r}, out[2] = {r, r};
}

// One box along a line held with `pad` zeros on both sides: out[i] = mean of in[i - left .. i + right].
void boxLine(const uint8_t* in, uint8_t* out, int n, Lobes l) {
  uint32_t mul = (1u << 24) / uint32_t(l.left + l.right + 1);
  uint32_t sum = 0;
  for (int j = -l.left - 1; j < l.right; j++) sum += in[j];
  for (int i = 0; i < n; i++) {
    sum += in[i + l.right];
    sum -= in[i - l.left - 1];
    out[i] = uint8_t((sum * mul + (1u << 23)) >> 24);
  }
}

// One box down the columns, a whole row at a time so the inner loops run along memory.
void boxRows(const uint8_t* in, uint8_t* out, int w, int h, Lobes l, uint32_t* sum) {
  uint32_t mul = (1u << 24) / uint32_t(l.left + l.right + 1);
  std::fill(sum, sum + w, 0u);
  for (int j = 0; j < l.right && j < h; j++) {
    const uint8_t* r = in + size_t(j) * w;
    for (int x = 0; x < w; x++) sum[x] += r[x];
  }
  for (int i = 0; i < h; i++) {
    if (i + l.right < h) {
      const uint8_t* r = in + size_t(i + l.right) * w;
      for (int x = 0; x < w; x++) sum[x] += r[x];
    }
    if (i - l.left - 1 >= 0) {
      const uint8_t* r = in + size_t(i - l.left - 1) * w;
      for (int x = 0; x < w; x++) sum[x] -= r[x];
    }
    uint8_t* o = out + size_t(i) * w;
    for (int x = 0; x < w; x++) o[x] = uint8_t((sum[x] * mul + (1u << 23)) >> 24);
  }
}

}  // namespace

void blurAlpha(uint8_t* data, int stride, int w, int h, double sigma, std::vector<uint8_t>& scratch) {
  int d = boxSizeFor(sigma);
  if (d < 2 || w <= 0 || h <= 0) return;
  Lobes lobes[3];
  lobesFor(d, lobes);
  int pad = d / 2 + 2;
  size_t line = size_t(w) + 2 * pad;
  size_t plane = size_t(w) * h;
  size_t need = 2 * line + 2 * plane + 4 * size_t(w) + 16;
  if (scratch.size() < need) scratch.resize(need);
  uint8_t* a = scratch.data() + pad;  // two padded lines for the horizontal passes
  uint8_t* b = a + line;
  uint8_t* p = scratch.data() + 2 * line;  // two planes for the vertical passes
  uint8_t* q = p + plane;
  uint32_t* sum = reinterpret_cast<uint32_t*>(scratch.data() + ((2 * line + 2 * plane + 3) & ~size_t(3)));
  std::memset(scratch.data(), 0, 2 * line);

  // Horizontal, row by row, into plane p.
  for (int y = 0; y < h; y++) {
    std::memcpy(a, data + size_t(y) * stride, w);
    boxLine(a, b, w, lobes[0]);
    boxLine(b, a, w, lobes[1]);
    boxLine(a, p + size_t(y) * w, w, lobes[2]);
  }
  // Vertical: p → q → p → back into the region.
  boxRows(p, q, w, h, lobes[0], sum);
  boxRows(q, p, w, h, lobes[1], sum);
  boxRows(p, q, w, h, lobes[2], sum);
  for (int y = 0; y < h; y++) std::memcpy(data + size_t(y) * stride, q + size_t(y) * w, w);
}

}  // namespace zk
