// Submission checks: the body must be exactly the client's four members with clean values.
#include "board/entry.h"

#include <nlohmann/json.hpp>

namespace zk::board {

bool nameAllowed(std::string_view name) {
  if (name.empty() || name.size() > MAX_NAME || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// A whole JSON number in [lo, hi]; floats (even 5.0) and out-of-range values are refused.
std::optional<int64_t> wholeIn(const nlohmann::json& v, int64_t lo, int64_t hi) {
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u < uint64_t(lo) || u > uint64_t(hi)) return std::nullopt;
    return int64_t(u);
  }
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if (i < lo || i > hi) return std::nullopt;
    return i;
  }
  return std::nullopt;
}

}  // namespace

Parsed parseSubmission(std::string_view body) {
  // Count the top-level keys while parsing: a repeated key would otherwise silently keep its last value.
  int keys = 0;
  auto count = [&keys](int depth, nlohmann::json::parse_event_t ev, nlohmann::json&) {
    if (depth == 1 && ev == nlohmann::json::parse_event_t::key) ++keys;
    return true;
  };
  auto j = nlohmann::json::parse(body.begin(), body.end(), count, false);
  if (j.is_discarded()) return {std::nullopt, "BODY MUST BE JSON"};
  if (!j.is_object()) return {std::nullopt, "BODY MUST BE AN OBJECT"};
  if (keys != 4 || !j.contains("name") || !j.contains("score") || !j.contains("round") ||
      !j.contains("platform"))
    return {std::nullopt, "EXPECTED NAME, SCORE, ROUND AND PLATFORM"};

  Entry e;
  const auto& name = j["name"];
  if (!name.is_string() || !nameAllowed(name.get_ref<const std::string&>()))
    return {std::nullopt, "NAME NOT ALLOWED"};
  e.name = name.get<std::string>();

  auto score = wholeIn(j["score"], 1, MAX_SCORE);
  if (!score) return {std::nullopt, "SCORE NOT ALLOWED"};
  e.score = *score;

  auto round = wholeIn(j["round"], 1, MAX_ROUND);
  if (!round) return {std::nullopt, "ROUND NOT ALLOWED"};
  e.round = *round;

  const auto& platform = j["platform"];
  bool known = false;
  if (platform.is_string())
    for (const char* p : PLATFORMS) known = known || platform.get_ref<const std::string&>() == p;
  if (!known) return {std::nullopt, "PLATFORM NOT ALLOWED"};
  e.platform = platform.get<std::string>();
  return {std::move(e), {}};
}

}  // namespace zk::board
