// The processors: destination, oscillator, gain, biquad, stereo panner, delay, buffer source and MP3 stream.
#include <algorithm>
#include <cmath>

#include "audiograph/core.h"
#include "audiograph/nodes.h"
#include "audiograph/stream.h"

namespace zk::ag {

namespace {
// Each process call renders one block of QUANTUM frames into buf and tells through silent and
// chans what the block holds. Gain, biquad and panner compute their parameters, mix their input
// into buf and change it in place, while oscillator and buffer source work out which frames fall
// between start and stop. After an early return with silent set, buf may hold old samples. A delay
// inside a cycle works in two steps: process reads its ring, and runDelayWrites stores the input
// later.
constexpr double PI = 3.14159265358979323846;
}

// ---- destination: everything summed to stereo

void DestProc::process(Core& c) {
  int ch = c.mixInto(this, buf, 2);
  silent = ch == 0;
  // A mono mix fills only the left buffer, so the right one is copied from it.
  if (ch == 1) std::memcpy(buf[1], buf[0], sizeof(float) * QUANTUM);
  chans = 2;
}

// ---- oscillator

OscProc::OscProc(std::shared_ptr<const PeriodicWave> w, double rate) : Proc(Kind::osc), wave(std::move(w)) {
  params = ps;
  nparams = 2;
  ps[0].init(440, -rate / 2, rate / 2);
  ps[1].init(0, -153600, 153600);
}

void OscProc::process(Core& c) {
  // The voice sounds in frames [i0, i1); with i0 = 10 and i1 = 100, frames 0 to 9 and those from
  // 100 on are zeroed.
  int i0 = c.indexAt(startT), i1 = c.indexAt(stopT);
  if (i0 >= QUANTUM || i1 <= i0) {
    silent = true;
    return;
  }
  c.computeParam(ps[0]);
  c.computeParam(ps[1]);
  silent = false;
  chans = 1;
  float* out = buf[0];
  for (int j = 0; j < i0; j++) out[j] = 0;
  for (int j = i1; j < QUANTUM; j++) out[j] = 0;
  const double invRate = 1 / c.rate;
  auto freqAt = [&](int j) {
    double f = ps[0].at(j);
    // 1200 cents double the frequency, so 440 becomes 880; the clamp below keeps the detuned
    // result within Nyquist.
    if (!ps[1].constant || ps[1].cval != 0) f *= std::exp2(ps[1].at(j) / 1200);
    return std::clamp(f, -c.rate / 2, c.rate / 2);
  };
  if (!begun) {
    begun = true;
    // The start can fall between two frames, so the phase begins at the part already elapsed: 0.25
    // frame at 480 Hz and a rate of 48000 gives 0.0025 of a cycle.
    phase = (double(c.frame0 + i0) * invRate - startT) * freqAt(i0);
    phase -= std::floor(phase);
  } else if (c.frame0 != nextFrame) {  // skipped quanta still move the phase on
    phase += lastF * double(c.frame0 - nextFrame) * invRate;
    phase -= std::floor(phase);
  }
  bool steady = ps[0].constant && ps[1].constant;
  double f = freqAt(i0);
  PeriodicWave::Pick pk = wave->pick(f);
  double pickedF = f;
  constexpr int N = PeriodicWave::SIZE;
  for (int j = i0; j < i1; j++) {
    if (!steady) {
      f = freqAt(j);
      // Tables are picked anew only after a change above 0.2 percent, which is 2 Hz at 1000 Hz.
      if (std::abs(f - pickedF) > 0.002 * std::abs(pickedF)) {
        pk = wave->pick(f);
        pickedF = f;
      }
    }
    double pos = phase * N;
    int ix = int(pos);
    float fr = float(pos - ix);
    // At the last index ix + 1 equals SIZE, which the table's guard sample covers.
    float a = pk.a[ix] + fr * (pk.a[ix + 1] - pk.a[ix]);
    if (pk.w > 0) {
      float b = pk.b[ix] + fr * (pk.b[ix + 1] - pk.b[ix]);
      a += pk.w * (b - a);
    }
    out[j] = a;
    phase += f * invRate;
    // The floor also wraps negative frequencies: 0.01 minus 0.02 becomes 0.99.
    phase -= std::floor(phase);
  }
  lastF = f;
  nextFrame = c.frame0 + QUANTUM;
}

// ---- gain

GainProc::GainProc(double g) : Proc(Kind::gain) {
  params = ps;
  nparams = 1;
  ps[0].init(g, -3.4e38, 3.4e38);
}

void GainProc::process(Core& c) {
  c.computeParam(ps[0]);
  int ch = c.mixInto(this, buf, 2);
  silent = ch == 0;
  if (silent) return;
  chans = ch;
  if (ps[0].constant) {
    float g = ps[0].cval;
    if (g == 1) return;
    for (int k = 0; k < ch; k++)
      for (int j = 0; j < QUANTUM; j++) buf[k][j] *= g;
  } else {
    for (int k = 0; k < ch; k++)
      for (int j = 0; j < QUANTUM; j++) buf[k][j] *= ps[0].buf[j];
  }
}

// ---- biquad

BiquadProc::BiquadProc(FilterType t, double rate) : Proc(Kind::biquad), type(t) {
  params = ps;
  nparams = 4;
  ps[0].init(350, 0, rate / 2);
  ps[1].init(1, -3.4e38, 3.4e38);
  ps[2].init(0, -3.4e38, 1541);
  ps[3].init(0, -153600, 153600);
}

// Fills k with b0, b1, b2, a1, a2, divided by a0; q is in decibels. Low-pass at half of Nyquist
// with q = 0 gives alpha 0.5 and a0 1.5, hence 1/3, 2/3, 1/3, 0, 1/3.
void biquadCoefficients(FilterType type, double f0, double q, double rate, double k[5]) {
  double nyq = rate / 2;
  double nf = std::clamp(f0, 0.0, nyq) / nyq;
  bool low = type == FilterType::lowpass;
  if (nf >= 1) {  // at Nyquist: low-pass passes all, high-pass nothing
    k[0] = low ? 1 : 0, k[1] = k[2] = k[3] = k[4] = 0;
    return;
  }
  if (nf <= 0) {
    k[0] = low ? 0 : 1, k[1] = k[2] = k[3] = k[4] = 0;
    return;
  }
  double w0 = PI * nf;
  double cw = std::cos(w0), sw = std::sin(w0);
  double alpha = sw / (2 * std::pow(10.0, q / 20));
  double a0 = 1 + alpha;
  double b0 = low ? (1 - cw) / 2 : (1 + cw) / 2;
  double b1 = low ? 1 - cw : -(1 + cw);
  k[0] = b0 / a0;
  k[1] = b1 / a0;
  k[2] = b0 / a0;
  k[3] = -2 * cw / a0;
  k[4] = (1 - alpha) / a0;
}

void BiquadProc::process(Core& c) {
  for (auto& p : ps) c.computeParam(p);
  int ch = c.mixInto(this, buf, 2);
  if (ch == 0) {
    // Ring out the tail on silence, then go quiet.
    bool quiet = true;
    for (auto& s : st) quiet = quiet && std::abs(s[2]) + std::abs(s[3]) < 1e-9;
    if (quiet) {
      silent = true;
      for (auto& s : st) s[0] = s[1] = s[2] = s[3] = 0;
      return;
    }
    // The tail keeps the last channel count and is fed zeros, so both sides ring out.
    ch = chans;
    for (int k = 0; k < ch; k++) std::memset(buf[k], 0, sizeof(float) * QUANTUM);
  }
  // When mono turns stereo, the right channel takes over the left one's history, since the mono
  // signal stood for both. This must run before chans is updated.
  if (ch == 2 && chans == 1) st[1][0] = st[0][0], st[1][1] = st[0][1], st[1][2] = st[0][2], st[1][3] = st[0][3];
  chans = ch;
  silent = false;
  bool steady = ps[0].constant && ps[1].constant && ps[3].constant;
  if (steady) {
    double f0 = ps[0].cval * std::exp2(ps[3].cval / 1200);
    if (f0 != lastF || ps[1].cval != lastQ) {
      biquadCoefficients(type, f0, ps[1].cval, c.rate, k);
      lastF = f0;
      lastQ = ps[1].cval;
    }
  }
  for (int ci = 0; ci < ch; ci++) {
    double x1 = st[ci][0], x2 = st[ci][1], y1 = st[ci][2], y2 = st[ci][3];
    float* b = buf[ci];
    for (int j = 0; j < QUANTUM; j++) {
      if (!steady) {
        double f0 = ps[0].at(j) * (ps[3].constant && ps[3].cval == 0 ? 1 : std::exp2(ps[3].at(j) / 1200));
        double q = ps[1].at(j);
        // With moving parameters the second channel starts from the coefficients left at the end
        // of the first, so this comparison also brings them back to frame 0.
        if (f0 != lastF || q != lastQ) {
          biquadCoefficients(type, f0, q, c.rate, k);
          lastF = f0;
          lastQ = q;
        }
      }
      double x = b[j];
      double y = k[0] * x + k[1] * x1 + k[2] * x2 - k[3] * y1 - k[4] * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      b[j] = float(y);
    }
    st[ci][0] = x1, st[ci][1] = x2, st[ci][2] = y1, st[ci][3] = y2;
  }
}

// ---- stereo panner (equal power)

PannerProc::PannerProc(double pan) : Proc(Kind::panner) {
  params = ps;
  nparams = 1;
  ps[0].init(pan, -1, 1);
}

void PannerProc::process(Core& c) {
  c.computeParam(ps[0]);
  int ch = c.mixInto(this, buf, 2);
  silent = ch == 0;
  chans = 2;
  if (silent) return;
  float* l = buf[0];
  float* r = buf[1];
  for (int j = 0; j < QUANTUM; j++) {
    double pan = ps[0].at(j);
    if (ch == 1) {
      // Mono: pan -1 gives x = 0 and gains 1 and 0; pan 0 gives x = 0.5 and about 0.707 on both
      // sides, so the squares sum to 1.
      double x = (pan + 1) / 2;
      float in = l[j];
      if (j == 0 || !ps[0].constant) gl = float(std::cos(x * PI / 2)), gr = float(std::sin(x * PI / 2));
      l[j] = in * gl;
      r[j] = in * gr;
    } else {
      // Stereo: only the side panned away from is split. At pan 0, x = 1 gives gl about 0 and gr
      // 1, so the signal passes unchanged; at -1 the right input lands wholly on the left.
      double x = pan <= 0 ? pan + 1 : pan;
      if (j == 0 || !ps[0].constant) gl = float(std::cos(x * PI / 2)), gr = float(std::sin(x * PI / 2));
      float inL = l[j], inR = r[j];
      if (pan <= 0) {
        l[j] = inL + inR * gl;
        r[j] = inR * gr;
      } else {
        l[j] = inL * gl;
        r[j] = inR + inL * gr;
      }
    }
  }
}

// ---- delay

DelayProc::DelayProc(double maxSecs, double rate) : Proc(Kind::delay) {
  params = ps;
  nparams = 1;
  ps[0].init(0, 0, maxSecs);
  maxFrames = int(std::ceil(maxSecs * rate));
  // Room for the longest delay, the quantum being written and the interpolation neighbour, so a
  // write does not overrun frames still to be read.
  size = maxFrames + 2 * QUANTUM + 2;
  ring[0].assign(size, 0.0f);
  ring[1].assign(size, 0.0f);
}

void markCycle(Proc* p, bool inCycle) { static_cast<DelayProc*>(p)->inCycle = inCycle; }

void DelayProc::write(Core& c) {
  float in[2][QUANTUM];
  int ch = c.mixInto(this, in, 2);
  if (ch == 0) {
    quiet += QUANTUM;
    // Silence is written too, or old sound would come round again after a lap of the ring.
    for (int k = 0; k < 2; k++)
      for (int j = 0; j < QUANTUM; j++) ring[k][(w + j) % size] = 0;
  } else {
    bool loud = false;
    for (int k = 0; k < ch; k++)
      for (int j = 0; j < QUANTUM; j++) loud = loud || std::abs(in[k][j]) > 1e-10f;
    quiet = loud ? 0 : quiet + QUANTUM;
    if (ch == 1) std::memcpy(in[1], in[0], sizeof(float) * QUANTUM);
    if (ch > ringChans || loud) ringChans = ch;
    for (int k = 0; k < 2; k++)
      for (int j = 0; j < QUANTUM; j++) ring[k][(w + j) % size] = in[k][j];
  }
  w = (w + QUANTUM) % size;
  written = true;
}

void DelayProc::read(Core& c, int base) {
  if (quiet > maxFrames + 2 * QUANTUM) {
    silent = true;
    return;
  }
  silent = false;
  chans = ringChans;
  // Inside a cycle this quantum's input is not in the ring yet, so a delay of at least one quantum
  // keeps reads behind the write position.
  double minD = inCycle ? QUANTUM : 0;
  for (int j = 0; j < QUANTUM; j++) {
    double d = std::clamp(double(ps[0].at(j)) * c.rate, minD, double(maxFrames));
    double p = double(base + j) - d;
    double fl = std::floor(p);
    int i = int(fl);
    float fr = float(p - fl);
    // Adding size wraps negative positions: with size 10, p = -2.5 gives i = -3, a = 7, b = 8 and
    // fr = 0.5.
    int a = ((i % size) + size) % size, b = (a + 1) % size;
    for (int k = 0; k < chans; k++) buf[k][j] = ring[k][a] + fr * (ring[k][b] - ring[k][a]);
  }
}

void DelayProc::process(Core& c) {
  c.computeParam(ps[0]);
  if (inCycle) {
    read(c, w);  // the input joins after the quantum, from the cycle's other side
    written = false;
  } else {
    // write advances w, so the quantum's start is kept for read.
    int base = w;
    write(c);
    read(c, base);
  }
}

// Must run after the quantum's processing: by then a cyclic delay has read its ring and cleared
// written, and its input can be stored without disturbing that read.
void runDelayWrites(Core& c) {
  for (Proc* p = c.all; p; p = p->nextAll) {
    if (p->kind != Kind::delay) continue;
    auto* d = static_cast<DelayProc*>(p);
    if (!d->inCycle) continue;
    if (d->rendered != c.quantum) {  // nobody listened this quantum: keep time anyway
      c.computeParam(d->ps[0]);
      d->rendered = c.quantum;
    }
    if (!d->written) d->write(c);
  }
}

// ---- buffer source

BufferProc::BufferProc(std::shared_ptr<const Buffer> b) : Proc(Kind::buffer), buffer(std::move(b)) {}

bool BufferProc::ended(double t) const {
  if (stopT <= t) return true;
  return startT != NEVER && startT + double(buffer ? buffer->data.size() : 0) / buffer->sampleRate <= t;
}

void BufferProc::process(Core& c) {
  int i0 = c.indexAt(startT), i1 = c.indexAt(stopT);
  if (!buffer || i0 >= QUANTUM || i1 <= i0) {
    silent = true;
    return;
  }
  // The first sounding frame is kept from here on, so sample positions follow the clock even over
  // quanta that were not rendered.
  if (first < 0) first = c.frame0 + i0;
  const auto& d = buffer->data;
  int64_t len = int64_t(d.size());
  chans = 1;
  bool any = false;
  for (int j = 0; j < QUANTUM; j++) {
    int64_t k = c.frame0 + j - first;
    if (j >= i0 && j < i1 && k >= 0 && k < len) {
      buf[0][j] = d[size_t(k)];
      any = true;
    } else {
      buf[0][j] = 0;
    }
  }
  silent = !any;
}

// ---- MP3 stream

StreamProc::StreamProc(std::shared_ptr<StreamShared> s) : Proc(Kind::stream), stream(std::move(s)) {}

void StreamProc::process(Core& c) {
  chans = 2;
  if (!stream->playing.load(std::memory_order_acquire)) {
    silent = true;
    return;
  }
  // read fills what it cannot supply with zeros, so a partly filled block still counts as sound.
  silent = !stream->read(buf[0], buf[1], QUANTUM);
}

}  // namespace zk::ag
