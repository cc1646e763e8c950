// The window's profiling sink.
#include "main/profile_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zk {

// Writes frame timings as tab-separated rows to a file named by the environment. The constructor
// writes the heading, frame adds buffered rows, and the destructor closes the file.
std::unique_ptr<ProfileSink> ProfileSink::fromEnv(const char* var) {
  const char* path = std::getenv(var);
  if (!path || !*path) return nullptr;
  std::FILE* f = std::fopen(path, "w");
  if (!f) {
    std::fprintf(stderr, "[zenthrak] profile sink %s: %s\n", path, std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<ProfileSink>(f);
}

ProfileSink::ProfileSink(std::FILE* out) : out_(out) {
  // Has to precede any other operation on the stream, hence before the heading.
  std::setvbuf(out_, nullptr, _IOFBF, 1 << 16);  // a frame's line must not cost a system call
  std::fputs("advance\trender\tplanet\tflush\tcompose\tpresent\tcpu\tat\n", out_);
}

ProfileSink::~ProfileSink() { std::fclose(out_); }

void ProfileSink::frame(const FrameProfile& p, double compose, double present, double cpu, double at) {
  // With a flush of 5 ms, compose 2 and present 1.5, 1.5 ms remain. Clamped so timer differences
  // never give a negative time.
  double flush = std::max(0.0, p.flush - compose - present);
  std::fprintf(out_, "%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\n", p.advance, p.render, p.planet, flush, compose,
               present, cpu, at);
}

void ProfileSink::note(const std::string& text) {
  std::fprintf(out_, "# %s\n", text.c_str());
  // Also pushes out the frame rows buffered so far.
  std::fflush(out_);
}

}  // namespace zk
