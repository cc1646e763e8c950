// The test binary's operator new, counting allocations of the threads that ask for it.
#include "alloc_count.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace zk::test {
thread_local bool countAllocs = false;
std::atomic<long> allocsCounted{0};
}  // namespace zk::test

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {
// ZK_ALLOC_TRACE=1 prints the stack of every counted allocation, to find what a failing count saw
// (addr2line -f -C -i -e BINARY ADDRESS turns the offsets into lines).
void trace() {
  static const bool on = std::getenv("ZK_ALLOC_TRACE") != nullptr;
  if (!on) return;
  zk::test::countAllocs = false;  // backtrace may allocate the first time
  void* frames[40];
  backtrace_symbols_fd(frames, backtrace(frames, 40), 2);
  (void)!::write(2, "--\n", 3);
  zk::test::countAllocs = true;
}
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (zk::test::countAllocs) zk::test::allocsCounted++, trace();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
