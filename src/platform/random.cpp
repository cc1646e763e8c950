// Uniform source, seeded from the system or, for repeatable runs, by the caller.
#include "platform/random.h"

namespace zk {

Random::Random() : engine_(std::random_device{}()) {}
Random::Random(uint64_t seed) : engine_(seed) {}

double Random::next() {
  if (source_) return source_();
  // 53 random bits scaled into [0, 1): never 1.
  return double(engine_() >> 11) * 0x1.0p-53;
}

}  // namespace zk
