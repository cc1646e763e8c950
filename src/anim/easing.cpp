// Keyframe easing (linear, hold, cubic Bézier, elastic) and track sampling.
#include <cmath>

#include "anim/model.h"

namespace zk::anim {

namespace {

double bez(double a, double b, double t) {  // one coordinate of the curve from 0 through a, b to 1
  double s = 1 - t;
  return 3 * s * s * t * a + 3 * s * t * t * b + t * t * t;
}

double bezSlope(double a, double b, double t) {
  double s = 1 - t;
  return 3 * s * s * a + 6 * s * t * (b - a) + 3 * t * t * (1 - b);
}

// The curve parameter where x(t) = u: a guess from samples, Newton steps, bisection where the slope is flat.
double solveX(double x1, double x2, double u) {
  constexpr int N = 10;
  double t = u;
  double prev = 0;
  for (int i = 1; i <= N; i++) {
    double ti = double(i) / N, xi = bez(x1, x2, ti);
    if (xi >= u) {
      double t0 = double(i - 1) / N;
      t = xi > prev ? t0 + (u - prev) / (xi - prev) / N : ti;
      break;
    }
    prev = xi;
  }
  for (int i = 0; i < 6; i++) {
    double err = bez(x1, x2, t) - u;
    if (std::fabs(err) < 1e-7) return t;
    double d = bezSlope(x1, x2, t);
    if (std::fabs(d) < 1e-6) break;
    t -= err / d;
    if (t < 0 || t > 1) break;
  }
  double lo = 0, hi = 1;
  t = u;
  for (int i = 0; i < 40; i++) {
    double x = bez(x1, x2, t);
    if (std::fabs(x - u) < 1e-7) break;
    (x < u ? lo : hi) = t;
    t = (lo + hi) / 2;
  }
  return t;
}

}  // namespace

double ease(const Key& k, double u) {
  switch (k.ease) {
    case Ease::linear: return u;
    case Ease::hold: return 0;
    case Ease::cubic: {
      if (u <= 0) return 0;
      if (u >= 1) return 1;
      return bez(k.c[1], k.c[3], solveX(k.c[0], k.c[2], u));
    }
    case Ease::elastic: {
      // A decaying cosine that starts at 0 and lands exactly on 1: 1 - (1 - u) e^(-d u) cos(2π n u).
      if (u <= 0) return 0;
      if (u >= 1) return 1;
      double n = k.c[0], d = k.c[1];
      return 1 - (1 - u) * std::exp(-d * u) * std::cos(2 * M_PI * n * u);
    }
  }
  return u;
}

float sample(const Track& t, double frame) {
  const std::vector<Key>& k = t.keys;
  if (frame <= k.front().frame) return k.front().value;
  if (frame >= k.back().frame) return k.back().value;
  size_t i = 1;
  while (k[i].frame <= frame) i++;
  const Key& a = k[i - 1];
  const Key& b = k[i];
  double u = (frame - a.frame) / (b.frame - a.frame);
  return float(a.value + (b.value - a.value) * ease(a, u));
}

}  // namespace zk::anim
