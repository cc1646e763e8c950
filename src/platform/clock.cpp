// Monotonic millisecond clock.
#include "platform/clock.h"

#include <chrono>

namespace zk {

// Reads the steady clock, which never runs backwards, and the system clock, which can jump, as
// fractional milliseconds.
double monotonicMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double utcNowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace zk
