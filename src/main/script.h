// Headless scripts: one event per line, "<ms> <event> <args...>", blank lines and "#" comments skipped.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zk::headless {

struct ScriptEvent {
  double ms;
  std::string name;
  std::vector<std::string> args;
  int line;
};

inline constexpr size_t MAX_SCRIPT = 4 << 20;  // bytes; a long scripted play-through is tens of KB

// Events in time order (lines of the same time keep their order). Throws std::runtime_error naming
// `name` and the line on a line it cannot read, a time that is not a finite number or an oversized text.
std::vector<ScriptEvent> parseScript(std::string_view text, const std::string& name);

// The same from a file.
std::vector<ScriptEvent> readScript(const std::string& path);

}  // namespace zk::headless
