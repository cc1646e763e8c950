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

// The same for several sums of one footprint: one division.
inline void units(const int32_t* sums, int n, int32_t total, uint16_t* out) {
  const double k = 257.0 / total;
  for (int i = 0; i < n; ++i) out[i] = uint16_t(std::min(65535.0, sums[i] * k + 0.5));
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

}  // namespace

void lookUpRow(const Maps& maps, const Geometry& g, int y, const Frame& f, uint16_t* __restrict out) {
  const DayNightLevel& dn = maps.dayNight[0];
  const CloudLevel& cl = maps.clouds[0];
  const size_t n = size_t(g.x1[size_t(y)] - g.x0[size_t(y)]), first = size_t(g.start[size_t(y)]);
  const uint8_t* __restrict dnBase = dn.data() + dn.at(dn.first, 0) * DayNightLevel::BYTES;
  const uint8_t* __restrict clBase = cl.data() + cl.at(0, 0);
  const size_t dnRow = dn.stride * DayNightLevel::BYTES, clRow = cl.stride;
  const uint64_t w0 = uint64_t(dn.w), wc = uint64_t(cl.w);
  const uint32_t* __restrict us = g.u.data() + first;
  const uint32_t* __restrict rows = g.row.data() + first;
  const uint32_t* __restrict rowsC = g.rowC.data() + first;
  const uint32_t* __restrict wys = g.wy.data() + first;
  const uint32_t* __restrict wysC = g.wyC.data() + first;
  constexpr uint64_t HALF_STEP = uint64_t(1) << 24;  // rounds the position to the nearest 1/128 texel
  for (size_t i = 0; i < n; ++i) {
    const uint32_t u = us[i] + f.spin, uc = u + f.cloud;
    const uint64_t t = uint64_t(u) * w0 + HALF_STEP, tc = uint64_t(uc) * wc + HALF_STEP;
    const uint32_t x = uint32_t(t >> 32), fx = uint32_t(t >> 25) & 127;
    const uint32_t xc = uint32_t(tc >> 32), fxc = uint32_t(tc >> 25) & 127;
    const uint8_t* a = dnBase + rows[i] + size_t(x) * DayNightLevel::BYTES;
    const uint8_t* b = a + dnRow;
    const uint8_t* c = clBase + rowsC[i] + xc;
    uint16_t* o = out + i * 8;
#if defined(__SSE2__)
    // A row's two texels in one load, 8 channels each as 16 bits (day, night, then 0, 0); the clouds'
    // pair goes into channel 6, each pair with its own weights out of 128, so sums stay in 16 bits.
    const __m128i z = _mm_setzero_si128();
    // Weight pairs (128 - f, f) as f << 16 | (128 - f) = f * 65535 + 128.
    const __m128i wx = _mm_set1_epi32(int(fx * 65535 + 128)), wxc = _mm_set1_epi32(int(fxc * 65535 + 128));
    const __m128i wxHi = _mm_unpacklo_epi64(wx, wxc);
    auto across = [&](const uint8_t* pair, const uint8_t* cloud) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
      const __m128i t0 = _mm_unpacklo_epi8(r, z), t1 = _mm_unpackhi_epi8(r, z);
      const __m128i cl = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(cloud[0] | uint32_t(cloud[1]) << 16)), 0xCF);  // into lane 2: channel 6
      return _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(t0, t1), wx),
                             _mm_madd_epi16(_mm_add_epi32(_mm_unpackhi_epi16(t0, t1), cl), wxHi));
    };
    const __m128i top = across(a, c), bottom = across(b, c + clRow);
    const __m128i wy = _mm_set1_epi32(int(wys[i])), wyc = _mm_set1_epi32(int(wysC[i]));
    __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), wy);  // byte * 16384
    __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(top, bottom), _mm_unpacklo_epi64(wy, wyc));
    // To 1.0 = 65535: * 257 / 16384, rounded; packed through the signed range (SSE2 packs signed).
    const __m128i round = _mm_set1_epi32(8192), bias = _mm_set1_epi32(32768);
    lo = _mm_sub_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(lo, 8), lo), round), 14), bias);
    hi = _mm_sub_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(hi, 8), hi), round), 14), bias);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(-32768)));
#else
    const int fy = int(wys[i] >> 16), fyc = int(wysC[i] >> 16);
    for (int k = 0; k < 6; ++k) {
      const int top = a[k] * int(128 - fx) + a[8 + k] * int(fx), bottom = b[k] * int(128 - fx) + b[8 + k] * int(fx);
      o[k] = unit(top * (128 - fy) + bottom * fy, 16384);
    }
    const int ctop = c[0] * int(128 - fxc) + c[1] * int(fxc), cbottom = c[clRow] * int(128 - fxc) + c[clRow + 1] * int(fxc);
    o[6] = unit(ctop * (128 - fyc) + cbottom * fyc, 16384);
    o[7] = 0;
#endif
  }

  // The minified pixels, where the footprint replaces the bilinear pair.
  const uint32_t centre = uint32_t(TURN * 0.5 / double(dn.w));  // from the pair's first texel back to the pixel
  for (int i = g.ewaStart[size_t(y)]; i < g.ewaStart[size_t(y) + 1]; ++i) {
    const Ewa& e = g.ewa[size_t(i)];
    const DayNightLevel& level = maps.dayNight[size_t(e.level)];
    int32_t acc[8];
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
    if (den > 0) units(acc, 6, den, out + (e.pixel - first) * 8);  // else nothing inside: the pair stays
  }
  const uint32_t centreC = uint32_t(TURN * 0.5 / double(cl.w));
  for (int i = g.ewaCStart[size_t(y)]; i < g.ewaCStart[size_t(y) + 1]; ++i) {
    const Ewa& e = g.ewaC[size_t(i)];
    int32_t acc = 0;
    const int32_t den = footprint(e, g.ewaTexels, maps.clouds[size_t(e.level)], g.u[e.pixel] + f.spin + f.cloud + centreC,
                                  [&acc](const uint8_t* a, int32_t wa, const uint8_t* b, int32_t wb) { acc += *a * wa + *b * wb; });
    if (den > 0) units(&acc, 1, den, out + (e.pixel - first) * 8 + 6);
  }
}

namespace {

// Eight unsigned 16-bit lanes and the few operations the mix needs. Fractions are 1.0 = 65535 and
// colours 1.0 = 16384; a product keeps the high half, so a fraction times a colour is a colour.
#if defined(__SSE2__)
struct U16 {
  __m128i v;
};
inline U16 splat(int k) { return {_mm_set1_epi16(int16_t(uint16_t(k)))}; }
inline U16 load(const uint16_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline U16 operator*(U16 a, U16 b) { return {_mm_mulhi_epu16(a.v, b.v)}; }
inline U16 operator+(U16 a, U16 b) { return {_mm_adds_epu16(a.v, b.v)}; }  // saturating
inline U16 operator-(U16 a, U16 b) { return {_mm_subs_epu16(a.v, b.v)}; }  // at least 0
inline U16 times(U16 a, int k) { return {_mm_mullo_epi16(a.v, _mm_set1_epi16(int16_t(k)))}; }
#else
struct U16 {
  uint16_t v[8];
};
inline U16 splat(int k) {
  U16 r;
  std::fill(r.v, r.v + 8, uint16_t(k));
  return r;
}
inline U16 load(const uint16_t* p) {
  U16 r;
  std::copy(p, p + 8, r.v);
  return r;
}
template <class F>
inline U16 each(U16 a, U16 b, F f) {
  U16 r;
  for (int i = 0; i < 8; ++i) r.v[i] = uint16_t(f(unsigned(a.v[i]), unsigned(b.v[i])));
  return r;
}
inline U16 operator*(U16 a, U16 b) { return each(a, b, [](unsigned x, unsigned y) { return x * y >> 16; }); }
inline U16 operator+(U16 a, U16 b) { return each(a, b, [](unsigned x, unsigned y) { return std::min(x + y, 65535u); }); }
inline U16 operator-(U16 a, U16 b) { return each(a, b, [](unsigned x, unsigned y) { return x > y ? x - y : 0u; }); }
inline U16 times(U16 a, int k) { return each(a, splat(k), [](unsigned x, unsigned y) { return x * y; }); }
#endif
inline U16 lower(U16 a, U16 b) { return a - (a - b); }  // min

constexpr int F(double v) { return int(v * 65535 + 0.5); }  // a fraction
constexpr int C(double v) { return int(v * 16384 + 0.5); }  // a colour

// smoothstep(e0, e1, x) for 0 <= e0 < e1 <= 1, on fractions.
template <int E0, int SPAN>
inline U16 smooth(U16 x) {
  // u = (x - e0) / (e1 - e0) clamped, as 1 + (1 / span - 1) times the clamped distance; then u^2 (3 - 2u).
  const U16 d = lower(x - splat(E0), splat(SPAN));
  constexpr double k = 65535.0 / SPAN;  // how much u grows per unit of d, above 1
  const U16 u = lower(d + times(d, int(k) - 1) + d * splat(int((k - int(k)) * 65536)), splat(65535));
  const U16 u2 = u * u, twice = u2 * (splat(65535) - u);
  return u2 + twice + twice;
}

// Eight pixels' looked-up values, one channel per lane group.
struct Looked8 {
  U16 ch[7];
  explicit Looked8(const uint16_t* px) {
#if defined(__SSE2__)
    // An 8 x 8 transpose in three rounds of interleaving.
    const __m128i* p = reinterpret_cast<const __m128i*>(px);
    const __m128i a0 = _mm_loadu_si128(p), a1 = _mm_loadu_si128(p + 1), a2 = _mm_loadu_si128(p + 2), a3 = _mm_loadu_si128(p + 3),
                  a4 = _mm_loadu_si128(p + 4), a5 = _mm_loadu_si128(p + 5), a6 = _mm_loadu_si128(p + 6), a7 = _mm_loadu_si128(p + 7);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1), b2 = _mm_unpacklo_epi16(a2, a3),
                  b3 = _mm_unpackhi_epi16(a2, a3), b4 = _mm_unpacklo_epi16(a4, a5), b5 = _mm_unpackhi_epi16(a4, a5),
                  b6 = _mm_unpacklo_epi16(a6, a7), b7 = _mm_unpackhi_epi16(a6, a7);
    const __m128i c0 = _mm_unpacklo_epi32(b0, b2), c1 = _mm_unpackhi_epi32(b0, b2), c2 = _mm_unpacklo_epi32(b1, b3),
                  c3 = _mm_unpackhi_epi32(b1, b3), c4 = _mm_unpacklo_epi32(b4, b6), c5 = _mm_unpackhi_epi32(b4, b6),
                  c6 = _mm_unpacklo_epi32(b5, b7), c7 = _mm_unpackhi_epi32(b5, b7);
    ch[0].v = _mm_unpacklo_epi64(c0, c4), ch[1].v = _mm_unpackhi_epi64(c0, c4);
    ch[2].v = _mm_unpacklo_epi64(c1, c5), ch[3].v = _mm_unpackhi_epi64(c1, c5);
    ch[4].v = _mm_unpacklo_epi64(c2, c6), ch[5].v = _mm_unpackhi_epi64(c2, c6);
    ch[6].v = _mm_unpacklo_epi64(c3, c7);
#else
    for (int k = 0; k < 7; ++k)
      for (int i = 0; i < 8; ++i) ch[k].v[i] = px[i * 8 + k];
#endif
  }
};

}  // namespace

void mixRow(const Geometry& g, int y, const uint16_t* looked, uint16_t fade, uint32_t* dst) {
  const size_t n = size_t(g.x1[size_t(y)] - g.x0[size_t(y)]), first = size_t(g.start[size_t(y)]);
  for (size_t i = 0; i < n; i += 8) {
    const size_t p = first + i;  // the arrays are padded past the last pixel for the last group
    const Looked8 in(looked + i * 8);
    const U16 dr = in.ch[0], dg = in.ch[1], db = in.ch[2], nr = in.ch[3], ng = in.ch[4], nb = in.ch[5], cl = in.ch[6];

    // Day: clouds whiten the ground, the ocean glints where no cloud covers it.
    const U16 brighter = dr + (dg - dr);  // max
    const U16 ocean = smooth<F(0.02), F(0.10)>(db - brighter * splat(F(0.85)));
    const U16 clear = splat(65535) - cl;
    const U16 spec = load(&g.kSpec[p]) * ocean * clear;
    const U16 haze = cl * splat(F(0.9)), seen = splat(65535) - haze, white = haze * splat(F(0.95));
    const U16 kDay = load(&g.kDay[p]);
    // Night: city lights from the bright parts of the night map, dimmed under clouds.
    const U16 lum = nr * splat(F(0.3)) + ng * splat(F(0.59)) + nb * splat(F(0.11));
    const U16 lights = smooth<F(0.14), F(0.56)>(lum) * (splat(65535) - cl * splat(F(0.7)));
    const U16 kNight = load(&g.kNight[p]);
    auto channel = [&](U16 d, U16 nn, double specK, double lightK, double hazeK, const uint16_t* add) {
      const U16 day = (d * seen + white) * kDay + spec * splat(C(specK));
      const U16 night = (nn * splat(C(0.16)) + lights * splat(C(2.4 * lightK)) + cl * splat(C(hazeK))) * kNight;
      // The 8-bit layer clamps, as the GPU's framebuffer does; then rounds to 0..255.
      U16 v = lower(day + night + load(add), splat(C(1)));
      if (fade != 65535) v = v * splat(fade);
      return (v + splat(32)) * splat(1020);
    };
    const U16 r = channel(dr, nr, 1.0, 1.0, 0.02, &g.addR[p]);
    const U16 gg = channel(dg, ng, 0.95, 0.72, 0.04, &g.addG[p]);
    const U16 b = channel(db, nb, 0.85, 0.42, 0.08, &g.addB[p]);
    uint32_t px[8];
#if defined(__SSE2__)
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&g.alpha[p])), _mm_setzero_si128());
    if (fade != 65535) a = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(int16_t(fade >> 8))), _mm_set1_epi16(128)), 8);
    const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b.v, b.v), _mm_packus_epi16(gg.v, gg.v));
    const __m128i ra = _mm_unpacklo_epi8(_mm_packus_epi16(r.v, r.v), _mm_packus_epi16(a, a));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px + 4), _mm_unpackhi_epi16(bg, ra));
#else
    for (int k = 0; k < 8; ++k) {
      uint32_t al = fade != 65535 ? (g.alpha[p + size_t(k)] * (fade >> 8) + 128) >> 8 : g.alpha[p + size_t(k)];
      px[k] = al << 24 | uint32_t(r.v[k]) << 16 | uint32_t(gg.v[k]) << 8 | b.v[k];
    }
#endif
    std::memcpy(dst + i, px, std::min<size_t>(8, n - i) * 4);
  }
}

}  // namespace zk::cpuplanet
