// Headless scripts, one event per line: "<ms> <event> <args...>"; blank lines and "#" comments skipped.
// And the command-line numbers of the headless tool.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zk {
class App;
}

namespace zk::headless {

struct ScriptEvent {
  double ms;
  std::string name;
  std::vector<std::string> args;
  int line;
  std::string rest;  // the line after the event name and one space, as written
};

inline constexpr size_t MAX_SCRIPT = 4 << 20;  // bytes; the longest scripted play-through is a few kilobytes

// Events in time order (events of the same time keep their order). Throws std::runtime_error naming
// `name` and the line on a line it cannot read.
std::vector<ScriptEvent> parseScript(std::string_view text, const std::string& name);

// The same from a file, read up to MAX_SCRIPT bytes: a larger file is an error.
std::vector<ScriptEvent> readScript(const std::string& path);

// Throws, naming the line, unless the event has at least n arguments.
void needArgs(const ScriptEvent& e, size_t n);

// Plays a script's input event (keys, pointer, text, wheel, blur, hook) into the app; false for any
// other event, which only the headless host knows. Throws on missing or bad arguments, naming the line.
bool playInput(App& app, const ScriptEvent& e);

// Command-line numbers: the whole text must be a finite number within [lo, hi], else a clear error
// naming what was asked for.
double number(const std::string& text, const char* what, double lo, double hi);
long long integer(const std::string& text, const char* what, long long lo, long long hi);

}  // namespace zk::headless
