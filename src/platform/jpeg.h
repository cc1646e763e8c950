// JPEG decoding for textures: 8-bit RGB, first row first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zk {

struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> px;  // width × height × 3, rows top to bottom, no padding
};

// Throws std::runtime_error with the decoder's reason on damaged data or on an image wider or taller
// than maxSide.
RgbImage decodeJpeg(const uint8_t* data, size_t size, int maxSide = 16384);

}  // namespace zk
