// Millisecond clocks: the real monotonic one, and a virtual one that tests and the headless host step by hand.
#pragma once
#include <functional>

namespace zk {

using ClockFn = std::function<double()>;  // milliseconds on one monotonic base

double monotonicMs();

struct VirtualClock {
  double ms = 0;
  ClockFn fn() { return [this] { return ms; }; }
};

}  // namespace zk
