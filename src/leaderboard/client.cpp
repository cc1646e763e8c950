// Leaderboard client: wire format, failure messages and the checks on every answer.
#include "leaderboard/client.h"

#include <cmath>
#include <cstdio>
#include <limits>

#ifndef ZK_LEADERBOARD_ORIGIN
// Used only when the build does not define the macro itself; defaultBoardOrigin() drops trailing
// slashes in either case.
#define ZK_LEADERBOARD_ORIGIN "http://127.0.0.1:8787"
#endif

namespace zk {

using json = nlohmann::json;

namespace {

constexpr size_t MAX_NAME = 32;     // code points kept of a listed name (the service takes 12)
constexpr size_t MAX_MESSAGE = 120; // code points kept of a service's error text

// Cuts UTF-8 text (already valid: the JSON reader checks it) to n code points and blanks control characters.
std::string plainText(std::string_view s, size_t n) {
  // The lead byte gives each sequence's length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so 3;
  // other non-ASCII leads count as 4. Whole sequences are copied, so a cut never splits a
  // character.
  std::string out;
  size_t points = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    if (i + len > s.size()) break;
    // The test uses the count before this character, so exactly n are kept: with n = 32 the 33rd
    // stops the loop.
    if (points++ == n) break;
    // The length check above makes s[i + 1] readable. These controls become one space although
    // they take two bytes.
    bool c1 = len == 2 && c == 0xc2 && static_cast<unsigned char>(s[i + 1]) < 0xa0;  // U+0080..U+009F
    if (c < 0x20 || c == 0x7f || c1) out += ' ';
    else out.append(s, i, len);
    i += len;
  }
  return out;
}

// A whole number in [lo, hi], written as an integer or as a float without a fraction.
std::optional<long long> whole(const json& v, long long lo, long long hi) {
  long long n;
  // Unsigned comes first because is_number_integer() is also true for unsigned values. Comparing
  // with hi before the cast stops a number above the signed range from wrapping negative; this
  // needs hi >= 0.
  if (v.is_number_unsigned()) {
    auto u = v.get<unsigned long long>();
    if (u > static_cast<unsigned long long>(hi)) return std::nullopt;
    n = static_cast<long long>(u);
  } else if (v.is_number_integer()) {
    n = v.get<long long>();
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    // The range is tested before the cast, since converting a double that does not fit a long long
    // is undefined. 12.0 passes as 12; 12.5 gives none.
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi)) return std::nullopt;
    n = static_cast<long long>(d);
  } else {
    return std::nullopt;
  }
  if (n < lo || n > hi) return std::nullopt;
  return n;
}

constexpr long long MAX_SCORE = 1'000'000'000'000'000LL;  // beyond any real game; still prints in a cell
constexpr long long MAX_COUNT = 1'000'000'000LL;

// A missing key and an unusable value look the same to the caller: none.
std::optional<long long> wholeMember(const json& o, const char* key, long long lo, long long hi) {
  auto it = o.find(key);
  return it == o.end() ? std::nullopt : whole(*it, lo, hi);
}

}  // namespace

std::string defaultBoardOrigin() {
  std::string o = ZK_LEADERBOARD_ORIGIN;
  while (!o.empty() && o.back() == '/') o.pop_back();
  return o;
}

std::string platformFor(bool desktop, std::string_view userAgent) {
  if (!desktop) return "web";
  std::string ua(userAgent);
  // tolower needs a value in unsigned char range, hence the cast; a plain char may be negative.
  for (char& c : ua) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ua.find("windows") != std::string::npos) return "windows";
  if (ua.find("mac") != std::string::npos) return "mac";
  return "linux";
}

std::string platformTag() {
#if defined(_WIN32)
  return platformFor(true, "Windows");
#elif defined(__APPLE__)
  return platformFor(true, "Macintosh");
#else
  return platformFor(true, "X11; Linux");
#endif
}

Scores readScores(const json& scores) {
  Scores out;
  if (!scores.is_array()) return out;
  for (const json& e : scores) {
    // Counts entries kept, not entries seen, so a skipped one does not use up a place.
    if (int(out.size()) == TOP) break;
    if (!e.is_object()) continue;
    auto rank = wholeMember(e, "rank", 1, MAX_COUNT);
    auto round = wholeMember(e, "round", 0, MAX_COUNT);
    auto score = wholeMember(e, "score", 0, MAX_SCORE);
    if (!rank || !round || !score) continue;
    // Name and platform are optional: if missing or not text they stay empty and the entry is
    // still listed.
    ScoreEntry s{*rank, "", *round, "", *score};
    if (auto n = e.find("name"); n != e.end() && n->is_string()) s.name = plainText(n->get_ref<const std::string&>(), MAX_NAME);
    if (auto p = e.find("platform"); p != e.end() && p->is_string()) s.platform = plainText(p->get_ref<const std::string&>(), 16);
    out.push_back(std::move(s));
  }
  return out;
}

json readBody(std::string_view body) {
  // With exceptions switched off, malformed text parses to a discarded value, which is not an
  // object and so becomes {}.
  json j = json::parse(body, nullptr, false);
  return j.is_object() ? j : json::object();
}

std::string submissionBody(std::string_view name, long long score, long long round, std::string_view platform) {
  // ordered_json keeps the members in the order written.
  nlohmann::ordered_json j;
  j["name"] = name;
  j["score"] = score;
  j["round"] = round;
  j["platform"] = platform;
  // dump() throws on text that is not valid UTF-8, so the name and platform must be valid.
  return j.dump();
}

LeaderboardClient::LeaderboardClient(std::string origin, std::string platform, HttpLimits limits, long submitMs)
    : api_(std::move(origin)), platform_(std::move(platform)), submitMs_(submitMs), http_(limits) {
  while (!api_.empty() && api_.back() == '/') api_.pop_back();
}

// Without a body this is a GET-style list request. The callback runs once an outcome exists,
// whether from the queue or from the transfer.
void LeaderboardClient::request(std::optional<std::string> body, std::function<void(const Outcome&)> done) {
  if (api_.empty()) {
    // Outcomes always arrive later, never inside the call that asked.
    queued_.push_back([done] { done({.ok = false, .error = "no leaderboard service", .data = json::object()}); });
    return;
  }
  HttpRequest req;
  req.url = api_ + "/api/scores";
  if (body) {
    req.method = "POST";
    req.body = std::move(*body);
    req.contentType = "application/json";
    req.timeoutMs = submitMs_;
  }
  // The callback captures only done, and answer() is static, so it uses no client state. On a
  // transport failure data stays null; fetched() and submitted() read it only when ok is set.
  http_.request(req, [done](const HttpResponse& r) {
    Outcome o;
    if (!r.transportOk) {
      // The panel shows our short text; the transport's own goes to the console.
      std::fprintf(stderr, "[zenthrak] leaderboard: %s\n", r.detail.c_str());
      o.error = r.error;
      o.timedOut = r.failure == HttpResponse::Failure::timedOut;
      done(o);
      return;
    }
    done(answer(r.status, r.body));
  });
}

void LeaderboardClient::poll() {
  http_.poll();
  // The queue is emptied before its callbacks run, because one may make a new request that appends
  // to queued_. Such an entry waits for the next poll().
  auto due = std::move(queued_);
  queued_.clear();
  for (auto& f : due) f();
}

void LeaderboardClient::settle(double ms) {
  // The first poll delivers what is already due; the last one also picks up failures queued by
  // callbacks in between.
  poll();
  http_.settle(ms);
  poll();
}

LeaderboardClient::Outcome LeaderboardClient::answer(int status, std::string_view body) {
  Outcome o;
  // The body is read for failures too, since the service's error text comes in it.
  o.data = readBody(body);
  if (status >= 200 && status <= 299) {
    o.ok = true;
  } else {
    auto e = o.data.find("error");
    std::string text = e != o.data.end() && e->is_string() ? plainText(e->get_ref<const std::string&>(), MAX_MESSAGE) : "";
    // plainText() has turned control characters into spaces, so testing for spaces finds a blank
    // message. A 503 without usable text reads "HTTP 503".
    o.error = text.find_first_not_of(' ') != std::string::npos ? text : "HTTP " + std::to_string(status);
  }
  return o;
}

FetchResult LeaderboardClient::fetched(const Outcome& o) {
  // Scores start as none; an empty list from the service gives an empty Scores instead, so the two
  // stay distinct.
  FetchResult r{o.ok, o.error, std::nullopt};
  if (o.ok)
    if (auto s = o.data.find("scores"); s != o.data.end() && s->is_array()) r.scores = readScores(*s);
  return r;
}

SubmitResult LeaderboardClient::submitted(const Outcome& o) {
  SubmitResult r{o.ok, o.timedOut, o.error, std::nullopt, std::nullopt};
  if (o.ok) {
    // A missing or out-of-range rank leaves rank empty but does not turn an accepted submission
    // into a failure.
    r.rank = wholeMember(o.data, "rank", 1, MAX_COUNT);
    if (auto s = o.data.find("scores"); s != o.data.end() && s->is_array()) r.scores = readScores(*s);
  }
  return r;
}

FetchResult LeaderboardClient::readFetchAnswer(int status, std::string_view body) { return fetched(answer(status, body)); }

SubmitResult LeaderboardClient::readSubmitAnswer(int status, std::string_view body) {
  return submitted(answer(status, body));
}

void LeaderboardClient::fetchScores(std::function<void(const FetchResult&)> done) {
  request(std::nullopt, [done = std::move(done)](const Outcome& o) { done(fetched(o)); });
}

void LeaderboardClient::submitScore(std::string_view name, long long score, long long round,
                                    std::function<void(const SubmitResult&)> done) {
  // The body is built before request() returns, so the name's text need not outlive this call.
  request(submissionBody(name, score, round, platform_), [done = std::move(done)](const Outcome& o) { done(submitted(o)); });
}

}  // namespace zk
