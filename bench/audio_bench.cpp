// Offline rendering of the busiest mix: the game song plus thirty effects a second; reports the real-time factor.
#include <benchmark/benchmark.h>

#include "audio/sound.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {

using namespace zk;

void BM_AudioBusiestMix(benchmark::State& state) {
  constexpr double RATE = 48000, SECS = 10;
  double audio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VirtualClock clock;
    Timers timers{clock.fn()};
    Random random;
    Sound s{timers, random};
    s.useOffline(RATE);
    s.init();
    s.setView("arcade");
    s.music("game");
    auto* ac = s.context();
    float buf[256];
    state.ResumeTiming();
    int fired = 0;
    size_t quanta = size_t(SECS * RATE / 128);
    for (size_t q = 0; q < quanta; q++) {
      double t = ac->currentTime();
      while (fired < int(t * 30)) {
        switch (fired++ % 11) {
          case 0: s.paddle(); break;
          case 1: s.brick(fired % 9); break;
          case 2: s.wall(); break;
          case 3: s.metal(); break;
          case 4: s.boom(); break;
          case 5: s.laser(); break;
          case 6: s.gold(); break;
          case 7: s.power(fired % 2); break;
          case 8: s.launch(); break;
          case 9: s.clear(); break;
          default: s.lose(); break;
        }
      }
      ac->render(buf, 128);
      clock.ms = ac->currentTime() * 1000;
      timers.run();
    }
    benchmark::DoNotOptimize(buf[0]);
    audio += SECS;
  }
  state.counters["audio_s"] = benchmark::Counter(audio);
  state.counters["realtime_x"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AudioBusiestMix)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
