// The audio engine rendered offline: oscillators, band limiting, automation curves, filters, panning, delay, release.
#include <gtest/gtest.h>

#include <thread>

#include "audio/measure.h"
#include "audiograph/graph.h"

namespace zk {
namespace {

using test::goertzel;
using test::renderSecs;
constexpr double RATE = 48000;
constexpr double PI = 3.14159265358979323846;

// A constant 1 into a gain node whose parameter is under test, straight to the output.
struct ParamProbe {
  std::unique_ptr<ag::Context> ac = ag::Context::offline(RATE);
  ag::Gain g;
  // The input is a constant 1, so each output sample reads the gain's value at that moment. The
  // source runs for 4 s (192000 frames), and a test must stay within that or it reads silence. Its
  // handle goes when the constructor ends; having been started, it plays on.
  ParamProbe() {
    auto ones = std::make_shared<ag::Buffer>();
    ones->sampleRate = RATE;
    ones->data.assign(size_t(RATE * 4), 1.0f);
    auto src = ac->createBufferSource(ones);
    g = ac->createGain(1);
    src.connect(g);
    g.connect(ac->destination());
    src.start(0);
  }
};

TEST(AudioGraph, SineHasItsPitchAndUnitPeak) {
  auto ac = ag::Context::offline(RATE);
  auto o = ac->createOscillator(ag::Wave::sine);
  o.frequency().setValueAtTime(1000, 0);
  o.connect(ac->destination());
  o.start(0);
  auto r = renderSecs(*ac, 0.5);
  // 24000 samples hold exactly 500 cycles of 1000 Hz, so nothing leaks into the measurement. A
  // cycle is 48 samples, which puts sample 12 a quarter of the way in, right on the crest; that is
  // why the sampled peak can reach 1.
  EXPECT_NEAR(goertzel(r.l, 0, 24000, 1000, RATE), 1.0, 1e-3);
  EXPECT_NEAR(test::peakAbs(r.l, 0, 24000), 1.0, 1e-3);
  EXPECT_NEAR(r.l[12], std::sin(2 * PI * 1000 * 12 / RATE), 1e-4);  // phase 0 at the start time
}

TEST(AudioGraph, BandLimitedWavesKeepAliasesFarDown) {
  struct Case {
    ag::Wave w;
    double f;
  };
  for (auto c : {Case{ag::Wave::sawtooth, 3500}, Case{ag::Wave::square, 1320}, Case{ag::Wave::square, 3000}}) {
    auto ac = ag::Context::offline(RATE);
    auto o = ac->createOscillator(c.w);
    o.frequency().setValueAtTime(c.f, 0);
    o.connect(ac->destination());
    o.start(0);
    auto r = renderSecs(*ac, 1.0);
    double fund = goertzel(r.l, 0, 48000, c.f, RATE);
    double worst = 0;
    // Looks for partials that should have been left out. For the 3500 Hz sawtooth, k = 6 is 21000
    // Hz, below half the rate, and is skipped. k = 7 is 24500 Hz, which would fold back to 48000 -
    // 24500 = 23500 Hz, between the partials at 21000 and 24500, so any energy found there is an
    // alias.
    for (int k = 1; k < 200; k++) {
      double h = k * c.f;
      if (h < RATE / 2) continue;  // a true partial
      double a = std::fmod(h, RATE);
      if (a > RATE / 2) a = RATE - a;
      // An alias within 1 Hz of a true partial cannot be told from it, so it is not measured.
      if (std::fmod(a, c.f) < 1 || c.f - std::fmod(a, c.f) < 1) continue;  // lands on a partial
      worst = std::max(worst, goertzel(r.l, 0, 48000, a, RATE));
    }
    EXPECT_LT(20 * std::log10(worst / fund), -60) << c.f;
  }
}

TEST(AudioGraph, BasicWavesFollowTheirFourierSeries) {
  // Harmonic ratios of a low note, where every partial is kept.
  struct Case {
    ag::Wave w;
    double h2, h3;  // amplitude of partial 2 and 3 over partial 1
  };
  // A square has odd partials at 1/n, a sawtooth all partials at 1/n and a triangle odd partials
  // at 1/n², hence 1/9 for its third. Dividing by the first partial below cancels the scaling to
  // unit peak.
  for (auto c : {Case{ag::Wave::square, 0, 1.0 / 3}, Case{ag::Wave::sawtooth, 0.5, 1.0 / 3},
                 Case{ag::Wave::triangle, 0, 1.0 / 9}}) {
    auto ac = ag::Context::offline(RATE);
    auto o = ac->createOscillator(c.w);
    o.frequency().setValueAtTime(100, 0);
    o.connect(ac->destination());
    o.start(0);
    auto r = renderSecs(*ac, 1.0);
    double a1 = goertzel(r.l, 0, 48000, 100, RATE);
    EXPECT_NEAR(goertzel(r.l, 0, 48000, 200, RATE) / a1, c.h2, 1e-3);
    EXPECT_NEAR(goertzel(r.l, 0, 48000, 300, RATE) / a1, c.h3, 1e-3);
  }
}

TEST(AudioGraph, BasicWavesPeakAtOneWithEveryPartial) {
  // The richest table carries the normalisation; the square's Gibbs overshoot sets its scale.
  for (auto w : {ag::Wave::square, ag::Wave::sawtooth, ag::Wave::triangle}) {
    auto wave = ag::PeriodicWave::basic(w, RATE);
    auto pk = wave->pick(1);
    float peak = 0;
    for (int i = 0; i < ag::PeriodicWave::SIZE; i++) peak = std::max(peak, std::abs(pk.a[i]));
    EXPECT_NEAR(peak, 1.0, 1e-6);
  }
  // The partial sums of a unit square overshoot to about 1.179, so the table is scaled by about
  // 0.848 to peak at 1.
  EXPECT_NEAR(ag::PeriodicWave::basic(ag::Wave::square, RATE)->scale(), 1 / 1.1789, 1e-3);
}

TEST(AudioGraph, RampsFollowTheClosedForms) {
  ParamProbe p;
  auto g = p.g.gain();
  g.setValueAtTime(0.2, 0.1);
  g.linearRampToValueAtTime(0.8, 0.3);
  g.exponentialRampToValueAtTime(0.01, 0.55);
  g.setValueAtTime(0.5, 0.6);
  auto r = renderSecs(*p.ac, 0.7);
  // A step of 7 shares no factor with the 128-frame quantum, so over the run the samples checked
  // fall on every position within a quantum.
  for (size_t i = 0; i < r.frames(); i += 7) {
    // The expected curve, piece by piece. The gain's initial 1 holds until 0.1 s; the linear ramp
    // passes 0.5 at 0.2 s, its midpoint; the exponential one passes 0.8 * sqrt(0.0125), about
    // 0.089, at 0.425 s. After 0.55 s the end value 0.01 holds until the step to 0.5.
    double t = i / RATE, want;
    if (t < 0.1) want = 1;
    else if (t < 0.3) want = 0.2 + 0.6 * (t - 0.1) / 0.2;
    else if (t < 0.55) want = 0.8 * std::pow(0.01 / 0.8, (t - 0.3) / 0.25);
    else if (t < 0.6) want = 0.01;
    else want = 0.5;
    ASSERT_NEAR(r.l[i], want, 1e-5) << "t=" << t;
  }
}

TEST(AudioGraph, RampWithoutEarlierEventStartsFromPresentValueAtCallTime) {
  ParamProbe p;
  // Forty whole quanta, about 0.107 s, so the clock stands exactly at the end of what was rendered
  // and r.l[0] of the next render is the sample at `now`.
  renderSecs(*p.ac, 128 * 40 / RATE);  // the value is 1 and nothing is scheduled
  double now = p.ac->currentTime();
  p.g.gain().linearRampToValueAtTime(0, now + 0.2);
  auto r = renderSecs(*p.ac, 0.3);
  EXPECT_NEAR(r.l[0], 1.0, 1e-3);
  // Halfway along a 0.2 s ramp from 1 to 0. Had the ramp begun at time 0 instead of at the call,
  // the value here would be higher, about 0.67 of the way down from 1 being replaced by a
  // different slope.
  EXPECT_NEAR(r.l[size_t(0.1 * RATE)], 0.5, 1e-3);
  EXPECT_NEAR(r.l[size_t(0.25 * RATE)], 0.0, 1e-6);
}

TEST(AudioGraph, ExponentialRampFromZeroHoldsThenSteps) {
  ParamProbe p;
  p.g.gain().setValueAtTime(0, 0);
  // An exponential ramp multiplies by the ratio of end to start, which does not exist for a start
  // of 0. The value therefore stays at 0 up to the end time and then jumps to 1; the second check
  // reads one sample past 0.2 s to stay clear of the edge.
  p.g.gain().exponentialRampToValueAtTime(1, 0.2);
  auto r = renderSecs(*p.ac, 0.3);
  EXPECT_EQ(r.l[size_t(0.1 * RATE)], 0.0f);
  EXPECT_EQ(r.l[size_t(0.2 * RATE) + 1], 1.0f);
}

TEST(AudioGraph, CancelRemovesLaterEventsAndRestoresTheValueBeforeACancelledRamp) {
  ParamProbe p;
  auto g = p.g.gain();
  g.setValueAtTime(0.5, 0);
  g.linearRampToValueAtTime(1, 1);
  g.setValueAtTime(0.1, 2);
  renderSecs(*p.ac, 128 * 100 / RATE);  // a quarter of the way up
  // The clock is at 12800 frames, about 0.267 s, where the ramp has reached about 0.633.
  // Cancelling removes the events at 1 s and 2 s, and a ramp is stored at its end time, so the
  // whole ramp goes and the value falls back to 0.5 instead of freezing at 0.633.
  g.cancelScheduledValues(p.ac->currentTime());
  auto r = renderSecs(*p.ac, 0.1);
  EXPECT_NEAR(r.l[10], 0.5, 1e-6);  // the ramp is gone: the value before it holds
}

TEST(AudioGraph, FadeFromPresentValueIsContinuous) {
  ParamProbe p;
  auto g = p.g.gain();
  g.setValueAtTime(1, 0);
  g.linearRampToValueAtTime(0, 1);
  renderSecs(*p.ac, 128 * 200 / RATE);
  double t = p.ac->currentTime();
  g.cancelScheduledValues(t);
  // Pins the present value after the cancel. Without it the gain would jump back to 1, the value
  // before the cancelled ramp. At 25600 frames, about 0.533 s, the value is about 0.467, and the
  // new ramp rises from there, passing about 0.733 at its midpoint.
  g.setValueAtTime(g.value(), t);
  g.linearRampToValueAtTime(1, t + 0.5);
  auto r = renderSecs(*p.ac, 0.6);
  double v0 = 1 - t;
  EXPECT_NEAR(r.l[0], v0, 0.01);
  EXPECT_NEAR(r.l[size_t(0.25 * RATE)], (v0 + 1) / 2, 0.01);
  EXPECT_NEAR(r.l[size_t(0.55 * RATE)], 1.0, 1e-6);
}

TEST(AudioGraph, FilterGainAtCutoffIsQInDecibels) {
  struct Case {
    ag::FilterType type;
    double f0, q;
  };
  for (auto c : {Case{ag::FilterType::lowpass, 1000, 0}, Case{ag::FilterType::lowpass, 3300, 6},
                 Case{ag::FilterType::highpass, 900, 1}, Case{ag::FilterType::lowpass, 1800, 1}}) {
    auto ac = ag::Context::offline(RATE);
    auto o = ac->createOscillator(ag::Wave::sine);
    o.frequency().setValueAtTime(c.f0, 0);
    auto f = ac->createBiquadFilter(c.type);
    f.frequency().setValueAtTime(c.f0, 0);
    f.Q().setValueAtTime(c.q, 0);
    o.connect(f);
    f.connect(ac->destination());
    o.start(0);
    auto r = renderSecs(*ac, 1.0);
    // Only the second half second is measured, once the filter's start-up transient has died away.
    // The sine has amplitude 1, so its level in decibels is the filter's gain: with Q at 6 the
    // amplitude should be about 1.995.
    double a = goertzel(r.l, 24000, 24000, c.f0, RATE);
    EXPECT_NEAR(20 * std::log10(a), c.q, 0.05) << c.f0;
  }
}

TEST(AudioGraph, LowpassStopsHighFrequencies) {
  auto ac = ag::Context::offline(RATE);
  auto o = ac->createOscillator(ag::Wave::sine);
  o.frequency().setValueAtTime(8000, 0);
  auto f = ac->createBiquadFilter(ag::FilterType::lowpass);
  f.frequency().setValueAtTime(1000, 0);
  f.Q().setValueAtTime(0, 0);
  o.connect(f);
  f.connect(ac->destination());
  o.start(0);
  auto r = renderSecs(*ac, 0.5);
  // Second order: about 12 dB per octave, three octaves above the cutoff.
  EXPECT_LT(20 * std::log10(goertzel(r.l, 12000, 12000, 8000, RATE)), -33);
}

TEST(AudioGraph, EqualPowerPanningOfMonoKeepsPower) {
  for (double pan : {-1.0, -0.7, 0.0, 0.3, 0.7, 1.0}) {
    auto ac = ag::Context::offline(RATE);
    auto ones = std::make_shared<ag::Buffer>();
    ones->sampleRate = RATE;
    ones->data.assign(1024, 1.0f);
    auto src = ac->createBufferSource(ones);
    auto p = ac->createStereoPanner(pan);
    src.connect(p);
    p.connect(ac->destination());
    src.start(0);
    auto r = renderSecs(*ac, 0.01);
    // Maps pan from -1..1 to 0..1, and from there to a quarter turn. Pan 0 gives x = 0.5 and about
    // 0.707 on each side, whose squares add up to 1; pan -1 puts everything on the left. Sample
    // 100 lies well inside the 1024 ones.
    double x = (pan + 1) / 2;
    EXPECT_NEAR(r.l[100], std::cos(x * PI / 2), 1e-6);
    EXPECT_NEAR(r.r[100], std::sin(x * PI / 2), 1e-6);
    EXPECT_NEAR(r.l[100] * r.l[100] + r.r[100] * r.r[100], 1.0, 1e-5);
  }
}

TEST(AudioGraph, FeedbackDelayOfZeroRepeatsEveryQuantum) {
  auto ac = ag::Context::offline(RATE);
  auto imp = std::make_shared<ag::Buffer>();
  imp->sampleRate = RATE;
  imp->data = {1.0f};
  auto src = ac->createBufferSource(imp);
  auto d = ac->createDelay(1);
  auto fb = ac->createGain(0.5);
  src.connect(d);
  d.connect(fb);
  // Closes the loop. The delay time is left at zero, but a delay inside a cycle can only read what
  // was written in an earlier quantum, so it lasts at least 128 frames. The impulse comes out at
  // 128 with 1, at 256 with 0.5 and at 384 with 0.25.
  fb.connect(d);
  d.connect(ac->destination());
  src.start(0);
  auto r = renderSecs(*ac, 0.02);
  EXPECT_FLOAT_EQ(r.l[128], 1.0f);
  EXPECT_FLOAT_EQ(r.l[256], 0.5f);
  EXPECT_FLOAT_EQ(r.l[384], 0.25f);
  EXPECT_FLOAT_EQ(r.l[0] + r.l[127] + r.l[129] + r.l[255], 0.0f);
}

TEST(AudioGraph, DelayOutsideACycleDelaysExactly) {
  auto ac = ag::Context::offline(RATE);
  auto imp = std::make_shared<ag::Buffer>();
  imp->sampleRate = RATE;
  imp->data = {1.0f};
  auto src = ac->createBufferSource(imp);
  auto d = ac->createDelay(1);
  // Ten frames is shorter than a quantum, which is possible here because nothing feeds back into
  // the delay.
  d.delayTime().setValueAtTime(10 / RATE, 0);
  src.connect(d);
  d.connect(ac->destination());
  src.start(0);
  auto r = renderSecs(*ac, 0.01);
  EXPECT_NEAR(r.l[10], 1.0f, 1e-6);
  EXPECT_NEAR(r.l[9] + r.l[11], 0.0f, 1e-6);
}

TEST(AudioGraph, CustomWaveIsNormalisedToUnitPeak) {
  auto ac = ag::Context::offline(RATE);
  // Index 0 is the constant term, so these are sine terms of 3 at the fundamental and 1 at the
  // third harmonic. Their sum peaks at about 2.83, an eighth of the way through the cycle; scaling
  // that to 1 must leave the 3 to 1 ratio as it was.
  std::vector<double> real = {0, 0, 0, 0}, imag = {0, 3, 0, 1};
  auto w = ac->createPeriodicWave(real, imag);
  auto o = ac->createOscillator(w);
  o.frequency().setValueAtTime(50, 0);
  o.connect(ac->destination());
  o.start(0);
  auto r = renderSecs(*ac, 0.2);
  EXPECT_NEAR(test::peakAbs(r.l, 0, r.frames()), 1.0, 1e-3);
  double a1 = goertzel(r.l, 0, 9600, 50, RATE), a3 = goertzel(r.l, 0, 9600, 150, RATE);
  EXPECT_NEAR(a3 / a1, 1.0 / 3, 1e-3);
}

TEST(AudioGraph, SourcesStartAndStopOnTheExactSample) {
  auto ac = ag::Context::offline(RATE);
  auto o = ac->createOscillator(ag::Wave::square);
  o.frequency().setValueAtTime(100, 0);
  o.connect(ac->destination());
  // The start falls between two samples, so the first to sound is 1001, the next whole one. The
  // stop time is exclusive: 1999 still sounds and 2000 is silent. onset returns the frame count
  // when it finds nothing, which is how the last check proves silence to the end.
  o.start(1000.5 / RATE);
  o.stop(2000 / RATE);
  auto r = renderSecs(*ac, 0.1);
  EXPECT_EQ(test::onset(r.l, 0, 1e-6), 1001u);
  EXPECT_EQ(r.l[1999] != 0, true);
  EXPECT_EQ(test::onset(r.l, 2000, 1e-9), r.frames());
}

TEST(AudioGraph, FireAndForgetVoicesAreReleased) {
  auto ac = ag::Context::offline(RATE);
  long base = ac->stats().live();
  for (int i = 0; i < 500; i++) {
    double t = ac->currentTime() + 0.001 * (i % 50);
    auto o = ac->createOscillator(ag::Wave::triangle);
    auto g = ac->createGain(0.1);
    o.connect(g);
    g.connect(ac->destination());
    o.start(t);
    o.stop(t + 0.01);
    // Starts are spread over 0 to 49 ms from the clock, yet only 20 ms is rendered after each
    // group of fifty, so voices from several groups overlap and nodes are released while others
    // still wait to start.
    if (i % 50 == 49) renderSecs(*ac, 0.02);
  }
  renderSecs(*ac, 0.2);
  EXPECT_EQ(ac->stats().live(), base);
  // Five hundred voices of two nodes each. Together with the live count this shows that the nodes
  // were really made and then let go.
  EXPECT_EQ(ac->stats().created - base, 1000);
}

TEST(AudioGraph, HeldNodesStayAndUnstartedDroppedSourcesGo) {
  auto ac = ag::Context::offline(RATE);
  long base = ac->stats().live();
  auto keep = ac->createGain(0.5);  // a bus: lives while held
  keep.connect(ac->destination());
  { auto o = ac->createOscillator(); o.connect(keep); }  // never started
  renderSecs(*ac, 0.01);
  renderSecs(*ac, 0.01);
  // The gain stays because its handle is held, even with nothing feeding it. The oscillator has
  // neither a handle nor a start time, so it can never sound and must not linger.
  EXPECT_EQ(ac->stats().live(), base + 1);
}

// Thousands of voices from the game thread while another thread renders, as the device callback does.
TEST(AudioGraph, VoicesFromTheGameThreadWhileAnotherThreadRenders) {
  // An offline context has no device, so the thread below pulls audio as fast as it can and stands
  // in for the callback.
  auto ac = ag::Context::offline(RATE);
  auto bus = ac->createGain(0.1);
  bus.connect(ac->destination());
  ac->commit();
  std::atomic<bool> stop{false};
  std::atomic<long> rendered{0};
  std::thread audio([&] {
    float buf[2 * 256];
    while (!stop) {
      ac->pullDevice(buf, 256);
      rendered += 256;
    }
  });
  for (int i = 0; i < 4000; i++) {
    // Aims 2 ms past the clock reading, which the other thread keeps moving while this voice is
    // being built.
    double t = ac->currentTime() + 0.002;
    auto o = ac->createOscillator(i % 2 ? ag::Wave::square : ag::Wave::sawtooth);
    auto g = ac->createGain();
    o.frequency().setValueAtTime(200 + i % 500, t);
    o.frequency().exponentialRampToValueAtTime(100, t + 0.01);
    g.gain().setValueAtTime(0.3, t);
    g.gain().exponentialRampToValueAtTime(0.001, t + 0.01);
    o.connect(g);
    g.connect(bus);
    o.start(t);
    o.stop(t + 0.012);
    // The bus outlives the voices, so its gain receives an event from every pass, 4000 in all,
    // while it is being rendered.
    bus.gain().setValueAtTime(0.1, t);
    // Comes after the voice is wired and scheduled, so the renderer receives it as one batch and
    // not half connected.
    ac->commit();
    if (i % 64 == 0) std::this_thread::yield();
  }
  ac->commit();  // the last voice's handles went after its batch
  // Let the renderer reach past the last voice, then stop it.
  double end = ac->currentTime() + 0.05;
  while (ac->currentTime() < end) std::this_thread::yield();
  stop = true;
  // Joined before the counts are read, so no rendering is still changing them.
  audio.join();
  EXPECT_EQ(ac->stats().live(), 2) << ac->stats().created;  // the destination and the bus
  EXPECT_GT(rendered.load(), 0);
}

}  // namespace
}  // namespace zk
