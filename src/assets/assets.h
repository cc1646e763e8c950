// The embedded asset store: every data file of the game, decompressed on request.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zk::assets {

enum class Status { ok, notFound, decodeError };

struct Result {
  Status status = Status::notFound;
  std::vector<uint8_t> data;  // a fresh buffer per call
  std::string error;          // what went wrong, with the path

  explicit operator bool() const { return status == Status::ok; }
  std::string_view text() const { return {reinterpret_cast<const char*>(data.data()), data.size()}; }
};

// A relative path gets a leading "/"; the match is exact and case-sensitive; folders are not entries.
Result get(std::string_view path);

std::vector<std::string> paths();  // every table path, sorted

// Decodes one Brotli stream that must come to exactly `raw` bytes: a stream that is corrupt, cut short,
// followed by stray bytes or decoding to any other size is a decodeError naming `path`.
Result decode(const uint8_t* stream, size_t size, size_t raw, std::string_view path);

}  // namespace zk::assets
