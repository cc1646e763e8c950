// maintheme: composes and renders the recorded main theme offline with our audio engine, as a 16-bit WAV.
//
// The piece follows the game's songs (A minor, arpeggios, pulse lead, four-on-the-floor drums) but runs
// longer and fuller: pads, a counter line, a tempo-timed echo and a structure that ends where it began,
// so the loop point is seamless.
#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audiograph/graph.h"

using namespace zk::ag;

namespace {

constexpr double RATE = 48000;
constexpr double BPM = 118;
constexpr double ROW = 60 / BPM / 4;  // a sixteenth note
constexpr double PI = 3.14159265358979323846;

double hz(double m) { return 440 * std::pow(2.0, (m - 69) / 12); }

struct Chord {
  int root;  // bass MIDI note
  int third, fifth, top;  // intervals for pads and arpeggios
};
constexpr Chord Am{45, 3, 7, 12}, F{41, 4, 7, 12}, C{48, 4, 7, 12}, G{43, 4, 7, 12}, Dm{38, 3, 7, 12},
    E{40, 4, 7, 10}, Em{40, 3, 7, 12};

enum Drums { NONE, SOFT, FOUR, BEAT, DRIVE };

struct Section {
  Chord bars[4];
  Drums drums;
  int lead;     // melody number, -1 none
  bool pad, arp, counter, bassOn;
  double level;  // section loudness
};

// 26 patterns of four bars: about three and a half minutes, ending on the opening's chords and level.
const std::vector<Section> FORM = {
    {{Am, F, C, G}, NONE, -1, true, true, false, false, 0.7},   // intro
    {{Am, F, C, G}, SOFT, -1, true, true, false, true, 0.8},
    {{Am, F, C, G}, FOUR, 0, true, true, false, true, 0.9},     // A
    {{Am, F, C, G}, BEAT, 1, true, true, false, true, 1.0},
    {{Dm, F, Am, E}, BEAT, 2, true, true, false, true, 1.0},    // B
    {{Dm, F, Am, E}, BEAT, 3, true, true, true, true, 1.0},
    {{Am, F, C, G}, BEAT, 0, true, true, true, true, 1.0},      // A
    {{Am, F, C, G}, BEAT, 1, true, true, true, true, 1.0},
    {{F, G, Em, Am}, SOFT, -1, true, true, false, true, 0.85},  // breakdown
    {{F, G, Em, Am}, SOFT, 4, true, true, false, true, 0.85},
    {{F, G, Em, Am}, DRIVE, 5, true, true, true, true, 1.05},   // C: the high point
    {{F, G, Am, E}, DRIVE, 6, true, true, true, true, 1.05},
    {{F, G, Em, Am}, DRIVE, 5, true, true, true, true, 1.05},
    {{F, G, Am, E}, DRIVE, 7, true, true, true, true, 1.05},
    {{Am, F, C, G}, NONE, -1, true, true, false, true, 0.75},   // interlude
    {{Am, F, C, G}, FOUR, -1, true, true, true, true, 0.85},
    {{Dm, F, Am, E}, BEAT, 2, true, true, false, true, 1.0},    // B again
    {{Dm, F, Am, E}, BEAT, 3, true, true, true, true, 1.0},
    {{Am, F, C, G}, BEAT, 0, true, true, true, true, 1.0},      // A again
    {{Am, F, C, G}, BEAT, 1, true, true, true, true, 1.0},
    {{F, G, Em, Am}, DRIVE, 5, true, true, true, true, 1.05},   // C again
    {{F, G, Am, E}, DRIVE, 7, true, true, true, true, 1.05},
    {{Am, F, C, G}, BEAT, 0, true, true, false, true, 0.95},    // outro
    {{Am, F, C, G}, FOUR, -1, true, true, false, true, 0.85},
    {{Am, F, C, G}, SOFT, -1, true, true, false, true, 0.8},
    {{Am, F, C, G}, NONE, -1, true, true, false, false, 0.7},   // as the intro: the loop joins here
};

struct Note {
  int row, note, len;
};

// Lead melodies, 64 rows each, covering their pattern.
const std::vector<std::vector<Note>> MELODIES = {
    {{0, 76, 4}, {4, 74, 2}, {6, 72, 2}, {8, 69, 4}, {12, 72, 4}, {16, 77, 4}, {20, 76, 2}, {22, 74, 2},
     {24, 72, 8}, {32, 72, 4}, {36, 74, 2}, {38, 76, 2}, {40, 79, 4}, {44, 76, 4}, {48, 74, 4}, {52, 71, 4},
     {56, 74, 8}},
    {{0, 76, 3}, {3, 77, 1}, {4, 76, 2}, {6, 72, 2}, {8, 69, 6}, {14, 72, 2}, {16, 77, 3}, {19, 79, 1},
     {20, 77, 2}, {22, 76, 2}, {24, 72, 8}, {32, 79, 4}, {36, 76, 4}, {40, 72, 4}, {44, 76, 4}, {48, 74, 6},
     {54, 71, 2}, {56, 69, 8}},
    {{0, 74, 4}, {4, 77, 4}, {8, 81, 6}, {14, 79, 2}, {16, 77, 4}, {20, 76, 4}, {24, 72, 8}, {32, 76, 4},
     {36, 72, 4}, {40, 69, 8}, {48, 71, 4}, {52, 74, 4}, {56, 76, 8}},
    {{0, 77, 2}, {2, 76, 2}, {4, 74, 4}, {8, 81, 4}, {12, 79, 4}, {16, 77, 6}, {22, 76, 2}, {24, 72, 8},
     {32, 76, 4}, {36, 77, 4}, {40, 81, 4}, {44, 76, 4}, {48, 80, 6}, {54, 83, 2}, {56, 80, 8}},
    {{0, 72, 8}, {8, 74, 8}, {16, 71, 8}, {24, 67, 8}, {32, 69, 8}, {40, 71, 8}, {48, 72, 8}, {56, 76, 8}},
    {{0, 84, 6}, {6, 83, 2}, {8, 81, 4}, {12, 79, 4}, {16, 79, 6}, {22, 81, 2}, {24, 83, 8}, {32, 79, 4},
     {36, 76, 4}, {40, 79, 8}, {48, 81, 6}, {54, 79, 2}, {56, 76, 8}},
    {{0, 84, 4}, {4, 86, 4}, {8, 84, 4}, {12, 83, 4}, {16, 79, 8}, {24, 83, 8}, {32, 84, 6}, {38, 83, 2},
     {40, 81, 8}, {48, 80, 8}, {56, 83, 8}},
    {{0, 84, 8}, {8, 83, 4}, {12, 81, 4}, {16, 79, 12}, {28, 83, 4}, {32, 84, 8}, {40, 81, 8}, {48, 80, 16}},
};

const char* DRUMLINES[] = {
    "................",  // NONE
    "k.......s.......",  // SOFT
    "k...k...k...k...",  // FOUR
    "k.h.s.hkk.h.s.ho",  // BEAT
    "k.hhs.hkk.hhs.ho",  // DRIVE
};

struct Mix {
  Context& ac;
  Gain master;
  Panner left, right, centre, wide[2];
  Biquad tone;
  Delay echo;
  Gain echoFb, echoWet;
  std::shared_ptr<const PeriodicWave> pulse;
  std::shared_ptr<const Buffer> noise;

  explicit Mix(Context& c) : ac(c) {
    master = ac.createGain(0.75);
    tone = ac.createBiquadFilter(FilterType::lowpass);
    tone.frequency().setValueAtTime(9000, 0);
    tone.Q().setValueAtTime(0, 0);
    tone.connect(master);
    master.connect(ac.destination());
    left = ac.createStereoPanner(-0.6);
    right = ac.createStereoPanner(0.6);
    centre = ac.createStereoPanner(0);
    wide[0] = ac.createStereoPanner(-0.9);
    wide[1] = ac.createStereoPanner(0.9);
    for (auto* p : {&left, &right, &centre, &wide[0], &wide[1]}) p->connect(tone);
    // A dotted-eighth echo for the lead, panned opposite to it.
    echo = ac.createDelay(2);
    echo.delayTime().setValueAtTime(3 * ROW, 0);
    echoFb = ac.createGain(0.35);
    echoWet = ac.createGain(0.3);
    echo.connect(echoFb);
    echoFb.connect(echo);
    echo.connect(echoWet);
    echoWet.connect(wide[0]);
    std::vector<double> imag(32, 0.0);
    for (int k = 1; k < 32; k++) imag[size_t(k)] = 2 / (k * PI) * std::sin(k * PI * 0.25);
    pulse = ac.createPeriodicWave(std::vector<double>(32, 0.0), imag);
    auto nb = std::make_shared<Buffer>();
    nb->sampleRate = RATE;
    nb->data.resize(size_t(RATE * 0.5));
    uint32_t s = 0x2545F491u;  // fixed seed: the recording is reproducible
    for (auto& v : nb->data) {
      s ^= s << 13, s ^= s >> 17, s ^= s << 5;
      v = float(double(s) / 4294967296.0 * 2 - 1);
    }
    noise = nb;
  }

  static void env(const Gain& g, double t, double peak, double a, double dur) {
    g.gain().setValueAtTime(0.0001, t);
    g.gain().linearRampToValueAtTime(peak, t + a);
    g.gain().exponentialRampToValueAtTime(0.0001, t + dur);
  }

  void kick(double t, double lv) {
    auto o = ac.createOscillator(Wave::sine);
    auto g = ac.createGain();
    o.frequency().setValueAtTime(160, t);
    o.frequency().exponentialRampToValueAtTime(40, t + 0.13);
    env(g, t, 0.95 * lv, 0.002, 0.32);
    o.connect(g);
    g.connect(centre);
    o.start(t);
    o.stop(t + 0.4);
  }

  void hiss(double t, double dur, double vol, double hp, const Node& dest) {
    auto s = ac.createBufferSource(noise);
    auto f = ac.createBiquadFilter(FilterType::highpass);
    f.frequency().setValueAtTime(hp, 0);
    auto g = ac.createGain();
    s.connect(f);
    f.connect(g);
    g.connect(dest);
    env(g, t, vol, 0.001, dur);
    s.start(t);
    s.stop(t + dur + 0.02);
  }

  void snare(double t, double lv) {
    hiss(t, 0.2, 0.45 * lv, 1000, right);
    auto o = ac.createOscillator(Wave::triangle);
    auto g = ac.createGain();
    o.frequency().setValueAtTime(230, t);
    o.frequency().exponentialRampToValueAtTime(150, t + 0.08);
    env(g, t, 0.35 * lv, 0.001, 0.11);
    o.connect(g);
    g.connect(centre);
    o.start(t);
    o.stop(t + 0.15);
  }

  void bass(double t, int m, double dur, double lv) {
    for (int d = 0; d < 2; d++) {  // two saws a few cents apart
      auto o = ac.createOscillator(Wave::sawtooth);
      auto f = ac.createBiquadFilter(FilterType::lowpass);
      auto g = ac.createGain();
      o.frequency().setValueAtTime(hz(m) * (d ? 1.004 : 1), t);
      f.Q().setValueAtTime(5, 0);
      f.frequency().setValueAtTime(1600, t);
      f.frequency().exponentialRampToValueAtTime(240, t + std::min(dur, 0.3));
      env(g, t, 0.3 * lv, 0.004, 0.95 * dur);
      o.connect(f);
      f.connect(g);
      g.connect(d ? right : left);
      o.start(t);
      o.stop(t + dur + 0.05);
    }
  }

  void pad(double t, const Chord& c, double dur, double lv) {
    int notes[3] = {c.root + 12 + c.third, c.root + 12 + c.fifth, c.root + 24};
    for (int i = 0; i < 3; i++) {
      for (int d = 0; d < 2; d++) {
        auto o = ac.createOscillator(Wave::sawtooth);
        auto f = ac.createBiquadFilter(FilterType::lowpass);
        auto g = ac.createGain();
        o.frequency().setValueAtTime(hz(notes[i]) * (d ? 1.006 : 0.994), t);
        f.frequency().setValueAtTime(700, t);
        f.frequency().linearRampToValueAtTime(1500, t + dur * 0.5);
        f.frequency().linearRampToValueAtTime(800, t + dur);
        g.gain().setValueAtTime(0.0001, t);
        g.gain().linearRampToValueAtTime(0.035 * lv, t + 0.4);
        g.gain().setValueAtTime(0.035 * lv, t + dur - 0.3);
        g.gain().linearRampToValueAtTime(0.0001, t + dur + 0.1);
        o.connect(f);
        f.connect(g);
        g.connect(wide[d]);
        o.start(t);
        o.stop(t + dur + 0.15);
      }
    }
  }

  void arp(double t, const Chord& c, int step, double lv) {
    int notes[4] = {c.root + 24, c.root + 24 + c.third, c.root + 24 + c.fifth, c.root + 24 + c.top};
    int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
    auto o = ac.createOscillator(Wave::square);
    auto g = ac.createGain();
    o.frequency().setValueAtTime(hz(notes[order[step % 8]] + 12), t);
    g.gain().setValueAtTime(0.06 * lv, t);
    g.gain().exponentialRampToValueAtTime(0.001, t + ROW * 0.95);
    o.connect(g);
    g.connect(step % 2 ? right : left);
    o.start(t);
    o.stop(t + ROW);
  }

  void lead(double t, int m, double dur, double lv, const Node& dest, double vol) {
    auto o = ac.createOscillator(pulse);
    auto g = ac.createGain();
    o.frequency().setValueAtTime(hz(m), t);
    auto vib = ac.createOscillator(Wave::sine);
    auto depth = ac.createGain(0);
    vib.frequency().setValueAtTime(5.5, 0);
    vib.connect(depth);
    depth.connect(o.frequency());
    depth.gain().setValueAtTime(0, t);
    depth.gain().linearRampToValueAtTime(0.01 * hz(m), t + std::min(dur, 0.4));
    g.gain().setValueAtTime(0.0001, t);
    g.gain().linearRampToValueAtTime(vol * lv, t + 0.012);
    g.gain().setValueAtTime(vol * 0.8 * lv, t + 0.7 * dur);
    g.gain().exponentialRampToValueAtTime(0.0001, t + dur);
    o.connect(g);
    g.connect(dest);
    g.connect(echo);
    o.start(t);
    o.stop(t + dur + 0.05);
    vib.start(t);
    vib.stop(t + dur + 0.05);
  }

  void row(const Section& s, int r, double t) {
    int bar = r / 16, r16 = r % 16;
    const Chord& c = s.bars[bar];
    double lv = s.level;
    switch (DRUMLINES[s.drums][r16]) {
      case 'k': kick(t, lv); break;
      case 's': snare(t, lv); break;
      case 'h': hiss(t, 0.05, 0.1 * lv, 7000, left); break;
      case 'o': hiss(t, 0.24, 0.14 * lv, 7000, left); break;
    }
    if (s.drums == FOUR && r16 % 4 == 2) hiss(t, 0.05, 0.1 * lv, 7000, left);
    if (s.bassOn) {
      if (s.drums >= BEAT) {
        if (r16 % 2 == 0) bass(t, r16 % 4 == 2 ? c.root + 12 : c.root, 1.8 * ROW, lv);
      } else if (r16 % 4 == 0) {
        bass(t, c.root, 3.6 * ROW, lv);
      }
    }
    if (s.pad && r16 == 0) pad(t, c, 16 * ROW, lv);
    if (s.arp && (s.drums != NONE || r16 % 2 == 0)) arp(t, c, r16, lv * (s.drums == NONE ? 0.8 : 1));
    if (s.lead >= 0)
      for (auto& n : MELODIES[size_t(s.lead)])
        if (n.row == r) lead(t, n.note, n.len * ROW, lv, right, 0.2);
    // The counter line: the melody's notes a sixth below, quieter, on the other side.
    if (s.counter && s.lead >= 0)
      for (auto& n : MELODIES[size_t(s.lead)])
        if (n.row == r && n.len >= 4) lead(t + ROW / 2, n.note - 9, n.len * ROW - ROW / 2, lv, left, 0.09);
  }
};

double db(double power) { return 10 * std::log10(std::max(power, 1e-20)); }

// Mean power of stereo frames [from, to).
double power(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; i++) sum += 0.5 * (double(x[2 * i]) * x[2 * i] + double(x[2 * i + 1]) * x[2 * i + 1]);
  return to > from ? sum / double(to - from) : 0;
}

struct Levelled {
  double rmsDb, openingDb, peak, maxLiftDb;
};

// Levels the recording to sit with the game's songs. A slow gain lifts the quiet stretches part of the
// way towards the body of the piece (the form keeps its rises and falls), the whole is scaled to the
// target loudness, and a look-ahead limiter keeps the few peaks this pushes too high under the ceiling.
// Everything is circular, so the loop still joins seamlessly.
Levelled level(std::vector<float>& out) {
  // The songs come out at -29.4 (BRICK RUNNER) and -31.1 dBFS (NEON HORIZON); the theme passes its own
  // gain 0.5 and the music bus 0.6 on the way out, 10.46 dB down.
  constexpr double TARGET_DB = -30.2 + 10.46;
  constexpr double LIFT = 0.6;       // share of the gap to the body's loudness that a quiet stretch gains
  constexpr double MAX_LIFT = 12;    // dB
  constexpr double CEILING = 0.89;   // sample peak: room for the encoder's overshoot
  const size_t frames = out.size() / 2;
  const size_t block = size_t(RATE * 0.4);
  const size_t nb = std::max<size_t>(1, frames / block);
  std::vector<double> p(nb);
  for (size_t b = 0; b < nb; b++) p[b] = power(out, b * block, b + 1 == nb ? frames : (b + 1) * block);
  // Loudness over about six seconds around each block.
  std::vector<double> env(nb);
  const long half = 7;
  for (size_t b = 0; b < nb; b++) {
    double sum = 0;
    for (long k = -half; k <= half; k++) sum += p[size_t((long(b) + k + long(nb) * 4) % long(nb))];
    env[b] = db(sum / double(2 * half + 1));
  }
  std::vector<double> sorted = env;
  std::sort(sorted.begin(), sorted.end());
  const double body = sorted[sorted.size() * 7 / 10];
  std::vector<double> lift(nb);
  double maxLift = 0;
  for (size_t b = 0; b < nb; b++) {
    lift[b] = std::clamp((body - env[b]) * LIFT, 0.0, MAX_LIFT);
    maxLift = std::max(maxLift, lift[b]);
  }
  // Per sample: interpolated between block centres, round the loop.
  for (size_t i = 0; i < frames; i++) {
    double pos = (double(i) + 0.5) / double(block) - 0.5;
    long b0 = long(std::floor(pos));
    double f = pos - double(b0);
    double g0 = lift[size_t((b0 + long(nb)) % long(nb))], g1 = lift[size_t((b0 + 1 + long(nb)) % long(nb))];
    float g = float(std::pow(10.0, (g0 + (g1 - g0) * f) / 20));
    out[2 * i] *= g;
    out[2 * i + 1] *= g;
  }
  const float scale = float(std::pow(10.0, (TARGET_DB - db(power(out, 0, frames))) / 20));
  for (auto& v : out) v *= scale;
  // Limiter: the gain each sample needs, held over a 3 ms look-ahead and released over 80 ms.
  const size_t ahead = size_t(RATE * 0.003);
  std::vector<float> need(frames);
  for (size_t i = 0; i < frames; i++) {
    float m = std::max(std::abs(out[2 * i]), std::abs(out[2 * i + 1]));
    need[i] = m > CEILING ? CEILING / m : 1.0f;
  }
  std::vector<float> held(frames, 1.0f);
  std::deque<size_t> mins;  // indices of a rising sequence of need over the window
  for (size_t i = 0; i < frames + ahead; i++) {
    if (i < frames) {
      while (!mins.empty() && need[mins.back()] >= need[i]) mins.pop_back();
      mins.push_back(i);
    }
    if (i >= ahead) {
      size_t j = i - ahead;
      while (mins.front() < j) mins.pop_front();
      held[j] = need[mins.front()];
    }
  }
  const double release = 1 - std::exp(-1 / (RATE * 0.08)), attack = 1 - std::exp(-1 / (RATE * 0.001));
  double g = 1;
  for (size_t i = 0; i < frames; i++) {
    // Falls to what the coming peak needs within the look-ahead; recovers slowly.
    double target = held[i];
    g += (target - g) * (target < g ? attack : release);
    double gi = std::min(g, double(held[i]));
    out[2 * i] = float(out[2 * i] * gi);
    out[2 * i + 1] = float(out[2 * i + 1] * gi);
  }
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::abs(v));
  return {db(power(out, 0, frames)), db(power(out, 0, std::min(frames, size_t(RATE * 8)))), double(peak), maxLift};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: maintheme OUT.wav\n");
    return 2;
  }
  auto ac = Context::offline(RATE);
  Mix mix(*ac);
  size_t rowsTotal = FORM.size() * 64;
  double length = double(rowsTotal) * ROW;
  // A lead-in so the first row sounds at exactly 0 and the tails of the last row fold back onto the start.
  size_t frames = size_t(std::llround(length * RATE));
  size_t tail = size_t(RATE * 3);
  std::vector<float> out((frames + tail) * 2);
  size_t next = 0, done = 0;
  while (done < frames + tail) {
    double now = ac->currentTime();
    while (next < rowsTotal && double(next) * ROW < now + 0.2) {
      mix.row(FORM[next / 64], int(next % 64), double(next) * ROW);
      next++;
    }
    ac->commit();
    size_t n = std::min<size_t>(128, frames + tail - done);
    ac->render(out.data() + done * 2, n);
    done += n;
  }
  // Seamless loop: what rings past the end joins the beginning.
  for (size_t i = 0; i < tail * 2; i++) out[i] += out[frames * 2 + i];
  out.resize(frames * 2);
  Levelled lv = level(out);
  if (!writeWav(argv[1], out.data(), frames, int(RATE))) {
    std::fprintf(stderr, "maintheme: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("maintheme: %.1f s, %.1f dBFS (first 8 s %.1f dBFS), peak %.2f, quiet parts lifted by up to %.1f dB\n",
              length, lv.rmsDb, lv.openingDb, lv.peak, lv.maxLiftDb);
  return 0;
}
