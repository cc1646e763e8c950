// The test binary's operator new, counting allocations of the threads that ask for it.
#include "alloc_count.h"

#include <cstdlib>
#include <new>

namespace zk::test {
thread_local bool countAllocs = false;
std::atomic<long> allocsCounted{0};
}  // namespace zk::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (zk::test::countAllocs) zk::test::allocsCounted++;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
