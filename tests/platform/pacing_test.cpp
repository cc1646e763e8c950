// Frame pacing on a fake clock: a swap that returns at once, one that waits for the display, stalls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/pacing.h"

namespace zk {
namespace {

constexpr double HZ60 = 1000.0 / 60;

// Runs frames on a fake clock: each does work ms of drawing, then a present that returns after
// present(t) ms, then the pacer's wait. Returns the start time of every frame.
template <class Present>
std::vector<double> run(FramePacer& pacer, int frames, double work, Present present, double t = 0) {
  std::vector<double> starts;
  for (int i = 0; i < frames; ++i) {
    starts.push_back(t);
    double start = t;
    t += work;
    double presentStart = t;
    t += present(t);
    t += pacer.afterPresent(start, presentStart, t);
  }
  return starts;
}

// A present held until the next refresh of a display at interval ms, as a working swap interval does.
auto vsync(double interval) {
  return [interval](double t) {
    double next = (std::floor(t / interval) + 1) * interval;
    return next - t;
  };
}

TEST(FramePacing, PresentThatReturnsAtOnceGivesFramesAtTheRefreshInterval) {
  for (double interval : {HZ60, 1000.0 / 144, 1000.0 / 30}) {
    FramePacer pacer(interval);
    auto starts = run(pacer, 600, 2.5, [](double) { return 0.0; });
    for (size_t i = 1; i < starts.size(); ++i)
      ASSERT_NEAR(starts[i] - starts[i - 1], interval, 1e-9) << "frame " << i << " at " << interval;
  }
}

TEST(FramePacing, PresentThatBlocksAddsNoSleep) {
  for (double work : {0.5, 6.0, 12.0, 15.0}) {
    FramePacer pacer(HZ60);
    auto present = vsync(HZ60);
    double t = 0;
    for (int i = 0; i < 300; ++i) {
      double start = t;
      t += work;
      double presentStart = t;
      t += present(t);
      ASSERT_LT(pacer.afterPresent(start, presentStart, t), 1e-6) << "frame " << i << " with " << work << " ms of work";
    }
  }
}

TEST(FramePacing, SlowFramesRunBackToBackAndAStallBringsNoBurst) {
  FramePacer pacer(HZ60);
  // Frames slower than the display: never a wait.
  auto slow = run(pacer, 30, 25, [](double) { return 0.5; });
  for (size_t i = 1; i < slow.size(); ++i) EXPECT_NEAR(slow[i] - slow[i - 1], 25.5, 1e-9);
  // After a 200 ms stall the next frames keep the interval instead of catching up.
  double t = slow.back() + 200;
  auto after = run(pacer, 10, 1, [](double) { return 0.0; }, t);
  for (size_t i = 1; i < after.size(); ++i) EXPECT_NEAR(after[i] - after[i - 1], HZ60, 1e-9);
}

TEST(FramePacing, IntervalFromTheDisplayRate) {
  struct Case {
    int hz;
    double ms;
  };
  for (Case c : {Case{60, HZ60}, {144, 1000.0 / 144}, {0, HZ60}, {-1, HZ60}, {100000, HZ60}})
    EXPECT_NEAR(refreshInterval(c.hz), c.ms, 1e-9) << c.hz << " Hz";
}

}  // namespace
}  // namespace zk
