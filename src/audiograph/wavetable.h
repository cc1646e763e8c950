// Band-limited wavetables for oscillators: one table per third of an octave, each holding only partials below Nyquist.
#pragma once
#include <memory>
#include <vector>

namespace zk::ag {

enum class Wave { sine, square, sawtooth, triangle, custom };

class PeriodicWave {
 public:
  static constexpr int SIZE = 4096;          // samples per table
  static constexpr int MAX_PARTIALS = 2048;  // SIZE / 2
  static constexpr int RANGES = 34;          // three per octave from 2048 partials down to 1

  // real[k], imag[k]: cosine and sine terms of partial k (index 0 ignored). With normalize, the table with
  // every given partial peaks at exactly 1 and all tables share that scale.
  PeriodicWave(const std::vector<double>& real, const std::vector<double>& imag, bool normalize, double sampleRate);

  // The built-in waveforms for a sample rate, built once and shared.
  static std::shared_ptr<const PeriodicWave> basic(Wave type, double sampleRate);

  // Picks the two tables for a fundamental and the weight of the second (which has fewer partials).
  struct Pick {
    const float* a;
    const float* b;
    float w;
  };
  Pick pick(double freq) const;

  const std::vector<double>& sine() const { return imag_; }  // sine terms as given (tests)
  float scale() const { return scale_; }

 private:
  std::vector<double> imag_;
  std::vector<std::vector<float>> tables_;  // unique tables
  int tableOf_[RANGES + 1];                 // range -> unique table; the last is silence
  double nyquist_;
  float scale_ = 1;
};

}  // namespace zk::ag
