// Millisecond clocks: the real monotonic one, and a virtual one that tests and the headless host step by hand.
#pragma once
#include <functional>

namespace zk {

using ClockFn = std::function<double()>;  // milliseconds on one monotonic base

double monotonicMs();
// Wall-clock time in UTC: milliseconds since 1970-01-01 00:00:00 UTC.
double utcNowMs();

struct VirtualClock {
  double ms = 0;
  ClockFn fn() { return [this] { return ms; }; }
};

}  // namespace zk
