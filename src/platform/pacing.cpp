// Frame pacing.
#include "platform/pacing.h"

#include <errno.h>
#include <time.h>

#include <algorithm>
#include <cmath>

namespace zk {

double refreshInterval(int hz) { return 1000.0 / (hz >= 20 && hz <= 1000 ? hz : 60); }

double FramePacer::afterPresent(double frameStart, double presentStart, double now) {
  // A swap that blocked for a good part of a refresh was held by the display: it sets the pace, and
  // waiting more would only add latency.
  if (now - presentStart >= interval_ / 4) {
    due_ = -1;
    return 0;
  }
  // A frame that started well after its deadline (the loop stood still between frames) sets a new one.
  bool onTime = due_ >= 0 && frameStart < due_ + interval_ / 2;
  double next = (onTime ? due_ : frameStart) + interval_;
  // Late frames start at once and the schedule restarts from now: a stall never brings a burst.
  next = std::max(next, now);
  due_ = next;
  return next - now;
}

void sleepMs(double ms) {
  if (!(ms > 0)) return;
  timespec ts;
  ts.tv_sec = time_t(ms / 1000);
  ts.tv_nsec = long(std::fmod(ms, 1000.0) * 1e6);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace zk
