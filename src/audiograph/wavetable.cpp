// Wavetable construction: partials summed by integer index into one sine table, cumulative from the poorest range up.
#include "audiograph/wavetable.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace zk::ag {

namespace {

// Partials kept by range j: 2048 * 2^(-j/3), floored; range RANGES-1 keeps one.
int partialsOf(int j) {
  if (j >= PeriodicWave::RANGES) return 0;
  return std::max(1, int(std::floor(PeriodicWave::MAX_PARTIALS * std::pow(2.0, -j / 3.0))));
}

}  // namespace

PeriodicWave::PeriodicWave(const std::vector<double>& real, const std::vector<double>& imag, bool normalize,
                           double sampleRate)
    : imag_(imag), nyquist_(sampleRate / 2) {
  constexpr double PI = 3.14159265358979323846;
  static const std::vector<double> SIN = [] {
    std::vector<double> s(SIZE);
    for (int i = 0; i < SIZE; i++) s[i] = std::sin(2 * PI * i / SIZE);
    return s;
  }();
  int terms = int(std::max(real.size(), imag.size()));
  int top = std::min(terms - 1, MAX_PARTIALS);  // highest partial present
  auto coef = [&](const std::vector<double>& v, int k) { return k < int(v.size()) ? v[k] : 0.0; };

  // Build from the fewest partials upwards, adding only the new ones each time.
  std::vector<double> acc(SIZE, 0.0);
  int done = 0;  // partials already in acc
  std::vector<std::vector<double>> full;  // unique tables in double, poorest first
  std::vector<int> uniqueOfRange(RANGES, -1);
  for (int j = RANGES - 1; j >= 0; j--) {
    int want = std::min(partialsOf(j), top);
    if (want > done || full.empty()) {
      for (int k = done + 1; k <= want; k++) {
        double a = coef(real, k), b = coef(imag, k);
        if (a == 0 && b == 0) continue;
        for (int i = 0; i < SIZE; i++) {
          int p = int((int64_t(k) * i) & (SIZE - 1));
          acc[i] += b * SIN[p] + a * SIN[(p + SIZE / 4) & (SIZE - 1)];
        }
      }
      done = std::max(done, want);
      full.push_back(acc);
    }
    uniqueOfRange[j] = int(full.size()) - 1;
  }
  double peak = 0;
  for (double v : full.back()) peak = std::max(peak, std::abs(v));
  double s = normalize && peak > 0 ? 1 / peak : 1;
  scale_ = float(s);
  tables_.resize(full.size() + 1);
  for (size_t u = 0; u < full.size(); u++) {
    tables_[u].resize(SIZE + 1);
    for (int i = 0; i < SIZE; i++) tables_[u][i] = float(full[u][i] * s);
    tables_[u][SIZE] = tables_[u][0];  // guard sample for interpolation
  }
  tables_.back().assign(SIZE + 1, 0.0f);
  for (int j = 0; j < RANGES; j++) tableOf_[j] = uniqueOfRange[j];
  tableOf_[RANGES] = int(tables_.size()) - 1;
}

PeriodicWave::Pick PeriodicWave::pick(double freq) const {
  freq = std::abs(freq);
  // x: how many thirds of an octave the allowed partial count lies below 2048.
  double x = freq > 0 ? 3 * std::log2(MAX_PARTIALS * freq / nyquist_) : -1;
  if (x <= -1) return {tables_[tableOf_[0]].data(), tables_[tableOf_[0]].data(), 0};
  int j = int(std::ceil(x));
  float w = float(x - (j - 1));
  if (j < 0) j = 0, w = 0;
  if (j >= RANGES) return {tables_[tableOf_[RANGES]].data(), tables_[tableOf_[RANGES]].data(), 0};
  return {tables_[tableOf_[j]].data(), tables_[tableOf_[j + 1]].data(), w};
}

std::shared_ptr<const PeriodicWave> PeriodicWave::basic(Wave type, double sampleRate) {
  static std::mutex lock;
  static std::map<std::pair<int, double>, std::shared_ptr<const PeriodicWave>> cache;
  std::lock_guard<std::mutex> g(lock);
  auto& slot = cache[{int(type), sampleRate}];
  if (slot) return slot;
  constexpr double PI = 3.14159265358979323846;
  int n = type == Wave::sine ? 2 : MAX_PARTIALS + 1;
  std::vector<double> real(n, 0.0), imag(n, 0.0);
  for (int k = 1; k < n; k++) {
    switch (type) {
      case Wave::sine: imag[k] = k == 1 ? 1 : 0; break;
      case Wave::square: imag[k] = 2 / (k * PI) * (1 - ((k & 1) ? -1 : 1)); break;
      case Wave::sawtooth: imag[k] = ((k & 1) ? 1 : -1) * 2 / (k * PI); break;
      case Wave::triangle: imag[k] = 8 * std::sin(k * PI / 2) / ((PI * k) * (PI * k)); break;
      case Wave::custom: break;
    }
  }
  slot = std::make_shared<PeriodicWave>(real, imag, true, sampleRate);
  return slot;
}

}  // namespace zk::ag
