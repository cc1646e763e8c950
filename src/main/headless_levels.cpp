// zenthrak-headless levels FROM TO: every round from FROM to TO (inclusive) as one JSON object per line.
#include <charconv>
#include <climits>
#include <cstdio>
#include <string>

#include "levels/level.h"
#include "main/headless_commands.h"

namespace zk::headless {

namespace {

// A round index: decimal digits only, 0..INT_MAX - 1 (so that TO + 1 never overflows).
bool parseIndex(const std::string& s, int& out) {
  if (s.empty() || s.size() > 10) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v >= INT_MAX) return false;
  out = int(v);
  return true;
}

void appendString(std::string& out, const std::string& s) {
  out += '"';
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  out += '"';
}

std::string levelJson(int round, const Level& lv) {
  std::string out = "{\"round\": " + std::to_string(round) + ", \"name\": ";
  appendString(out, lv.name);
  out += ", \"pattern\": ";
  if (lv.procedural) {
    appendString(out, lv.pattern);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", unsigned(lv.seed));
    out += ", \"seed\": \"";
    out += hex;
    out += '"';
  } else {
    out += "null, \"seed\": null";
  }
  out += ", \"map\": [";
  for (size_t i = 0; i < lv.map.size(); ++i) {
    if (i) out += ", ";
    appendString(out, lv.map[i]);
  }
  out += "]}\n";
  return out;
}

int run(const Args& a) {
  int from = 0, to = 0;
  if (a.size() != 2) {
    std::fprintf(stderr, "zenthrak-headless levels: expected two round indices FROM TO\n");
    return 2;
  }
  if (!parseIndex(a[0], from) || !parseIndex(a[1], to)) {
    std::fprintf(stderr, "zenthrak-headless levels: round indices must be whole numbers from 0 to %d\n",
                 INT_MAX - 1);
    return 2;
  }
  if (from > to) {
    std::fprintf(stderr, "zenthrak-headless levels: FROM (%d) is greater than TO (%d)\n", from, to);
    return 2;
  }
  for (int n = from; n <= to; ++n) {
    // Straight from the generator: a long listing should not fill the game's cache.
    const std::string line = n < HANDCRAFTED ? levelJson(n, LEVELS[size_t(n)]) : levelJson(n, generateLevel(n));
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

ZK_HEADLESS_COMMAND(levels, "levels FROM TO       print rounds FROM..TO as JSON lines", run);

}  // namespace zk::headless
