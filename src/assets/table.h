// The generated embedded asset table: paths and Brotli streams inside one linked-in blob.
#pragma once
#include <cstddef>

extern "C" const unsigned char zk_assets_blob[];

namespace zk::assets {

struct Entry {
  const char* path;  // table form, leading "/"
  size_t offset;     // into zk_assets_blob
  size_t size;       // bytes of the Brotli stream
  size_t raw;        // bytes it decodes to
};

extern const Entry TABLE[];
extern const size_t TABLE_SIZE;

}  // namespace zk::assets
