// Render-side processor types; only the engine's own files include this.
#pragma once
#include <memory>
#include <vector>

#include "audiograph/core.h"

namespace zk::ag {

// Each processor derives from Proc, overrides process and keeps between blocks whatever state it
// needs, such as phase, filter history or ring position. Those with parameters hold them in their
// own ps array. Oscillator and buffer source also report when they have ended.
struct DestProc : Proc {
  DestProc() : Proc(Kind::dest) {}
  void process(Core& c) override;
};

struct OscProc : Proc {
  OscProc(std::shared_ptr<const PeriodicWave> w, double rate);
  void process(Core& c) override;
  bool isSource() const override { return true; }
  bool ended(double t) const override { return stopT <= t; }
  ParamState ps[2];  // frequency, detune
  std::shared_ptr<const PeriodicWave> wave;
  // phase counts cycles in [0, 1); lastF and nextFrame let it catch up after skipped blocks.
  double phase = 0, lastF = 0;
  int64_t nextFrame = 0;
  bool begun = false;
};

struct GainProc : Proc {
  explicit GainProc(double g);
  void process(Core& c) override;
  ParamState ps[1];
};

void biquadCoefficients(FilterType type, double f0, double q, double rate, double k[5]);

struct BiquadProc : Proc {
  BiquadProc(FilterType t, double rate);
  void process(Core& c) override;
  FilterType type;
  ParamState ps[4];  // frequency, Q, gain, detune
  double st[2][4] = {};  // x1 x2 y1 y2 per channel
  double k[5] = {};      // b0 b1 b2 a1 a2
  // No allowed frequency or Q equals these, so the first block with sound computes the
  // coefficients.
  double lastF = -1, lastQ = -1e300;
};

struct PannerProc : Proc {
  explicit PannerProc(double pan);
  void process(Core& c) override;
  ParamState ps[1];
  float gl = 0, gr = 0;
};

struct DelayProc : Proc {
  DelayProc(double maxSecs, double rate);
  void process(Core& c) override;
  void write(Core& c);
  void read(Core& c, int base);
  ParamState ps[1];
  std::vector<float> ring[2];
  // w is the next ring frame to write; ringChans is the channel count that read hands out.
  int size = 0, w = 0, maxFrames = 0, ringChans = 1;
  long quiet = 1L << 40;  // frames since the input last carried sound
  // A cyclic process clears written and write sets it, so the input is stored once.
  bool inCycle = false, written = false;
};

struct BufferProc : Proc {
  explicit BufferProc(std::shared_ptr<const Buffer> b);
  void process(Core& c) override;
  bool isSource() const override { return true; }
  bool ended(double t) const override;
  std::shared_ptr<const Buffer> buffer;
  // Frame at which playback began, or -1 before that.
  int64_t first = -1;
};

struct StreamShared;
struct StreamProc : Proc {
  explicit StreamProc(std::shared_ptr<StreamShared> s);
  void process(Core& c) override;
  std::shared_ptr<StreamShared> stream;
};

}  // namespace zk::ag
