// Wall-clock one-shot and repeating timers, run on the game thread between frames (also while paused).
#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace zk {

class Timers {
 public:
  using Id = uint64_t;
  using Fn = std::function<void()>;

  explicit Timers(ClockFn now);

  Id setTimeout(Fn fn, double ms);
  Id setInterval(Fn fn, double ms);
  void clear(Id id);  // unknown or finished ids are ignored

  // Runs every timer due by now, earliest first, ties in creation order. A timer created by a callback
  // never runs in the same call unless it is already due. An interval that fell behind runs once and
  // is rescheduled from now, so a stall never causes a burst.
  void run();

  size_t pending() const { return queue_.size(); }
  double nextDue() const;  // the earliest due time; infinity when none is set
  double now() const { return now_(); }

  // Where an exception thrown by a callback goes (the game's global error hook); rethrown if unset.
  // It gets the exception itself, so the hook can name its type as the frame loop does.
  std::function<void(const std::exception&)> onError;

 private:
  struct Entry {
    Id id;
    double due;
    double interval;  // 0 for one-shot
    Fn fn;
  };
  Id add(Fn fn, double ms, bool repeat);

  ClockFn now_;
  std::vector<Entry> queue_;  // small: a handful of live timers at any time
  Id next_ = 1;
};

}  // namespace zk
