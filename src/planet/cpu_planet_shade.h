// The CPU planet's mix, for lanes of unsigned 16-bit numbers of type V with splat, load, *, +, -
// and times. Included once per instruction set, inside a namespace of its own, so each copy is
// compiled for its own; no include guard on purpose.
//
// Fractions are 1.0 = 65535 and colours 1.0 = 16384; a product keeps the high half, so a fraction
// times a colour is a colour. Sums saturate: every term is at least 0 and the total is clamped to 1.

inline V lower(V a, V b) { return a - (a - b); }  // min

constexpr int F(double v) { return int(v * 65535 + 0.5); }  // a fraction
constexpr int C(double v) { return int(v * 16384 + 0.5); }  // a colour

// smoothstep(e0, e1, x) for 0 <= e0 < e1 <= 1, on fractions.
template <int E0, int SPAN>
inline V smooth(V x) {
  // u = (x - e0) / (e1 - e0), clamped: the distance times 1 / span in a whole and a fractional part.
  const V d = lower(x - splat(E0), splat(SPAN));
  constexpr double k = 65535.0 / SPAN;
  const V u = lower(d + times(d, int(k) - 1) + d * splat(int((k - int(k)) * 65536)), splat(65535));
  const V u2 = u * u, twice = u2 * (splat(65535) - u);
  return u2 + twice + twice;  // u^2 (3 - 2u)
}

struct Mixed {
  V r, g, b;  // 0..255
};

// One channel: the day's colour (kDay) and glint, the night's colour and lights (kNight), and the
// fixed light (add); clamped as the GPU's 8-bit framebuffer clamps, faded, rounded to 0..255.
template <int SPEC, int LIGHT, int HAZE>
inline V channel(V d, V n, V seen, V white, V spec, V lights, V cl, V kDay, V kNight, V add, int fade) {
  const V day = (d * seen + white) * kDay + spec * splat(C(SPEC / 100.0));
  const V night = (n * splat(C(0.16)) + lights * splat(C(2.4 * LIGHT / 100.0)) + cl * splat(C(HAZE / 100.0))) * kNight;
  V v = lower(day + night + add, splat(C(1)));
  if (fade != 65535) v = v * splat(fade);
  return (v + splat(32)) * splat(1020);
}

// The mix of day R G B, night R G B and cloud for the pixels from p of the geometry.
inline Mixed mix(const V* in, const Geometry& g, size_t p, int fade) {
  const V dr = in[0], dg = in[1], db = in[2], nr = in[3], ng = in[4], nb = in[5], cl = in[6];
  // Day: clouds whiten the ground, the ocean glints where no cloud covers it.
  const V brighter = dr + (dg - dr);  // max
  const V ocean = smooth<F(0.02), F(0.10)>(db - brighter * splat(F(0.85)));
  const V spec = load(&g.kSpec[p]) * ocean * (splat(65535) - cl);
  const V haze = cl * splat(F(0.9)), seen = splat(65535) - haze, white = haze * splat(F(0.95));
  // Night: city lights from the bright parts of the night map, dimmed under clouds.
  const V lum = nr * splat(F(0.3)) + ng * splat(F(0.59)) + nb * splat(F(0.11));
  const V lights = smooth<F(0.14), F(0.56)>(lum) * (splat(65535) - cl * splat(F(0.7)));
  const V kDay = load(&g.kDay[p]), kNight = load(&g.kNight[p]);
  return {channel<100, 100, 2>(dr, nr, seen, white, spec, lights, cl, kDay, kNight, load(&g.addR[p]), fade),
          channel<95, 72, 4>(dg, ng, seen, white, spec, lights, cl, kDay, kNight, load(&g.addG[p]), fade),
          channel<85, 42, 8>(db, nb, seen, white, spec, lights, cl, kDay, kNight, load(&g.addB[p]), fade)};
}
