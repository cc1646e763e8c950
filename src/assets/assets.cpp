// Asset lookup and Brotli decoding.
#include "assets/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "assets/table.h"

namespace zk::assets {

namespace {

const Entry* find(std::string_view path) {
  // The table is sorted by path (the packer writes it from a sorted map).
  auto end = TABLE + TABLE_SIZE;
  auto it = std::lower_bound(TABLE, end, path, [](const Entry& e, std::string_view p) { return e.path < p; });
  return (it != end && it->path == path) ? it : nullptr;
}

}  // namespace

Result get(std::string_view requested) {
  std::string path(requested);
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  Result r;
  const Entry* e = find(path);
  if (!e) {
    r.error = "asset not found: " + path;
    return r;
  }

  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) {
    r.status = Status::decodeError;
    r.error = "out of memory decoding " + path;
    return r;
  }
  const uint8_t* in = zk_assets_blob + e->offset;
  size_t availIn = e->size;
  BrotliDecoderResult res = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (res == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t outSize = 0;
    res = BrotliDecoderDecompressStream(st, &availIn, &in, &outSize, nullptr, nullptr);
    // Take whatever the decoder holds without an extra copy through a scratch buffer.
    size_t n = 0;
    while (const uint8_t* chunk = BrotliDecoderTakeOutput(st, &n)) {
      if (n == 0) break;
      r.data.insert(r.data.end(), chunk, chunk + n);
    }
  }
  BrotliDecoderDestroyInstance(st);
  if (res != BROTLI_DECODER_RESULT_SUCCESS || availIn != 0) {
    r.data.clear();
    r.status = Status::decodeError;
    r.error = "corrupt asset stream: " + path;
    return r;
  }
  r.status = Status::ok;
  return r;
}

std::vector<std::string> paths() {
  std::vector<std::string> v;
  for (size_t i = 0; i < TABLE_SIZE; ++i) v.emplace_back(TABLE[i].path);
  return v;
}

}  // namespace zk::assets
