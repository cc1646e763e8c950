/*
 * Runs one job at a time on a helper thread, with busy_, quit_ and error_ shared under m_. start()
 * hands over the job and sets busy_; loop() runs it, keeps what it threw and clears busy_, which
 * releases wait().
 */
#include "platform/worker.h"

#include <stdexcept>
#include <utility>

namespace zk {

Worker::Worker() : thread_([this] { loop(); }) {}

Worker::~Worker() {
  {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return !busy_; });
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void Worker::start(std::function<void()> job) {
  {
    std::lock_guard lock(m_);
    if (busy_) throw std::logic_error("Worker::start while a job runs");
    job_ = std::move(job);
    error_ = nullptr;
    busy_ = true;
  }
  cv_.notify_all();
}

void Worker::wait() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [this] { return !busy_; });
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

bool Worker::busy() {
  std::lock_guard lock(m_);
  return busy_;
}

void Worker::loop() {
  std::unique_lock lock(m_);
  for (;;) {
    cv_.wait(lock, [this] { return busy_ || quit_; });
    if (!busy_) return;  // quit with nothing in hand
    // Unlocked, so busy() can answer during the job; job_ stays untouched meanwhile, since start()
    // throws while busy_ is set.
    lock.unlock();
    std::exception_ptr error;
    try {
      job_();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    error_ = error;
    busy_ = false;
    cv_.notify_all();
  }
}

}  // namespace zk
