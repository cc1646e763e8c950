// WAV output: 16-bit PCM stereo, for listening to offline renders.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "audiograph/graph.h"

namespace zk::ag {

// Writes a 44-byte header, then interleaved 16-bit samples; returns false if the file cannot be
// opened or the samples cannot be stored.
bool writeWav(const std::string& path, const float* s, size_t frames, int rate) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  uint32_t bytes = uint32_t(frames * 4);
  std::fwrite("RIFF", 1, 4, f);
  // Counts what follows this field: 36 header bytes (4 + 24 + 8) and the samples.
  u32(36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(uint32_t(rate));
  u32(uint32_t(rate) * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(bytes);
  std::vector<int16_t> pcm(frames * 2);
  // Clamping first keeps 1.5 at 32767 instead of overflowing 16 bits.
  for (size_t i = 0; i < frames * 2; i++)
    pcm[i] = int16_t(std::lrint(std::clamp(s[i], -1.0f, 1.0f) * 32767));
  bool ok = std::fwrite(pcm.data(), 2, pcm.size(), f) == pcm.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace zk::ag
