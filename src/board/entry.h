// Score entries of the board service and the checks a submission must pass before it is stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::board {

constexpr int TOP = 20;                         // entries in the Hall of Fame
constexpr std::size_t MAX_BODY = 1024;          // bytes of a submission body
constexpr std::size_t MAX_NAME = 12;            // characters of a name
constexpr int64_t MAX_SCORE = 2'000'000'000;
constexpr int64_t MAX_ROUND = 100'000;
constexpr const char* PLATFORMS[] = {"mac", "windows", "linux", "web"};

struct Entry {
  std::string name;
  int64_t score = 0;
  int64_t round = 0;  // as shown to the player, from 1
  std::string platform;
  bool operator==(const Entry&) const = default;
};

struct Ranked {
  int64_t rank = 0;  // place in the ranking, from 1; equal scores in order of arrival
  Entry entry;
  bool operator==(const Ranked&) const = default;
};

// A body either yields an entry or the reason it was refused, in upper-case words a player can read.
struct Parsed {
  std::optional<Entry> entry;
  std::string error;
};

Parsed parseSubmission(std::string_view body);

// 1-12 characters of A-Z, 0-9, space, ".", "_", "-", no space at either end.
bool nameAllowed(std::string_view name);

}  // namespace zk::board
