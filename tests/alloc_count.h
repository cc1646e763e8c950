// Counting C++ allocations in tests: set countAllocs on a thread and read allocsCounted afterwards.
#pragma once
#include <atomic>

namespace zk::test {

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
inline constexpr bool ALLOC_COUNTING = true;  // sanitizers bring their own operator new
#else
inline constexpr bool ALLOC_COUNTING = false;
#endif

extern thread_local bool countAllocs;   // count this thread's allocations while true
extern std::atomic<long> allocsCounted; // allocations counted on every thread

}  // namespace zk::test
