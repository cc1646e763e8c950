// The asset table's reader: any path is found exactly or not at all, and any stream decodes to exactly
// its recorded size or is refused, never read or written past its ends.
// Input: one byte of mode, then either a path or three bytes of decoded size and a Brotli stream.
#include <algorithm>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "fuzz/fuzz.h"

ZK_FUZZ_TARGET(assets) {
  if (size < 1) return;
  const uint8_t mode = data[0];
  data++, size--;
  if (mode % 2 == 0) {
    const std::string path(zk::fuzz::text(data, size));
    zk::assets::Result r = zk::assets::get(path);
    static const std::vector<std::string> all = zk::assets::paths();
    const std::string full = path.empty() || path[0] != '/' ? "/" + path : path;
    const bool listed = std::binary_search(all.begin(), all.end(), full);
    ZK_FUZZ_CHECK(bool(r) == listed);
    if (!r) ZK_FUZZ_CHECK(r.status == zk::assets::Status::notFound && r.data.empty() && !r.error.empty());
    return;
  }
  if (size < 3) return;
  const size_t raw = size_t(data[0]) | size_t(data[1]) << 8 | size_t(data[2]) << 16;
  data += 3, size -= 3;
  // The stream in a buffer of its own size, so a read past its end is caught.
  std::vector<uint8_t> stream(data, data + size);
  zk::assets::Result r = zk::assets::decode(stream.data(), stream.size(), raw, "/fuzz.bin");
  if (r) {
    ZK_FUZZ_CHECK(r.data.size() == raw && r.error.empty());
  } else {
    ZK_FUZZ_CHECK(r.status == zk::assets::Status::decodeError && r.data.empty());
    ZK_FUZZ_CHECK(r.error.find("/fuzz.bin") != std::string::npos);
  }
}
