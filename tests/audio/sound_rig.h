// A game whose sound renders offline in step with the virtual clock.
#pragma once
#include "audio/measure.h"
#include "support.h"

namespace zk::test {

struct SoundRig : World {
  static constexpr double RATE = 48000;
  double originMs = 0;  // virtual clock at audio time 0
  Render out{RATE, {}, {}};
  bool keep = true;  // collect what is rendered

  SoundRig() { sound.useOffline(RATE); }
  void init() {
    sound.init();
    originMs = clock.ms;
  }
  double audioTime() { return sound.context()->currentTime(); }

  // Renders quantum by quantum, moving the clock along and running timers as they fall due.
  void run(double secs) {
    auto* ac = sound.context();
    size_t quanta = size_t(std::ceil(secs * RATE / 128));
    float buf[256];
    for (size_t q = 0; q < quanta; q++) {
      if (ac) {
        ac->render(buf, 128);
        if (keep)
          for (int i = 0; i < 128; i++) out.l.push_back(buf[2 * i]), out.r.push_back(buf[2 * i + 1]);
        clock.ms = originMs + ac->currentTime() * 1000;
      } else {
        clock.ms += 128 / RATE * 1000;
      }
      timers.run();
    }
  }
};

}  // namespace zk::test
