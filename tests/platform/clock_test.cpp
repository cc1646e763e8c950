// Monotonic clock: milliseconds that never run backwards.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"

namespace zk {
namespace {

TEST(Clock, MonotonicMillisecondsNeverDecrease) {
  double a = monotonicMs();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  double b = monotonicMs();
  EXPECT_GE(b - a, 4.0);  // a lower bound only: sleeps may run long, never short
  for (int i = 0; i < 1000; ++i) {
    double c = monotonicMs();
    ASSERT_GE(c, b);
    b = c;
  }
}

}  // namespace
}  // namespace zk
