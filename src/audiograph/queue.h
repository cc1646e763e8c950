// Fixed-capacity single-producer single-consumer lock-free ring, for handing work between two threads.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>

namespace zk::ag {

template <class T>
class SpscQueue {
 public:
  explicit SpscQueue(size_t capacityPow2) : mask_(capacityPow2 - 1), items_(new T[capacityPow2]) {}

  size_t capacity() const { return mask_ + 1; }

  // Producer: room for n more items right now.
  size_t space() const {
    size_t w = write_.load(std::memory_order_relaxed);
    size_t r = read_.load(std::memory_order_acquire);
    return capacity() - (w - r);
  }
  // Producer: stage an item without publishing it (caller checked space()); publish() makes staged items visible.
  void stage(const T& v) { items_[(write_.load(std::memory_order_relaxed) + staged_++) & mask_] = v; }
  void publish() {
    write_.store(write_.load(std::memory_order_relaxed) + staged_, std::memory_order_release);
    staged_ = 0;
  }
  bool push(const T& v) {
    if (space() == 0) return false;
    stage(v);
    publish();
    return true;
  }

  // Consumer.
  bool pop(T& out) {
    size_t r = read_.load(std::memory_order_relaxed);
    if (r == write_.load(std::memory_order_acquire)) return false;
    out = items_[r & mask_];
    read_.store(r + 1, std::memory_order_release);
    return true;
  }
  bool empty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }

 private:
  size_t mask_;
  std::unique_ptr<T[]> items_;
  size_t staged_ = 0;  // producer only
  alignas(64) std::atomic<size_t> write_{0};
  alignas(64) std::atomic<size_t> read_{0};
};

}  // namespace zk::ag
