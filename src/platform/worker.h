// One helper thread for work that can run beside the caller's, one job at a time.
#pragma once
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace zk {

class Worker {
 public:
  Worker();
  ~Worker();  // waits for the job in hand, then ends the thread
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts job on the helper thread. The previous job must have been waited for.
  void start(std::function<void()> job);
  // Blocks until the job has run; rethrows what it threw.
  void wait();
  // True while a job runs; never blocks.
  bool busy();

 private:
  void loop();
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  std::exception_ptr error_;
  bool busy_ = false, quit_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace zk
