// The real-time side: the device output (SDL's dummy driver), a device that cannot open, and a renderer that never allocates.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "alloc_count.h"
#include "audio/sound_rig.h"
#include "audiograph/graph.h"


namespace zk {
namespace {

TEST(AudioDevice, DummyDriverRendersInRealTime) {
  // SDL picks its driver from the environment when audio is opened, so this comes before the
  // context is created; the unset at the end keeps the choice from leaking into later tests.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto ac = ag::Context::realtime(48000);
  ASSERT_TRUE(ac->live());
  EXPECT_GT(ac->sampleRate(), 0);
  auto g = ac->createGain(0.1);
  g.connect(ac->destination());
  double t = ac->currentTime();
  {
    // The inner block drops the only handle to the oscillator before it has played, so from then
    // on only the graph keeps it alive, until its stop time.
    auto o = ac->createOscillator(ag::Wave::square);
    o.connect(g);
    o.start(t);
    o.stop(t + 0.05);
  }
  ac->commit();
  long base = 2;  // destination and the gain we hold
  // The device thread moves the clock on and releases the finished oscillator.
  for (int i = 0; i < 2000 && (ac->currentTime() < t + 0.2 || ac->stats().live() > base); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The loop above gives up after 2000 sleeps, so a stuck clock or an unreleased node fails here
  // instead of hanging the run.
  EXPECT_GE(ac->currentTime(), t + 0.2);
  EXPECT_EQ(ac->stats().live(), base);
  unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioDevice, NoDeviceLeavesTheGameSilentAndPlayable) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  test::World w;
  Sound& s = w.sound;
  s.init();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_TRUE(s.ready());
  ASSERT_NE(s.context(), nullptr);
  EXPECT_FALSE(s.context()->live());
  s.music("game");
  s.setView(View::arcade);
  // Fifty passes of 30 ms keep making effects for 1.5 s on a context without a device. The 2 s
  // after the music stops give those voices time to end before nodes are counted.
  for (int i = 0; i < 50; i++) {
    s.boom();
    s.clear();
    w.advanceMs(30);
  }
  s.music(std::nullopt);
  w.advanceMs(2000);
  EXPECT_LT(s.context()->stats().live(), 40);  // only the fixed graph
  EXPECT_EQ(s.trackName(), "BRICK RUNNER");
}

TEST(AudioDevice, TheRendererNeverAllocates) {
  if (!test::ALLOC_COUNTING) GTEST_SKIP() << "sanitizer builds count no allocations";
  test::allocsCounted = 0;
  auto ac = ag::Context::offline(48000);
  auto bus = ac->createGain(0.2);
  bus.connect(ac->destination());
  ac->commit();
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    float buf[2 * 128];
    // Set from inside the rendering thread. The main thread goes on allocating nodes below while
    // the expected count is zero, so the flag must act on this thread alone.
    test::countAllocs = true;
    while (!stop) ac->pullDevice(buf, 128);
  });
  auto noise = std::make_shared<ag::Buffer>();
  noise->data.assign(4800, 0.5f);
  for (int i = 0; i < 600; i++) {
    double t = ac->currentTime() + 0.003;
    auto o = ac->createOscillator(ag::Wave::sawtooth);
    auto f = ac->createBiquadFilter(ag::FilterType::lowpass);
    auto p = ac->createStereoPanner(0.3);
    auto g = ac->createGain();
    // The noise source gets a start but no stop, so it ends by running out of its 4800 samples;
    // the final count of live nodes covers that way of ending too.
    auto n = ac->createBufferSource(noise);
    o.frequency().setValueAtTime(300, t);
    o.frequency().exponentialRampToValueAtTime(90, t + 0.02);
    f.frequency().setValueAtTime(2000, t);
    f.frequency().exponentialRampToValueAtTime(300, t + 0.02);
    g.gain().setValueAtTime(0.3, t);
    g.gain().linearRampToValueAtTime(0, t + 0.02);
    o.connect(f);
    n.connect(f);
    f.connect(p);
    p.connect(g);
    g.connect(bus);
    o.start(t);
    o.stop(t + 0.02);
    n.start(t);
    ac->commit();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The last pass drops its handles after its own commit, so one more is needed before their
  // release can take effect.
  ac->commit();
  double end = ac->currentTime() + 0.1;
  while (ac->currentTime() < end) std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_EQ(test::allocsCounted.load(), 0);
  // What remains is the destination and the bus, whose handle is still held here.
  EXPECT_EQ(ac->stats().live(), 2);
}

}  // namespace
}  // namespace zk
