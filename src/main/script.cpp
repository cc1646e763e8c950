// Headless script reading.
#include "main/script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zk::headless {

std::vector<ScriptEvent> parseScript(std::string_view text, const std::string& name) {
  if (text.size() > MAX_SCRIPT) throw std::runtime_error(name + ": script larger than 4 MiB");
  std::vector<ScriptEvent> events;
  std::istringstream in{std::string(text)};
  std::string row;
  for (int line = 1; std::getline(in, row); ++line) {
    auto where = [&] { return name + ":" + std::to_string(line) + ": "; };
    std::istringstream s(row);
    ScriptEvent e{0, "", {}, line};
    if (!(s >> e.ms)) {
      std::string first;
      std::istringstream t(row);
      if (!(t >> first) || first[0] == '#') continue;  // blank or comment
      throw std::runtime_error(where() + "expected '<ms> <event> <args>'");
    }
    // Times order the events: a time that orders nothing would break the sort.
    if (!std::isfinite(e.ms)) throw std::runtime_error(where() + "time is not a finite number");
    if (!(s >> e.name)) throw std::runtime_error(where() + "missing event");
    for (std::string a; s >> a;) e.args.push_back(a);
    events.push_back(std::move(e));
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
  return events;
}

std::vector<ScriptEvent> readScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read script " + path);
  std::string text(MAX_SCRIPT + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  if (in.bad()) throw std::runtime_error("cannot read script " + path);
  text.resize(size_t(in.gcount()));
  return parseScript(text, path);
}

}  // namespace zk::headless
