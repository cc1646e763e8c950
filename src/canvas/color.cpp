// CSS colour parsing and its per-thread cache.
#include "canvas/color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <unordered_map>

namespace zk {

namespace {

// Turns CSS colour text into channel values from 0 to 1. A lookup goes first to a per-thread map;
// on a miss the text is trimmed and sent to the hex parser or the rgb()/rgba() parser, and the
// outcome is stored. The parsers write their output only on success, so a failed parse leaves the
// caller's colour as it was.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// NaN is caught first because std::clamp would hand it back unchanged.
float clamp01(double v) { return float(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)); }

bool parseHex(std::string_view s, Color& out) {
  int d[8];
  // Keeps the loop inside d[8]; lengths such as 5 or 7 get past here and fail after the switch.
  if (s.size() > 8) return false;
  for (size_t i = 0; i < s.size(); i++)
    if ((d[i] = hexDigit(s[i])) < 0) return false;
  switch (s.size()) {
    case 3:
    case 4:  // one digit per channel: ×17
      // "8" gives 8 * 17 = 136, the same as "88".
      out = {d[0] * 17 / 255.0f, d[1] * 17 / 255.0f, d[2] * 17 / 255.0f, s.size() == 4 ? d[3] * 17 / 255.0f : 1};
      return true;
    case 6:
    case 8:
      out = {(d[0] * 16 + d[1]) / 255.0f, (d[2] * 16 + d[3]) / 255.0f, (d[4] * 16 + d[5]) / 255.0f,
             s.size() == 8 ? (d[6] * 16 + d[7]) / 255.0f : 1};
      return true;
  }
  return false;
}

void skipSpace(std::string_view& s) {
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == '\n')) s.remove_prefix(1);
}

// One number, optionally followed by '%'. `pct` says whether the percent sign was there.
bool number(std::string_view& s, double& v, bool& pct) {
  skipSpace(s);
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // std::from_chars does not accept a leading plus sign.
  if (b != e && *b == '+') b++;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || !std::isfinite(v)) return false;
  s.remove_prefix(p - s.data());
  pct = !s.empty() && s[0] == '%';
  if (pct) s.remove_prefix(1);
  return true;
}

bool parseFunction(std::string_view s, Color& out) {
  size_t open = s.find('(');
  if (open == std::string_view::npos || s.back() != ')') return false;
  std::string_view name = s.substr(0, open);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name != "rgb" && name != "rgba") return false;  // both names take three or four values
  std::string_view body = s.substr(open + 1, s.size() - open - 2);
  double v[4] = {0, 0, 0, 1};
  int n = 0;
  bool commas = false;
  while (true) {
    bool pct = false;
    // The count is tested before v[n] is used, so a fifth value fails without writing past the
    // array. A trailing comma fails here too, as no number follows it.
    if (n == 4 || !number(body, v[n], pct)) return false;
    // 50% becomes 127.5, which rgba() rounds to 128; for alpha it becomes 0.5.
    if (n < 3) v[n] = pct ? v[n] * 255 / 100 : v[n];
    else if (pct) v[n] /= 100;
    n++;
    skipSpace(body);
    if (body.empty()) break;
    char sep = body[0];
    if (sep == ',') {
      // The separator after the first value fixes the syntax: "rgb(1 2, 3)" fails at its comma.
      if (n == 1) commas = true;
      else if (!commas) return false;
      body.remove_prefix(1);
    } else if (sep == '/') {
      if (commas || n != 3) return false;
      body.remove_prefix(1);
    } else if (commas) {
      return false;  // "rgb(1, 2 3)" mixes the two syntaxes
    }
  }
  if (n < 3) return false;
  out = rgba(v[0], v[1], v[2], v[3]);
  return true;
}

// is_transparent, with std::equal_to<>, lets find() take a string_view without building a
// std::string.
struct SvHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

Color rgba(double r, double g, double b, double a) {
  // Channels round to whole bytes as browsers store them.
  auto ch = [](double v) { return float(std::round(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 255.0)) / 255.0); };
  return {ch(r), ch(g), ch(b), clamp01(a)};
}

bool parseColor(std::string_view s, Color& out) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return false;
  if (s[0] == '#') return parseHex(s.substr(1), out);
  if (s == "transparent") {
    out = {};
    return true;
  }
  return parseFunction(s, out);
}

bool cachedColor(std::string_view css, Color& out) {
  struct Entry {
    Color c;
    bool ok;
  };
  thread_local std::unordered_map<std::string, Entry, SvHash, std::equal_to<>> cache;
  auto it = cache.find(css);
  if (it == cache.end()) {
    if (cache.size() > 4096) cache.clear();  // texts built on the fly must not grow it forever
    Entry e{};
    // Failures are stored as well, so a repeated bad text is not parsed again.
    e.ok = parseColor(css, e.c);
    it = cache.emplace(std::string(css), e).first;
  }
  if (it->second.ok) out = it->second.c;
  return it->second.ok;
}

Color color(std::string_view css, Color fallback) {
  // fallback is a by-value copy, overwritten only when the text parses.
  cachedColor(css, fallback);
  return fallback;
}

}  // namespace zk
