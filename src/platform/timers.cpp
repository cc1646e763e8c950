// Timer queue of the game thread.
#include "platform/timers.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace zk {

Timers::Timers(ClockFn now) : now_(std::move(now)) {}

Timers::Id Timers::add(Fn fn, double ms, bool repeat) {
  if (!(ms >= 0)) ms = 0;  // negative or NaN delays fire at the next run, as in browsers
  Id id = next_++;
  double interval = repeat ? std::max(ms, 1.0) : 0;
  queue_.push_back({id, now_() + ms, interval, std::move(fn)});
  return id;
}

Timers::Id Timers::setTimeout(Fn fn, double ms) { return add(std::move(fn), ms, false); }
Timers::Id Timers::setInterval(Fn fn, double ms) { return add(std::move(fn), ms, true); }

void Timers::clear(Id id) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [id](const Entry& e) { return e.id == id; });
  if (it != queue_.end()) queue_.erase(it);
}

void Timers::run() {
  const double now = now_();
  const Id limit = next_;  // timers created during this run wait for the next one
  for (;;) {
    auto best = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->id >= limit || it->due > now) continue;
      if (best == queue_.end() || it->due < best->due || (it->due == best->due && it->id < best->id)) best = it;
    }
    if (best == queue_.end()) return;

    Fn fn;
    if (best->interval > 0) {
      fn = best->fn;  // copy: the callback may clear its own interval
      best->due += best->interval;
      if (best->due <= now) best->due = now + best->interval;
    } else {
      fn = std::move(best->fn);
      queue_.erase(best);
    }
    try {
      fn();
    } catch (const std::exception& e) {
      if (!onError) throw;
      onError(e);
    }
  }
}

double Timers::nextDue() const {
  double due = std::numeric_limits<double>::infinity();
  for (const Entry& e : queue_) due = std::min(due, e.due);
  return due;
}

}  // namespace zk
