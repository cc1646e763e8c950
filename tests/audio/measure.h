// Measuring rendered audio: pitch by Goertzel, levels, onsets.
#pragma once
#include <cmath>
#include <vector>

#include "audiograph/graph.h"

namespace zk::test {

struct Render {
  double rate;
  std::vector<float> l, r;
  size_t frames() const { return l.size(); }
};

// Renders `secs` of a context into separate channels.
inline Render renderSecs(ag::Context& ac, double secs) {
  size_t n = size_t(std::llround(secs * ac.sampleRate()));
  std::vector<float> inter(n * 2);
  ac.render(inter.data(), n);
  Render out{ac.sampleRate(), std::vector<float>(n), std::vector<float>(n)};
  for (size_t i = 0; i < n; i++) out.l[i] = inter[2 * i], out.r[i] = inter[2 * i + 1];
  return out;
}

// Amplitude of the component at `freq` over x[from, from + n).
inline double goertzel(const std::vector<float>& x, size_t from, size_t n, double freq, double rate) {
  const double PI = 3.14159265358979323846;
  double w = 2 * PI * freq / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (size_t i = 0; i < n && from + i < x.size(); i++) {
    double s = x[from + i] + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
  return 2 * std::sqrt(re * re + im * im) / double(n);
}

// As goertzel, through a Hann window (for decaying or crowded signals).
inline double goertzelHann(const std::vector<float>& x, size_t from, size_t n, double freq, double rate) {
  const double PI = 3.14159265358979323846;
  double w = 2 * PI * freq / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (size_t i = 0; i < n && from + i < x.size(); i++) {
    double win = 0.5 - 0.5 * std::cos(2 * PI * double(i) / double(n));
    double s = x[from + i] * win + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
  return 4 * std::sqrt(re * re + im * im) / double(n);
}

// The strongest frequency in [lo, hi] at `step` Hz resolution, refined to 0.01 Hz.
inline double peakFreq(const std::vector<float>& x, size_t from, size_t n, double rate, double lo, double hi,
                       double step = 1) {
  double best = lo, bestA = -1;
  for (double f = lo; f <= hi; f += step) {
    double a = goertzel(x, from, n, f, rate);
    if (a > bestA) bestA = a, best = f;
  }
  for (double span = step; span > 0.005; span /= 4) {
    double b = best;
    for (double f = b - span; f <= b + span; f += span / 4) {
      double a = goertzel(x, from, n, f, rate);
      if (a > bestA) bestA = a, best = f;
    }
  }
  return best;
}

inline double rms(const std::vector<float>& x, size_t from, size_t n) {
  double s = 0;
  for (size_t i = from; i < from + n && i < x.size(); i++) s += double(x[i]) * x[i];
  return std::sqrt(s / double(n));
}

inline double peakAbs(const std::vector<float>& x, size_t from, size_t n) {
  double m = 0;
  for (size_t i = from; i < from + n && i < x.size(); i++) m = std::max(m, double(std::abs(x[i])));
  return m;
}

// First index at or after `from` whose magnitude exceeds `thr`; x.size() when none.
inline size_t onset(const std::vector<float>& x, size_t from, double thr) {
  for (size_t i = from; i < x.size(); i++)
    if (std::abs(x[i]) > thr) return i;
  return x.size();
}

// Pitch from zero crossings between two indices (for slides: the local frequency).
inline double zeroCrossHz(const std::vector<float>& x, size_t from, size_t n, double rate) {
  int crossings = 0;
  double first = -1, last = -1;
  for (size_t i = from + 1; i < from + n && i < x.size(); i++) {
    if (x[i - 1] <= 0 && x[i] > 0) {
      double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      else crossings++;
      last = t;
    }
  }
  return crossings > 0 ? crossings * rate / (last - first) : 0;
}

}  // namespace zk::test
