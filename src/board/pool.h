// A bounded pool of database connections: each request thread leases one for the length of a call.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zk::board {

template <class Conn>
class Pool {
 public:
  using Open = std::function<std::unique_ptr<Conn>()>;

  Pool(std::size_t max, Open open) : max_(max < 1 ? 1 : max), open_(std::move(open)) {}

  class Lease {
   public:
    Lease(Pool& p, std::unique_ptr<Conn> c) : pool_(p), conn_(std::move(c)) {}
    Lease(const Lease&) = delete;
    ~Lease() { pool_.give(std::move(conn_), broken_); }
    Conn* operator->() const { return conn_.get(); }
    Conn& operator*() const { return *conn_; }
    // A connection left in an unknown state is closed instead of going back to the pool.
    void discard() { broken_ = true; }

   private:
    Pool& pool_;
    std::unique_ptr<Conn> conn_;
    bool broken_ = false;
  };

  // Waits while every connection is leased; opens a new one when there is room (may throw).
  Lease take() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !idle_.empty() || open_count_ < max_; });
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
    ++open_count_;
    lock.unlock();
    try {
      return Lease(*this, open_());
    } catch (...) {
      lock.lock();
      --open_count_;
      cv_.notify_one();
      throw;
    }
  }

 private:
  void give(std::unique_ptr<Conn> c, bool broken) {
    std::lock_guard lock(m_);
    if (broken || !c)
      --open_count_;
    else
      idle_.push_back(std::move(c));
    cv_.notify_one();
  }

  std::size_t max_;
  Open open_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> idle_;
  std::size_t open_count_ = 0;
};

}  // namespace zk::board
