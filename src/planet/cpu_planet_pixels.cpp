// The CPU planet's per-frame work: map look-ups (bilinear, or the elliptical footprint where the map is
// minified) and the mix, for one row of the disc at a time, in fixed point on 16-bit lanes.
#include "planet/cpu_planet_pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zk::cpuplanet {


size_t DayNightLevel::at(int y, int x) const {
  return size_t(std::clamp(std::clamp(y, 0, h - 1) - first, 0, rows - 1)) * stride + size_t(PAD + x);
}

size_t CloudLevel::at(int y, int x) const { return size_t(std::clamp(y, 0, h - 1)) * stride + size_t(PAD + x); }

namespace {

// The footprint's weight for q in [i, i + 1) as the anisotropic filter tabulates it, out of 4096 (a
// footprint of up to 35 x 35 texels then sums within 31 bits).
const std::array<int32_t, 1025> WEIGHT = [] {
  std::array<int32_t, 1025> t{};
  for (int i = 0; i < 1024; ++i) t[size_t(i)] = int32_t(std::lround(4096 * std::exp(-2.0 * i / 1023)));
  return t;  // t[1024] = 0: beyond the ellipse
}();

constexpr double TURN = 4294967296.0;  // 2^32: one turn in the fixed-point map columns

// A map value 0..1 as 1.0 = 65535, from a weighted sum of bytes whose weights add up to `total`.
inline uint16_t unit(int64_t sum, int64_t total) {
  return uint16_t(std::min<int64_t>(65535, (sum * 257 + total / 2) / total));
}

// The same for the six day and night sums of one footprint (and two more that are ignored): one
// division, then whole numbers rounded from single precision, which holds 65535 * 4096 * 35^2 to
// well under half a step.
inline void units(const int32_t* sums, int32_t total, uint16_t* out) {
#if defined(__SSE2__)
  const __m128 k = _mm_set1_ps(257.0f / float(total)), half = _mm_set1_ps(0.5f), most = _mm_set1_ps(65535.0f);
  auto conv = [&](const int32_t* s4) {
    const __m128 v = _mm_min_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s4))), k), half), most);
    return _mm_sub_epi32(_mm_cvttps_epi32(v), _mm_set1_epi32(32768));  // into the signed range for packing
  };
  const __m128i packed = _mm_xor_si128(_mm_packs_epi32(conv(sums), conv(sums + 4)), _mm_set1_epi16(-32768));
  alignas(16) uint16_t v[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(v), packed);
  std::copy(v, v + 6, out);
#else
  for (int i = 0; i < 6; ++i) out[i] = unit(sums[i], total);
#endif
}

// Where the map is minified: the footprint's candidate texels with their weights at this frame's
// position of the pixel between texels, four at a time. Calls add(texel a, weight a, texel b, weight b)
// for pairs and returns the sum of the weights.
template <class Level, class Add>
int32_t footprint(const Ewa& e, const EwaTexels& all, const Level& level, uint32_t column, Add add) {
  const double tu = double(column) * (1.0 / TURN) * level.w - 0.5;
  const double whole = std::floor(tu);
  const float phase = float(tu - whole);
  const uint8_t* base = level.data() + std::ptrdiff_t(whole) * Level::BYTES;
  const int32_t* offset = all.offset.data() + e.first;
  const float *alpha = all.alpha.data() + e.first, *beta = all.beta.data() + e.first;
  int32_t den = 0;
  for (uint32_t i = 0; i < e.count; i += 4) {
    int32_t q[4];
#if defined(__SSE2__)
    const __m128 ph = _mm_set1_ps(phase);
    const __m128 qf = _mm_add_ps(_mm_loadu_ps(alpha + i), _mm_mul_ps(ph, _mm_add_ps(_mm_loadu_ps(beta + i), _mm_mul_ps(_mm_set1_ps(e.a), ph))));
    // Beyond the ellipse (q >= 1024, or far beyond) the table's last entry weighs nothing.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(qf, _mm_set1_ps(1024)), _mm_setzero_ps())));
#else
    for (int k = 0; k < 4; ++k) q[k] = int(std::max(std::min(alpha[i + k] + phase * (beta[i + k] + e.a * phase), 1024.0f), 0.0f));
#endif
    const int32_t w0 = WEIGHT[size_t(q[0])], w1 = WEIGHT[size_t(q[1])], w2 = WEIGHT[size_t(q[2])], w3 = WEIGHT[size_t(q[3])];
    add(base + std::ptrdiff_t(offset[i]) * Level::BYTES, w0, base + std::ptrdiff_t(offset[i + 1]) * Level::BYTES, w1);
    add(base + std::ptrdiff_t(offset[i + 2]) * Level::BYTES, w2, base + std::ptrdiff_t(offset[i + 3]) * Level::BYTES, w3);
    den += w0 + w1 + w2 + w3;
  }
  return den;
}

// One row's bilinear pairs: where the texels of pixel i are and how they weigh.
struct Pairs {
  const uint8_t *dnBase, *clBase;
  size_t dnRow, clRow;
  uint64_t w0, wc;
  const uint32_t *us, *rows, *rowsC, *wys, *wysC;
  uint32_t spin, cloud;

  struct At {
    const uint8_t *a, *c;  // the upper rows' first texels: day and night, clouds
    int32_t wx, wxc;       // the pairs' weights out of 128 as f << 16 | (128 - f) = f * 65535 + 128
  };
  At at(size_t i) const {
    constexpr uint64_t HALF_STEP = uint64_t(1) << 24;  // rounds the position to the nearest 1/128 texel
    const uint32_t u = us[i] + spin;
    const uint64_t t = uint64_t(u) * w0 + HALF_STEP, tc = uint64_t(u + cloud) * wc + HALF_STEP;
    const uint32_t fx = uint32_t(t >> 25) & 127, fxc = uint32_t(tc >> 25) & 127;
    return {dnBase + rows[i] + size_t(t >> 32) * DayNightLevel::BYTES, clBase + rowsC[i] + size_t(tc >> 32),
            int32_t(fx * 65535 + 128), int32_t(fxc * 65535 + 128)};
  }
};

// Pixel i's pairs: day R G B, night R G B, cloud and 0 as 1.0 = 65535 at o.
void pairOne(const Pairs& p, size_t i, uint16_t* o) {
  const Pairs::At at = p.at(i);
#if defined(__SSE2__)
  // A row's two texels in one load, 8 channels each as 16 bits (day, night, then 0, 0); the clouds'
  // pair goes into channel 6, each pair with its own weights, so the sums stay within 16 bits.
  const __m128i z = _mm_setzero_si128(), wx = _mm_set1_epi32(at.wx), wxHi = _mm_unpacklo_epi64(wx, _mm_set1_epi32(at.wxc));
  auto across = [&](const uint8_t* pair, const uint8_t* cloud) {
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
    const __m128i t0 = _mm_unpacklo_epi8(r, z), t1 = _mm_unpackhi_epi8(r, z);
    const __m128i cl = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(cloud[0] | uint32_t(cloud[1]) << 16)), 0xCF);  // to channel 6
    return _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(t0, t1), wx),
                           _mm_madd_epi16(_mm_add_epi32(_mm_unpackhi_epi16(t0, t1), cl), wxHi));
  };
  const __m128i top = across(at.a, at.c), bottom = across(at.a + p.dnRow, at.c + p.clRow);
  const __m128i wy = _mm_set1_epi32(int(p.wys[i]));
  __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), wy);  // byte * 16384
  __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(top, bottom), _mm_unpacklo_epi64(wy, _mm_set1_epi32(int(p.wysC[i]))));
  // To 1.0 = 65535: * 257 / 16384, rounded; packed through the signed range (SSE2 packs signed).
  const __m128i round = _mm_set1_epi32(8192), bias = _mm_set1_epi32(32768);
  lo = _mm_sub_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(lo, 8), lo), round), 14), bias);
  hi = _mm_sub_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 8), hi), round), 14), bias);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(-32768)));
#else
  const uint8_t *a = at.a, *b = at.a + p.dnRow, *c = at.c;
  const int fx = at.wx >> 16, fxc = at.wxc >> 16, fy = int(p.wys[i] >> 16), fyc = int(p.wysC[i] >> 16);
  for (int k = 0; k < 6; ++k) {
    const int top = a[k] * (128 - fx) + a[8 + k] * fx, bottom = b[k] * (128 - fx) + b[8 + k] * fx;
    o[k] = unit(top * (128 - fy) + bottom * fy, 16384);
  }
  const int ctop = c[0] * (128 - fxc) + c[1] * fxc, cbottom = c[p.clRow] * (128 - fxc) + c[p.clRow + 1] * fxc;
  o[6] = unit(ctop * (128 - fyc) + cbottom * fyc, 16384);
  o[7] = 0;
#endif
}

#if defined(__x86_64__)
#pragma GCC push_options
#pragma GCC target("avx2")

// Where pixels' pairs start and how they weigh, for eight pixels at once: the map column times the
// map's width as 32.32 fixed point, whole texels above, the 1/128s of the fraction below.
struct Columns {
  __m256i texel, weight;  // weight: f << 16 | (128 - f)
};
inline Columns columns(__m256i u, uint64_t width) {
  const __m256i w = _mm256_set1_epi64x(int64_t(width)), half = _mm256_set1_epi64x(int64_t(1) << 24);
  const __m256i even = _mm256_add_epi64(_mm256_mul_epu32(u, w), half);
  const __m256i odd = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(u, 32), w), half);
  const __m256i texel = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
  const __m256i f = _mm256_srli_epi32(_mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA), 25);
  return {texel, _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(f, 16), f), _mm256_set1_epi32(128))};
}

inline __m256i both(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }
inline __m128i load16(const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

constexpr size_t AHEAD = 48;  // pixels: see pairsSixteen
inline __m256i load(const uint32_t* q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)); }
// Pixels 0-3 and 8-11 of sixteen, and 4-7 and 12-15, from two vectors of eight.
inline __m256i firsts(__m256i a, __m256i b) { return _mm256_permute2x128_si256(a, b, 0x20); }
inline __m256i seconds(__m256i a, __m256i b) { return _mm256_permute2x128_si256(a, b, 0x31); }

// Where pixel i of a row sits among the looked-up values on this path: in blocks of sixteen, pixel k
// of a block beside pixel k + 8, as the sixteen-lane mix takes them (one load per pair).
inline size_t slot16(size_t i) { return (i & ~size_t(15)) + ((i & 7) << 1) + ((i >> 3) & 1); }

// Sixteen pixels at a time: their columns and weights in vectors, then two pixels per register, pixel
// k in the low half and pixel k + 8 in the high half (the 256-bit instructions work half by half, so
// each pair's weights are an in-half shuffle away). The sums are pairOne's, in another order: each
// column of a pair first (the upper and lower texel's bytes, less 128 so that they multiply as signed
// bytes against the row weights, up to 128), then across. The 128s taken away come to a constant,
// 128 * 128 * 128 in a sum of byte * 16384, which goes back in with the rounding.
void pairsSixteen(const Pairs& p, size_t n, uint16_t* out) {
  const __m256i bias = _mm256_set1_epi8(-128);
  const __m256i restore = _mm256_set1_epi32(257 * (1 << 21) + 8192), times257 = _mm256_set1_epi32(257);
  // A row weight pair f << 16 | (128 - f) as the bytes 128 - f, f over and over: for the pixel in dword
  // j of each half, and for the clouds, the pixels in dwords 0, 1 (lo) and 2, 3 (hi) four times each.
  const __m256i rowWeight[4] = {
      _mm256_setr_epi8(0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2),
      _mm256_setr_epi8(4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6, 4, 6),
      _mm256_setr_epi8(8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10, 8, 10),
      _mm256_setr_epi8(12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14, 12, 14,
                       12, 14, 12, 14, 12, 14)};
  const __m256i cloudWeightLo = _mm256_setr_epi8(0, 2, 0, 2, 0, 2, 0, 2, 4, 6, 4, 6, 4, 6, 4, 6, 0, 2, 0, 2, 0, 2, 0, 2, 4, 6, 4, 6, 4, 6, 4, 6);
  const __m256i cloudWeightHi = _mm256_setr_epi8(8, 10, 8, 10, 8, 10, 8, 10, 12, 14, 12, 14, 12, 14, 12, 14,
                                                 8, 10, 8, 10, 8, 10, 8, 10, 12, 14, 12, 14, 12, 14, 12, 14);
  const int* cb = reinterpret_cast<const int*>(p.clBase);
  // The clouds' columns for eight pixels: the gathered upper and lower bytes side by side, each pixel's
  // two columns in the low dword of its qword, pixels 0, 1 | 4, 5 in lo and 2, 3 | 6, 7 in hi.
  auto cloudColumns = [&](__m256i at, __m256i wy, __m256i& lo, __m256i& hi) {
    const __m256i top = _mm256_i32gather_epi32(cb, at, 1);
    const __m256i bottom = _mm256_i32gather_epi32(cb, _mm256_add_epi32(at, _mm256_set1_epi32(int(p.clRow))), 1);
    lo = _mm256_maddubs_epi16(_mm256_shuffle_epi8(wy, cloudWeightLo), _mm256_xor_si256(_mm256_unpacklo_epi8(top, bottom), bias));
    hi = _mm256_maddubs_epi16(_mm256_shuffle_epi8(wy, cloudWeightHi), _mm256_xor_si256(_mm256_unpackhi_epi8(top, bottom), bias));
  };
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // The texels of the pixels AHEAD on, fetched while this block is drawn: a pixel's two rows of the
    // map are rarely in the nearest cache yet, and waiting for them cost more than all the sums. The
    // clouds' every fourth pixel (a line holds 64 cloud texels of a row).
    for (size_t j = i + AHEAD; j < std::min(i + AHEAD + 16, n); ++j) {
      const Pairs::At t = p.at(j);
      _mm_prefetch(reinterpret_cast<const char*>(t.a), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(t.a + p.dnRow), _MM_HINT_T0);
      if ((j & 3) == 0) {
        _mm_prefetch(reinterpret_cast<const char*>(t.c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(t.c + p.clRow), _MM_HINT_T0);
      }
    }
    const __m256i spin = _mm256_set1_epi32(int(p.spin)), shift = _mm256_set1_epi32(int(p.cloud));
    const __m256i u0 = _mm256_add_epi32(load(p.us + i), spin), u1 = _mm256_add_epi32(load(p.us + i + 8), spin);
    const Columns d0 = columns(u0, p.w0), d1 = columns(u1, p.w0);
    const Columns c0 = columns(_mm256_add_epi32(u0, shift), p.wc), c1 = columns(_mm256_add_epi32(u1, shift), p.wc);
    alignas(32) uint32_t at[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(load(p.rows + i), _mm256_slli_epi32(d0.texel, 3)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 8), _mm256_add_epi32(load(p.rows + i + 8), _mm256_slli_epi32(d1.texel, 3)));
    __m256i cLo0, cHi0, cLo1, cHi1;
    cloudColumns(_mm256_add_epi32(load(p.rowsC + i), c0.texel), load(p.wysC + i), cLo0, cHi0);
    cloudColumns(_mm256_add_epi32(load(p.rowsC + i + 8), c1.texel), load(p.wysC + i + 8), cLo1, cHi1);
    const __m256i wy0 = load(p.wys + i), wy1 = load(p.wys + i + 8);
    // Pixels 0-3 | 8-11 (h = 0) and 4-7 | 12-15 (h = 1).
    const __m256i halves[2][5] = {
        {firsts(d0.weight, d1.weight), firsts(c0.weight, c1.weight), firsts(wy0, wy1), firsts(cLo0, cLo1), firsts(cHi0, cHi1)},
        {seconds(d0.weight, d1.weight), seconds(c0.weight, c1.weight), seconds(wy0, wy1), seconds(cLo0, cLo1), seconds(cHi0, cHi1)}};
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      const __m256i* v = halves[h];
      // Day and cloud weights across side by side: pixels 4h, 4h + 1 in wxs[0], 4h + 2, 4h + 3 in wxs[1].
      const __m256i wxs[2] = {_mm256_unpacklo_epi32(v[0], v[1]), _mm256_unpackhi_epi32(v[0], v[1])};
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
        const int k = 4 * h + j;
        const __m256i dc = wxs[j >> 1];
        // j even: the day weight in dword 0, the cloud's in dword 1 (odd: 2 and 3).
        const __m256i wx = (j & 1) ? _mm256_shuffle_epi32(dc, 0xAA) : _mm256_shuffle_epi32(dc, 0x00);
        const __m256i wxHi = (j & 1) ? _mm256_shuffle_epi32(dc, 0xFA) : _mm256_shuffle_epi32(dc, 0x50);
        const __m256i wy = _mm256_shuffle_epi8(v[2], rowWeight[j]);
        // The cloud's two columns into dword 2, channel 6's.
        const __m256i cloud = (j & 1) ? _mm256_shuffle_epi32(v[3 + (j >> 1)], 0xAA) : _mm256_shuffle_epi32(v[3 + (j >> 1)], 0x00);
        const uint8_t *a0 = p.dnBase + at[k], *a1 = p.dnBase + at[k + 8];
        const __m256i top = both(load16(a0), load16(a1)), bottom = both(load16(a0 + p.dnRow), load16(a1 + p.dnRow));
        // The left and the right texel's column, each channel's upper byte beside its lower one.
        const __m256i left = _mm256_maddubs_epi16(wy, _mm256_xor_si256(_mm256_unpacklo_epi8(top, bottom), bias));
        const __m256i right = _mm256_maddubs_epi16(wy, _mm256_xor_si256(_mm256_unpackhi_epi8(top, bottom), bias));
        __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(left, right), wx);
        __m256i hi = _mm256_madd_epi16(_mm256_blend_epi32(_mm256_unpackhi_epi16(left, right), cloud, 0x44), wxHi);
        // To 1.0 = 65535: (byte * 16384) * 257 / 16384, rounded.
        lo = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(lo, times257), restore), 14);
        hi = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(hi, times257), restore), 14);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + (i + size_t(2 * k)) * 8), _mm256_packus_epi32(lo, hi));
      }
    }
  }
  for (; i < n; ++i) pairOne(p, i, out + slot16(i) * 8);
}

// A day and night footprint eight candidates at a time: their weights in one vector (looked up all at
// once), their texels two per register half against pairs of weights. The six channels go to out as
// units() makes them, the rest of out as it was; nothing when no texel weighs anything.
void footprintEight(const Ewa& e, const EwaTexels& all, const DayNightLevel& level, uint32_t column, uint16_t* out) {
  const double tu = double(column) * (1.0 / TURN) * level.w - 0.5;
  const double whole = std::floor(tu);
  const __m256 phase = _mm256_set1_ps(float(tu - whole)), a = _mm256_set1_ps(e.a);
  const uint8_t* base = level.data() + std::ptrdiff_t(whole) * DayNightLevel::BYTES;
  const int32_t* offset = all.offset.data() + e.first;
  const float *alpha = all.alpha.data() + e.first, *beta = all.beta.data() + e.first;
  const __m256i z = _mm256_setzero_si256();
  __m256i lo = z, hi = z, den = z;
  auto texels = [base](int32_t p, int32_t q) {  // two texels, 8 bytes each, into one 128-bit half
    const __m128i t = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + std::ptrdiff_t(p) * DayNightLevel::BYTES));
    return _mm_castps_si128(_mm_loadh_pi(_mm_castsi128_ps(t), reinterpret_cast<const __m64*>(base + std::ptrdiff_t(q) * DayNightLevel::BYTES)));
  };
  for (uint32_t i = 0; i < e.count; i += 8) {
    const __m256 q = _mm256_add_ps(_mm256_loadu_ps(alpha + i), _mm256_mul_ps(phase, _mm256_add_ps(_mm256_loadu_ps(beta + i), _mm256_mul_ps(a, phase))));
    const __m256i qi = _mm256_cvttps_epi32(_mm256_max_ps(_mm256_min_ps(q, _mm256_set1_ps(1024)), _mm256_setzero_ps()));
    const __m256i w = _mm256_i32gather_epi32(WEIGHT.data(), qi, 4);
    den = _mm256_add_epi32(den, w);
    const __m256i pairs = _mm256_packs_epi32(w, w);  // (w0, w1), (w2, w3) | (w4, w5), (w6, w7) as 16-bit pairs
    // Both pair broadcasts up front: a shuffle's mask must be a constant even where the loop is not unrolled.
    const __m256i pairOf[2] = {_mm256_shuffle_epi32(pairs, 0x00), _mm256_shuffle_epi32(pairs, 0x55)};
    const int32_t* o = offset + i;
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
      // Texels 2k, 2k + 1 in the low half, 2k + 4, 2k + 5 in the high half.
      const __m256i t = both(texels(o[2 * k], o[2 * k + 1]), texels(o[2 * k + 4], o[2 * k + 5]));
      const __m256i wk = pairOf[k];
      const __m256i t0 = _mm256_unpacklo_epi8(t, z), t1 = _mm256_unpackhi_epi8(t, z);
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(t0, t1), wk));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(t0, t1), wk));
    }
  }
  __m128i d = _mm_add_epi32(_mm256_castsi256_si128(den), _mm256_extracti128_si256(den, 1));
  d = _mm_add_epi32(d, _mm_shuffle_epi32(d, 0x4E));
  d = _mm_add_epi32(d, _mm_shuffle_epi32(d, 0xB1));  // the total in every lane
  if (_mm_cvtsi128_si32(d) <= 0) return;  // nothing inside: the pair stays
  // As units(): one division, then whole numbers rounded from single precision.
  const __m128 k = _mm_div_ps(_mm_set1_ps(257.0f), _mm_cvtepi32_ps(d)), half = _mm_set1_ps(0.5f), most = _mm_set1_ps(65535.0f);
  auto conv = [&](__m256i sums) {
    const __m128 v = _mm_cvtepi32_ps(_mm_add_epi32(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(v, k), half), most));
  };
  __m128i* at = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(at, _mm_blend_epi16(_mm_packus_epi32(conv(lo), conv(hi)), _mm_loadu_si128(at), 0xC0));
}

// The clouds' footprint, eight candidates at a time: one byte each, gathered, against their weights.
int32_t cloudEight(const Ewa& e, const EwaTexels& all, const CloudLevel& level, uint32_t column, int32_t& acc) {
  const double tu = double(column) * (1.0 / TURN) * level.w - 0.5;
  const double whole = std::floor(tu);
  const __m256 phase = _mm256_set1_ps(float(tu - whole)), a = _mm256_set1_ps(e.a);
  const int* base = reinterpret_cast<const int*>(level.data() + std::ptrdiff_t(whole));
  __m256i sum = _mm256_setzero_si256(), den = _mm256_setzero_si256();
  for (uint32_t i = 0; i < e.count; i += 8) {
    const __m256 q = _mm256_add_ps(_mm256_loadu_ps(all.alpha.data() + e.first + i),
                                   _mm256_mul_ps(phase, _mm256_add_ps(_mm256_loadu_ps(all.beta.data() + e.first + i), _mm256_mul_ps(a, phase))));
    const __m256i w = _mm256_i32gather_epi32(WEIGHT.data(), _mm256_cvttps_epi32(_mm256_max_ps(_mm256_min_ps(q, _mm256_set1_ps(1024)), _mm256_setzero_ps())), 4);
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(all.offset.data() + e.first + i));
    const __m256i t = _mm256_and_si256(_mm256_i32gather_epi32(base, at, 1), _mm256_set1_epi32(255));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(t, w));  // both under 2^15 in the low halves
    den = _mm256_add_epi32(den, w);
  }
  auto total = [](__m256i v) {
    __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, 0x4E));
    return _mm_cvtsi128_si32(_mm_add_epi32(x, _mm_shuffle_epi32(x, 0xB1)));
  };
  acc = total(sum);
  return total(den);
}

#pragma GCC pop_options

bool baselineOnly = false;

bool haveAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && !baselineOnly;
}
#endif

}  // namespace

void lookUpRow(const Maps& maps, const Geometry& g, int y, const Frame& f, uint16_t* __restrict out) {
  const DayNightLevel& dn = maps.dayNight[0];
  const CloudLevel& cl = maps.clouds[0];
  const size_t n = size_t(g.x1[size_t(y)] - g.x0[size_t(y)]), first = size_t(g.start[size_t(y)]);
  const Pairs pairs{dn.data() + dn.at(dn.first, 0) * DayNightLevel::BYTES,
                    cl.data() + cl.at(0, 0),
                    dn.stride * DayNightLevel::BYTES,
                    cl.stride,
                    uint64_t(dn.w),
                    uint64_t(cl.w),
                    g.u.data() + first,
                    g.row.data() + first,
                    g.rowC.data() + first,
                    g.wy.data() + first,
                    g.wyC.data() + first,
                    f.spin,
                    f.cloud};
#if defined(__x86_64__)
  const bool wide = haveAvx2();
  if (wide) {
    pairsSixteen(pairs, n, out);
  } else
#endif
  {
    for (size_t i = 0; i < n; ++i) pairOne(pairs, i, out + i * 8);
  }
  // Where pixel i's values go on this path.
  auto at = [&](size_t i) {
#if defined(__x86_64__)
    if (wide) return out + slot16(i) * 8;
#endif
    return out + i * 8;
  };

  // The minified pixels, where the footprint replaces the bilinear pair.
  const uint32_t centre = uint32_t(TURN * 0.5 / double(dn.w));  // from the pair's first texel back to the pixel
  for (int i = g.ewaStart[size_t(y)]; i < g.ewaStart[size_t(y) + 1]; ++i) {
    const Ewa& e = g.ewa[size_t(i)];
    const DayNightLevel& level = maps.dayNight[size_t(e.level)];
    int32_t acc[8];
#if defined(__x86_64__)
    if (haveAvx2()) {
      footprintEight(e, g.ewaTexels, level, g.u[e.pixel] + f.spin + centre, at(e.pixel - first));
      continue;
    }
#endif
#if defined(__SSE2__)
    __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
    const int32_t den = footprint(e, g.ewaTexels, level, g.u[e.pixel] + f.spin + centre,
                                  [&lo, &hi](const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb) {
                                    // Two texels' channels side by side against their two weights.
                                    const __m128i z = _mm_setzero_si128(), w = _mm_set1_epi32(wa | wb << 16);
                                    const __m128i ab = _mm_castps_si128(_mm_loadh_pi(
                                        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))), reinterpret_cast<const __m64*>(b)));
                                    const __m128i ta = _mm_unpacklo_epi8(ab, z), tb = _mm_unpackhi_epi8(ab, z);
                                    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(ta, tb), w));
                                    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(ta, tb), w));
                                  });
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + 4), hi);
#else
    std::fill(acc, acc + 8, 0);
    const int32_t den = footprint(e, g.ewaTexels, level, g.u[e.pixel] + f.spin + centre,
                                  [&acc](const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb) {
                                    for (int k = 0; k < 6; ++k) acc[k] += a[k] * wa + b[k] * wb;
                                  });
#endif
    if (den > 0) units(acc, den, at(e.pixel - first));  // else nothing inside: the pair stays
  }
  const uint32_t centreC = uint32_t(TURN * 0.5 / double(cl.w));
  for (int i = g.ewaCStart[size_t(y)]; i < g.ewaCStart[size_t(y) + 1]; ++i) {
    const Ewa& e = g.ewaC[size_t(i)];
    int32_t acc = 0;
#if defined(__x86_64__)
    if (haveAvx2()) {
      const int32_t den = cloudEight(e, g.ewaTexels, maps.clouds[size_t(e.level)], g.u[e.pixel] + f.spin + f.cloud + centreC, acc);
      if (den > 0) at(e.pixel - first)[6] = unit(acc, den);
      continue;
    }
#endif
    const int32_t den = footprint(e, g.ewaTexels, maps.clouds[size_t(e.level)], g.u[e.pixel] + f.spin + f.cloud + centreC,
                                  [&acc](const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb) { acc += *a * wa + *b * wb; });
    if (den > 0) at(e.pixel - first)[6] = unit(acc, den);
  }
}

namespace {

// Eight lanes on any x86-64 (SSE2), or plain numbers elsewhere.
namespace lanes8 {

#if defined(__SSE2__)
struct V {
  __m128i v;
};
inline V splat(int k) { return {_mm_set1_epi16(int16_t(uint16_t(k)))}; }
inline V load(const uint16_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline V operator*(V a, V b) { return {_mm_mulhi_epu16(a.v, b.v)}; }
inline V operator+(V a, V b) { return {_mm_adds_epu16(a.v, b.v)}; }  // saturating
inline V operator-(V a, V b) { return {_mm_subs_epu16(a.v, b.v)}; }  // at least 0
inline V times(V a, int k) { return {_mm_mullo_epi16(a.v, _mm_set1_epi16(int16_t(k)))}; }
#else
struct V {
  uint16_t v[8];
};
inline V splat(int k) {
  V r;
  std::fill(r.v, r.v + 8, uint16_t(k));
  return r;
}
inline V load(const uint16_t* p) {
  V r;
  std::copy(p, p + 8, r.v);
  return r;
}
template <class F>
inline V each(V a, V b, F f) {
  V r;
  for (int i = 0; i < 8; ++i) r.v[i] = uint16_t(f(unsigned(a.v[i]), unsigned(b.v[i])));
  return r;
}
inline V operator*(V a, V b) { return each(a, b, [](unsigned x, unsigned y) { return x * y >> 16; }); }
inline V operator+(V a, V b) { return each(a, b, [](unsigned x, unsigned y) { return std::min(x + y, 65535u); }); }
inline V operator-(V a, V b) { return each(a, b, [](unsigned x, unsigned y) { return x > y ? x - y : 0u; }); }
inline V times(V a, int k) { return each(a, splat(k), [](unsigned x, unsigned y) { return x * y; }); }
#endif

#include "planet/cpu_planet_shade.h"

void mixRow(const Geometry& g, size_t first, size_t n, const uint16_t* looked, uint16_t fade, uint32_t* dst) {
  for (size_t i = 0; i < n; i += 8) {
    const size_t p = first + i;  // the arrays are padded past the last pixel for the last group
    V in[7];
    const uint16_t* px = looked + i * 8;
#if defined(__SSE2__)
    // Eight pixels' channels to eight channels' pixels: an 8 x 8 transpose in three rounds.
    const __m128i* q = reinterpret_cast<const __m128i*>(px);
    const __m128i a0 = _mm_loadu_si128(q), a1 = _mm_loadu_si128(q + 1), a2 = _mm_loadu_si128(q + 2), a3 = _mm_loadu_si128(q + 3),
                  a4 = _mm_loadu_si128(q + 4), a5 = _mm_loadu_si128(q + 5), a6 = _mm_loadu_si128(q + 6), a7 = _mm_loadu_si128(q + 7);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1), b2 = _mm_unpacklo_epi16(a2, a3),
                  b3 = _mm_unpackhi_epi16(a2, a3), b4 = _mm_unpacklo_epi16(a4, a5), b5 = _mm_unpackhi_epi16(a4, a5),
                  b6 = _mm_unpacklo_epi16(a6, a7), b7 = _mm_unpackhi_epi16(a6, a7);
    const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2), c2 = _mm_unpacklo_epi32(b1, b3),
                  c3 = _mm_unpackhi_epi32(b1, b3), c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6),
                  c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
    in[0].v = _mm_unpacklo_epi64(c0, c4), in[1].v = _mm_unpackhi_epi64(c0, c4);
    in[2].v = _mm_unpacklo_epi64(c1, c5), in[3].v = _mm_unpackhi_epi64(c1, c5);
    in[4].v = _mm_unpacklo_epi64(c2, c6), in[5].v = _mm_unpackhi_epi64(c2, c6);
    in[6].v = _mm_unpacklo_epi64(c3, c7);
#else
    for (int k = 0; k < 7; ++k)
      for (int j = 0; j < 8; ++j) in[k].v[j] = px[j * 8 + k];
#endif
    const Mixed m = mix(in, g, p, fade);
    uint32_t out[8];
#if defined(__SSE2__)
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&g.alpha[p])), _mm_setzero_si128());
    if (fade != 65535) a = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(int16_t(fade >> 8))), _mm_set1_epi16(128)), 8);
    const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(m.b.v, m.b.v), _mm_packus_epi16(m.g.v, m.g.v));
    const __m128i ra = _mm_unpacklo_epi8(_mm_packus_epi16(m.r.v, m.r.v), _mm_packus_epi16(a, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(bg, ra));
#else
    for (int k = 0; k < 8; ++k) {
      uint32_t al = fade != 65535 ? (g.alpha[p + size_t(k)] * (fade >> 8) + 128) >> 8 : g.alpha[p + size_t(k)];
      out[k] = al << 24 | uint32_t(m.r.v[k]) << 16 | uint32_t(m.g.v[k]) << 8 | m.b.v[k];
    }
#endif
    std::memcpy(dst + i, out, std::min<size_t>(8, n - i) * 4);
  }
}

}  // namespace lanes8

#if defined(__x86_64__)
// Sixteen lanes where the processor has AVX2: pixels 0-7 in the low half of each register, 8-15 in the
// high half, as the 256-bit instructions work half by half.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace lanes16 {

struct V {
  __m256i v;
};
inline V splat(int k) { return {_mm256_set1_epi16(int16_t(uint16_t(k)))}; }
inline V load(const uint16_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
inline V operator*(V a, V b) { return {_mm256_mulhi_epu16(a.v, b.v)}; }
inline V operator+(V a, V b) { return {_mm256_adds_epu16(a.v, b.v)}; }
inline V operator-(V a, V b) { return {_mm256_subs_epu16(a.v, b.v)}; }
inline V times(V a, int k) { return {_mm256_mullo_epi16(a.v, _mm256_set1_epi16(int16_t(k)))}; }

#include "planet/cpu_planet_shade.h"

void mixRow(const Geometry& g, size_t first, size_t n, const uint16_t* looked, uint16_t fade, uint32_t* dst) {
  for (size_t i = 0; i < n; i += 16) {
    const size_t p = first + i;
    V in[7];
    // Pixels k and k + 8 side by side, as pairsSixteen leaves them.
    const __m256i* q = reinterpret_cast<const __m256i*>(looked + i * 8);
    auto pair = [q](int k) { return _mm256_loadu_si256(q + k); };
    const __m256i a0 = pair(0), a1 = pair(1), a2 = pair(2), a3 = pair(3), a4 = pair(4), a5 = pair(5), a6 = pair(6), a7 = pair(7);
    const __m256i b0 = _mm256_unpacklo_epi16(a0, a1), b1 = _mm256_unpackhi_epi16(a0, a1), b2 = _mm256_unpacklo_epi16(a2, a3),
                  b3 = _mm256_unpackhi_epi16(a2, a3), b4 = _mm256_unpacklo_epi16(a4, a5), b5 = _mm256_unpackhi_epi16(a4, a5),
                  b6 = _mm256_unpacklo_epi16(a6, a7), b7 = _mm256_unpackhi_epi16(a6, a7);
    const __m256i c0 = _mm256_unpacklo_epi32(b0, b2), c1 = _mm256_unpackhi_epi32(b0, b2), c2 = _mm256_unpacklo_epi32(b1, b3),
                  c3 = _mm256_unpackhi_epi32(b1, b3), c4 = _mm256_unpacklo_epi32(b4, b6), c5 = _mm256_unpackhi_epi32(b4, b6),
                  c6 = _mm256_unpacklo_epi32(b5, b7), c7 = _mm256_unpackhi_epi32(b5, b7);
    in[0].v = _mm256_unpacklo_epi64(c0, c4), in[1].v = _mm256_unpackhi_epi64(c0, c4);
    in[2].v = _mm256_unpacklo_epi64(c1, c5), in[3].v = _mm256_unpackhi_epi64(c1, c5);
    in[4].v = _mm256_unpacklo_epi64(c2, c6), in[5].v = _mm256_unpackhi_epi64(c2, c6);
    in[6].v = _mm256_unpacklo_epi64(c3, c7);
    const Mixed m = mix(in, g, p, fade);
    __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&g.alpha[p])));
    if (fade != 65535)
      a = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_set1_epi16(int16_t(fade >> 8))), _mm256_set1_epi16(128)), 8);
    const __m256i bg = _mm256_unpacklo_epi8(_mm256_packus_epi16(m.b.v, m.b.v), _mm256_packus_epi16(m.g.v, m.g.v));
    const __m256i ra = _mm256_unpacklo_epi8(_mm256_packus_epi16(m.r.v, m.r.v), _mm256_packus_epi16(a, a));
    const __m256i lo = _mm256_unpacklo_epi16(bg, ra), hi = _mm256_unpackhi_epi16(bg, ra);  // pixels 0-3 | 8-11, 4-7 | 12-15
    uint32_t out[16];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    std::memcpy(dst + i, out, std::min<size_t>(16, n - i) * 4);
  }
}

}  // namespace lanes16
#pragma GCC pop_options
#endif

}  // namespace

void useBaselineOnly(bool only) {
#if defined(__x86_64__)
  baselineOnly = only;
#endif
}

void mixRow(const Geometry& g, int y, const uint16_t* looked, uint16_t fade, uint32_t* dst) {
  const size_t n = size_t(g.x1[size_t(y)] - g.x0[size_t(y)]), first = size_t(g.start[size_t(y)]);
#if defined(__x86_64__)
  if (haveAvx2()) return lanes16::mixRow(g, first, n, looked, fade, dst);
#endif
  lanes8::mixRow(g, first, n, looked, fade, dst);
}

}  // namespace zk::cpuplanet
