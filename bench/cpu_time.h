// This thread's CPU time in milliseconds: benchmarks run on a shared machine, and wall time would count others.
#pragma once
#include <time.h>

namespace zk {

inline double cpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

}  // namespace zk
