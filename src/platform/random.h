// The uniform random source in [0, 1) behind sparks, capsule rolls, launch spread and shake.
#pragma once
#include <cstdint>
#include <functional>
#include <random>

namespace zk {

class Random {
 public:
  Random();  // seeded from the operating system
  explicit Random(uint64_t seed);  // the same sequence every time, for repeatable runs
  double next();  // uniform in [0, 1)

  // Tests replace the source with their own sequence; pass nullptr to go back to the engine.
  void setSource(std::function<double()> source) { source_ = std::move(source); }

 private:
  std::mt19937_64 engine_;
  std::function<double()> source_;
};

}  // namespace zk
