// Frame pacing: how long the loop waits after a present, so frames come at the display's rate whether
// the driver's swap waits for the display or returns at once.
#pragma once

namespace zk {

// Milliseconds between refreshes for a display mode's rate in Hz; 60 Hz when unknown or absurd.
double refreshInterval(int hz);

class FramePacer {
 public:
  explicit FramePacer(double intervalMs) : interval_(intervalMs) {}

  // After a frame that started at frameStart and whose present ran from presentStart to now (ms, one
  // monotonic clock): the ms to wait before the next frame starts. A present that waited for the display
  // needs no wait; one that returned early waits for the next deadline, one interval after the last.
  double afterPresent(double frameStart, double presentStart, double now);

  // Forget the deadline, after the loop stood still (hidden window, changed display).
  void reset() { due_ = -1; }
  void setInterval(double intervalMs) { interval_ = intervalMs, due_ = -1; }
  double interval() const { return interval_; }

 private:
  double interval_;
  double due_ = -1;  // when the frame just presented was due to start; < 0: unknown
};

// Sleeps for ms milliseconds at sub-millisecond precision; nothing for ms <= 0.
void sleepMs(double ms);

}  // namespace zk
