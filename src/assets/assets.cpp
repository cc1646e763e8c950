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

Result decode(const uint8_t* in, size_t availIn, size_t raw, std::string_view path) {
  Result r;
  auto fail = [&](const char* what) {
    r.data = {};
    r.status = Status::decodeError;
    r.error = what + std::string(path);
    return std::move(r);
  };
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return fail("out of memory decoding ");
  r.data.resize(raw);
  uint8_t* out = r.data.data();
  size_t availOut = raw;
  // One call into a buffer of the known size; a stream that wants more room than that is corrupt,
  // so a damaged table can never make us allocate without bound.
  BrotliDecoderResult res = BrotliDecoderDecompressStream(st, &availIn, &in, &availOut, &out, nullptr);
  BrotliDecoderDestroyInstance(st);
  if (res != BROTLI_DECODER_RESULT_SUCCESS || availIn != 0 || availOut != 0) return fail("corrupt asset stream: ");
  r.status = Status::ok;
  return r;
}

Result get(std::string_view requested) {
  std::string path(requested);
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  const Entry* e = find(path);
  if (!e) {
    Result r;
    r.error = "asset not found: " + path;
    return r;
  }
  return decode(zk_assets_blob + e->offset, e->size, e->raw, path);
}

std::vector<std::string> paths() {
  std::vector<std::string> v;
  for (size_t i = 0; i < TABLE_SIZE; ++i) v.emplace_back(TABLE[i].path);
  return v;
}

}  // namespace zk::assets
