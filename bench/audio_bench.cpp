// Offline rendering of the busiest mix: the game song plus thirty effects a second; reports the real-time factor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "audio/sound.h"
#include "cpu_time.h"
#include "game/game.h"
#include "platform/store.h"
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
    s.setView(View::arcade);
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

// The game thread's share of the first gesture: opening the audio and starting the theme in HUD, with the
// theme loaded ahead from start-up (arg 1) or not (arg 0). Reported as this thread's CPU time.
void BM_FirstGesture(benchmark::State& state) {
  double cpu = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VirtualClock clock;
    Timers timers{clock.fn()};
    Store store{""};
    Random random;
    auto sound = std::make_unique<Sound>(timers, random);
    auto game = std::make_unique<Game>(Services{timers, store, random, clock.fn(), sound.get()});
    Sound& s = *sound;
    s.useOffline(48000);
    if (state.range(0)) {
      s.preload();
      std::this_thread::sleep_for(std::chrono::milliseconds(400));  // start-up and the title before the first key
    }
    state.ResumeTiming();
    double c0 = cpuMs();
    s.init();
    s.setView(View::hud);
    s.music("title");
    cpu += cpuMs() - c0;
    ++n;
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  state.counters["game_thread_cpu_ms"] = benchmark::Counter(cpu / n);
}
BENCHMARK(BM_FirstGesture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
