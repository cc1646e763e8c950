// Timer queue: order, repetition, cancellation, creation during a run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/timers.h"

namespace zk {
namespace {

// Timers on a clock that moves only through at(). The clock must stay declared above the timers,
// since members are built in that order and the timers take their time function from it.
struct TimersTest : testing::Test {
  VirtualClock clock;
  Timers timers{clock.fn()};
  std::string log;
  void at(double ms) {
    clock.ms = ms;
    timers.run();
  }
};

TEST_F(TimersTest, OneShotsRunOnceInDueOrderTiesByCreation) {
  // Created in the order c, a, b, so the log reads abc only if the due time sorts first and
  // creation order settles the tie at 45.
  timers.setTimeout([&] { log += "c"; }, 70);
  timers.setTimeout([&] { log += "a"; }, 45);
  timers.setTimeout([&] { log += "b"; }, 45);
  at(44);
  EXPECT_EQ(log, "");
  at(100);
  EXPECT_EQ(log, "abc");
  at(500);
  EXPECT_EQ(log, "abc");
  EXPECT_EQ(timers.pending(), 0u);
}

TEST_F(TimersTest, IntervalRepeatsWithoutBurstAfterStall) {
  int n = 0;
  timers.setInterval([&] { ++n; }, 25);
  for (double t = 0; t <= 100; t += 5) at(t);
  EXPECT_EQ(n, 4);  // 25, 50, 75, 100
  at(1000);         // a long stall runs it once, not 36 times
  EXPECT_EQ(n, 5);
  at(1025);
  EXPECT_EQ(n, 6);
}

TEST_F(TimersTest, ClearStopsTimersIncludingAnIntervalFromItsOwnCallback) {
  Timers::Id self = 0;
  int n = 0;
  // The callback captures self by reference because the id is known only once setInterval has
  // returned.
  self = timers.setInterval([&] { if (++n == 2) timers.clear(self); }, 10);
  auto gone = timers.setTimeout([&] { log += "x"; }, 5);
  timers.clear(gone);
  timers.clear(9999);  // unknown ids are ignored
  for (double t = 0; t <= 100; t += 10) at(t);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(log, "");
}

TEST_F(TimersTest, TimerMadeByACallbackWaitsForTheNextRun) {
  timers.setTimeout([&] {
    log += "1";
    timers.setTimeout([&] { log += "2"; }, 0);
  }, 10);
  at(10);
  EXPECT_EQ(log, "1");
  // The clock stays at 10. The inner timer was already due then, yet had to wait for this second
  // run; otherwise a callback that re-arms itself with no delay could keep one run going forever.
  at(10);
  EXPECT_EQ(log, "12");
}

TEST_F(TimersTest, CallbackErrorGoesToTheHookAndLaterTimersStillRun) {
  std::string err;
  timers.onError = [&](const std::exception& e) { err = e.what(); };
  timers.setTimeout([] { throw std::runtime_error("boom"); }, 1);
  timers.setTimeout([&] { log += "after"; }, 2);
  at(5);
  EXPECT_EQ(err, "boom");
  EXPECT_EQ(log, "after");
}

// The window sleeps until the next timer while it is hidden, so that time must be right.
TEST_F(TimersTest, NextDueIsTheEarliestLiveTimer) {
  EXPECT_TRUE(std::isinf(timers.nextDue()));
  auto late = timers.setTimeout([] {}, 300);
  auto soon = timers.setTimeout([] {}, 40);
  timers.setInterval([] {}, 100);
  EXPECT_EQ(timers.nextDue(), 40);
  timers.clear(soon);
  EXPECT_EQ(timers.nextDue(), 100);
  // Running the interval at 100 moves its next due time to 200, still ahead of the timer at 300.
  at(100);
  timers.clear(late);
  EXPECT_EQ(timers.nextDue(), 200);
}

}  // namespace
}  // namespace zk
