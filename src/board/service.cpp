// Routes of the board service and their answers, all JSON.
#include "board/service.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace zk::board {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;  // members in the order the client documents them

constexpr const char* RESOURCE = "/api/scores";
constexpr std::size_t MAX_LOGGED_PATH = 160;

Json scoresJson(const std::vector<Ranked>& list) {
  // Starting from an explicit array makes an empty list come out as [] and not null.
  Json a = Json::array();
  for (const auto& r : list)
    a.push_back({{"rank", r.rank},
                 {"name", r.entry.name},
                 {"round", r.entry.round},
                 {"platform", r.entry.platform},
                 {"score", r.entry.score}});
  return a;
}

Reply answer(int status, const Json& body) { return {status, body.dump(), {}}; }
// The library reads a braced list of string-keyed pairs as an object, so "NOT FOUND" becomes
// {"error":"NOT FOUND"}, with quotes in the text escaped by dump().
Reply error(int status, const std::string& text) { return answer(status, Json{{"error", text}}); }

bool isJsonType(const std::string& contentType) {
  // Parameters are ignored: "Application/JSON ; charset=utf-8" is cut to "Application/JSON ", then
  // trimmed and lowered to match. Without a semicolon, find gives npos and the whole value is
  // kept.
  std::string t = contentType.substr(0, contentType.find(';'));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (auto& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
  return t == "application/json";
}

// Spaces are replaced too, so a value cannot add a column to the log line: "/a b" becomes "/a?b".
// Each byte outside ASCII becomes its own "?", and an empty value becomes "-".
std::string printable(const std::string& s, std::size_t max) {
  std::string out;
  for (char c : s.substr(0, max)) out += (c >= 0x21 && c < 0x7f) ? c : '?';
  if (s.size() > max) out += "...";
  return out.empty() ? "-" : out;
}

}  // namespace

std::string logLine(const std::string& client, const std::string& method, const std::string& path,
                    int status, double ms) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int millis = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  // The reentrant form fills a local tm, as log lines may be built on several threads at once.
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  char line[512];
  std::snprintf(line, sizeof line, "%s.%03dZ %s %s %s %d %.1fms", stamp, millis, printable(client, 64).c_str(),
                printable(method, 16).c_str(), printable(path, MAX_LOGGED_PATH).c_str(), status, ms);
  return line;
}

Service::Service(Store& store, const Options& opts, Log log)
    : store_(store), opts_(opts), limiter_(opts.rateLimit), log_(std::move(log)) {}

// The rate limit and the log both get the address here, so they agree on who the client is.
std::string Service::client(const Request& req) const {
  return clientAddress(req.peer, req.forwardedFor, opts_.trustProxy);
}

// Each path calls done once, either before returning or later from a store callback. Those
// callbacks capture this but not req, so the service must outlive them while req need only last
// for the call.
void Service::serve(const Request& req, std::function<void(Reply)> done) {
  if (req.path != RESOURCE) return done(error(404, "NOT FOUND"));
  if (req.method == "GET" || req.method == "HEAD") {
    store_.top([this, done = std::move(done)](Outcome<std::vector<Ranked>> top) {
      if (!top.value) {
        // The database's own message goes to the log only; the client gets fixed words.
        log_("error: database: " + top.error);
        return done(error(503, "LEADERBOARD UNAVAILABLE"));
      }
      done({200, listBody(*top.value), {}});
    });
    return;
  }
  if (req.method == "POST") return submit(req, std::move(done));
  Reply r = error(405, "METHOD NOT ALLOWED");
  r.headers.emplace_back("Allow", "GET, HEAD, POST");
  done(std::move(r));
}

void Service::submit(const Request& req, std::function<void(Reply)> done) {
  // A browser may send a plain-text form across sites without asking; JSON it may not.
  if (!isJsonType(req.contentType)) return done(error(415, "BODY MUST BE JSON"));
  Parsed p = parseSubmission(req.body);
  if (!p.entry) return done(error(400, p.error));
  // Only a submission that would be stored takes a token: a mistyped one costs the player nothing.
  if (auto wait = limiter_.take(clientKey(client(req)), Clock::now())) {
    Reply r = error(429, "TOO MANY SUBMISSIONS, TRY AGAIN LATER");
    r.headers.emplace_back("Retry-After", std::to_string(*wait));
    return done(std::move(r));
  }
  // The store copies the entry into its queue, so p may go out of scope before the write happens.
  store_.submit(*p.entry, [this, done = std::move(done)](Outcome<Submitted> s) {
    if (!s.value) {
      log_("error: database: " + s.error);
      return done(error(503, "LEADERBOARD UNAVAILABLE"));
    }
    done(answer(200, Json{{"rank", s.value->rank}, {"scores", scoresJson(s.value->scores)}}));
  });
}

// Store callbacks can arrive on several reader threads, hence the lock; the returned copy is made
// while it is still held.
std::string Service::listBody(const std::vector<Ranked>& top) {
  std::lock_guard lock(listMutex_);
  // The empty check covers the first call: an empty top would equal the initial listTop_ and be
  // answered with no text at all.
  if (listBody_.empty() || !(top == listTop_)) {
    // The text is built before listTop_ changes, so if dump() throws, the old list and its text
    // still match.
    listBody_ = Json{{"scores", scoresJson(top)}}.dump();
    listTop_ = top;
  }
  return listBody_;
}

Reply Service::refusal(int status, const std::string& words) { return error(status, words); }

void Service::finished(const Request& req, int status, double ms) {
  log_(logLine(client(req), req.method, req.path, status, ms));
}

}  // namespace zk::board
