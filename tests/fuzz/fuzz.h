// Fuzz targets: one per reader of outside input, each calling the entry point the program uses.
// Built with ZK_LIBFUZZER a target is a libFuzzer program (./zk fuzz NAME); in the everyday suite it is
// registered instead, and corpus_test.cpp runs every file of tests/fuzz/corpus/NAME through it once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zk::fuzz {

using Target = void (*)(const uint8_t* data, size_t size);

struct Registrar {
  Registrar(const char* name, Target target);
};

inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken promise of the reader: abort, so the fuzzer keeps the input and the suite fails.
[[noreturn]] inline void broken(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
  std::abort();
}

}  // namespace zk::fuzz

#define ZK_FUZZ_CHECK(cond) ((cond) ? void(0) : ::zk::fuzz::broken(#cond, __FILE__, __LINE__))

#ifdef ZK_LIBFUZZER
#define ZK_FUZZ_TARGET(name)                                                     \
  static void zkFuzz_##name(const uint8_t* data, size_t size);                    \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {      \
    zkFuzz_##name(data, size);                                                    \
    return 0;                                                                     \
  }                                                                               \
  static void zkFuzz_##name(const uint8_t* data, size_t size)
#else
#define ZK_FUZZ_TARGET(name)                                                     \
  static void zkFuzz_##name(const uint8_t* data, size_t size);                    \
  static const ::zk::fuzz::Registrar zkFuzzRegistrar_##name(#name, zkFuzz_##name); \
  static void zkFuzz_##name(const uint8_t* data, size_t size)
#endif
