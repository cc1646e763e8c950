// Three box blurs per direction: cost is the region's area × 6 passes whatever the radius.
// Every pass runs down columns, a whole row of running sums at a time, so the inner loops are
// straight vector code; the horizontal passes run on the transposed region.
#include "canvas/blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "canvas/clones.h"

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

// One row step of a column box: sum += add - sub, out = sum / size rounded as the scalar form did.
ZK_CLONES void stepRow(const uint8_t* __restrict add, const uint8_t* __restrict sub, uint32_t* __restrict sum,
                       uint8_t* __restrict out, int w, uint32_t mul) {
  for (int x = 0; x < w; x++) {
    uint32_t s = sum[x] + add[x] - sub[x];
    sum[x] = s;
    out[x] = uint8_t((s * mul + (1u << 23)) >> 24);
  }
}

ZK_CLONES void addRow(const uint8_t* __restrict r, uint32_t* __restrict sum, int w) {
  for (int x = 0; x < w; x++) sum[x] += r[x];
}

// One box down the columns of a w × h plane: out[i] = mean of in[i - left .. i + right], zeros outside.
void boxRows(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int w, int h, Lobes l,
             uint32_t* sum, const uint8_t* zero) {
  uint32_t mul = (1u << 24) / uint32_t(l.left + l.right + 1);
  std::fill(sum, sum + w, 0u);
  for (int j = 0; j < l.right && j < h; j++) addRow(in + size_t(j) * inStride, sum, w);
  for (int i = 0; i < h; i++) {
    const uint8_t* a = i + l.right < h ? in + size_t(i + l.right) * inStride : zero;
    const uint8_t* s = i - l.left - 1 >= 0 ? in + size_t(i - l.left - 1) * inStride : zero;
    stepRow(a, s, sum, out + size_t(i) * outStride, w, mul);
  }
}

// out (w rows of h) = transpose of in (h rows of w), in 8 × 8 tiles to stay within cache lines.
void transpose(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int w, int h) {
  constexpr int T = 8;
  for (int y0 = 0; y0 < h; y0 += T) {
    int y1 = std::min(h, y0 + T);
    for (int x0 = 0; x0 < w; x0 += T) {
      int x1 = std::min(w, x0 + T);
      for (int x = x0; x < x1; x++) {
        uint8_t* o = out + size_t(x) * outStride;
        for (int y = y0; y < y1; y++) o[y] = in[size_t(y) * inStride + x];
      }
    }
  }
}

// One box over a line: out[i] = mean of in[i - left .. i + right], zeros outside.
void boxLine(const float* in, float* out, int n, Lobes l) {
  const double inv = 1.0 / (l.left + l.right + 1);
  double sum = 0;
  for (int j = 0; j < l.right && j < n; j++) sum += in[j];
  for (int i = 0; i < n; i++) {
    if (i + l.right < n) sum += in[i + l.right];
    if (i - l.left - 1 >= 0) sum -= in[i - l.left - 1];
    out[i] = float(sum * inv);
  }
}

ZK_CLONES void differenceRow(uint8_t* __restrict out, const float* __restrict ox, const float* __restrict ix,
                             float oy, float iy, int w) {
  for (int x = 0; x < w; x++) {
    const float v = ox[x] * oy - ix[x] * iy;  // clamped by hand: the clones would call std::clamp, not inline it
    out[x] = uint8_t((v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v) + 0.5f);
  }
}

}  // namespace

void rectMask(uint8_t* out, int stride, const float* ox, const float* ix, const float* oy, const float* iy, int w,
              int h) {
  for (int y = 0; y < h; y++) {
    float o = oy[y], i = ix ? iy[y] : 0;
    uint8_t* row = out + size_t(y) * stride;
    if (o == 0 && i == 0) std::memset(row, 0, size_t(w));
    else differenceRow(row, ox, ix && i != 0 ? ix : ox, o, i, w);  // with i 0 the inner term vanishes
  }
}

void blurLine(float* v, int n, double sigma, float* tmp) {
  int d = boxSizeFor(sigma);
  if (d < 2 || n <= 0) return;
  Lobes lobes[3];
  lobesFor(d, lobes);
  boxLine(v, tmp, n, lobes[0]);
  boxLine(tmp, v, n, lobes[1]);
  boxLine(v, tmp, n, lobes[2]);
  std::copy(tmp, tmp + n, v);
}

void blurAlpha(uint8_t* data, int stride, int w, int h, double sigma, std::vector<uint8_t>& scratch) {
  int d = boxSizeFor(sigma);
  if (d < 2 || w <= 0 || h <= 0) return;
  Lobes lobes[3];
  lobesFor(d, lobes);
  size_t plane = size_t(w) * h;
  int longest = std::max(w, h);
  size_t need = 2 * plane + size_t(longest) + 4 * size_t(longest) + 8;
  if (scratch.size() < need) scratch.resize(need);
  uint8_t* p = scratch.data();
  uint8_t* q = p + plane;
  uint8_t* zero = q + plane;
  std::memset(zero, 0, longest);
  uint32_t* sum = reinterpret_cast<uint32_t*>(scratch.data() + ((2 * plane + longest + 3) & ~size_t(3)));

  // Horizontal: the region transposed into p (w rows of h), three boxes down its columns, back.
  transpose(data, stride, p, h, w, h);
  boxRows(p, h, q, h, h, w, lobes[0], sum, zero);
  boxRows(q, h, p, h, h, w, lobes[1], sum, zero);
  boxRows(p, h, q, h, h, w, lobes[2], sum, zero);
  transpose(q, h, p, w, h, w);
  // Vertical: p → q → p → back into the region.
  boxRows(p, w, q, w, w, h, lobes[0], sum, zero);
  boxRows(q, w, p, w, w, h, lobes[1], sum, zero);
  boxRows(p, w, data, stride, w, h, lobes[2], sum, zero);
}

}  // namespace zk
