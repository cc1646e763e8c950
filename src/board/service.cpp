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

// When the request currently served on this thread started; httplib serves a request on one thread.
thread_local Clock::time_point requestStart;

Json scoresJson(const std::vector<Ranked>& list) {
  Json a = Json::array();
  for (const auto& r : list)
    a.push_back({{"rank", r.rank},
                 {"name", r.entry.name},
                 {"round", r.entry.round},
                 {"platform", r.entry.platform},
                 {"score", r.entry.score}});
  return a;
}

void answer(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void error(httplib::Response& res, int status, const std::string& text) {
  answer(res, status, Json{{"error", text}});
}

// Words for the statuses httplib produces itself (oversized bodies, malformed requests, ...).
std::string statusWords(int status) {
  switch (status) {
    case 400: return "BAD REQUEST";
    case 404: return "NOT FOUND";
    case 405: return "METHOD NOT ALLOWED";
    case 413: return "BODY TOO LARGE";
    case 414: return "ADDRESS TOO LONG";
    case 415: return "BODY MUST BE JSON";
    case 429: return "TOO MANY SUBMISSIONS";
    case 503: return "LEADERBOARD UNAVAILABLE";
    default: return status >= 500 ? "SERVER ERROR" : "REQUEST REFUSED";
  }
}

bool isJsonType(const std::string& contentType) {
  std::string t = contentType.substr(0, contentType.find(';'));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  for (auto& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
  return t == "application/json";
}

}  // namespace

std::string logLine(const std::string& client, const std::string& method, const std::string& path,
                    int status, double ms) {
  std::string p;
  for (char c : path.substr(0, MAX_LOGGED_PATH)) p += (c >= 0x21 && c < 0x7f) ? c : '?';
  if (path.size() > MAX_LOGGED_PATH) p += "...";
  std::string m;
  for (char c : method.substr(0, 16)) m += (c >= 0x21 && c < 0x7f) ? c : '?';

  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int millis = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  char line[512];
  std::snprintf(line, sizeof line, "%s.%03dZ %s %s %s %d %.1fms", stamp, millis, client.c_str(), m.c_str(),
                p.c_str(), status, ms);
  return line;
}

Service::Service(Store& store, const Options& opts, Log log)
    : store_(store), opts_(opts), limiter_(opts.rateLimit), log_(std::move(log)) {}

void Service::install(httplib::Server& svr) {
  svr.set_payload_max_length(MAX_BODY);
  svr.set_keep_alive_max_count(1000);
  svr.set_read_timeout(5);
  svr.set_write_timeout(5);
  svr.set_tcp_nodelay(true);
  // httplib's default adds SO_REUSEPORT, which lets a second instance share the port unnoticed (and
  // take half the requests); a busy port must be an error.
  svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int threads = opts_.threads;
  svr.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  svr.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});


  svr.Get(RESOURCE, [this](const auto& req, auto& res) { getScores(req, res); });
  svr.Post(RESOURCE, [this](const auto& req, auto& res) { postScores(req, res); });
  auto wrongMethod = [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Allow", "GET, HEAD, POST");
    error(res, 405, "METHOD NOT ALLOWED");
  };
  svr.Put(RESOURCE, wrongMethod).Patch(RESOURCE, wrongMethod).Delete(RESOURCE, wrongMethod);
  svr.Options(RESOURCE, wrongMethod);
  auto notFound = [](const httplib::Request&, httplib::Response& res) { error(res, 404, "NOT FOUND"); };
  svr.set_pre_routing_handler([this, notFound, wrongMethod](const httplib::Request& req, httplib::Response& res) {
    requestStart = Clock::now();
    // A chunked body would be read whole before any cap applies: only bodies of declared length.
    if (req.has_header("Transfer-Encoding")) {
      // Answered unread, so the connection must end here; marking the request says so in the answer.
      const_cast<httplib::Request&>(req).set_header("Connection", "close");
      error(res, 411, "LENGTH REQUIRED");
      return httplib::Server::HandlerResponse::Handled;
    }
    // httplib would wait for a body that a PUT or POST without length never sends; answer at once.
    if (req.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
    if (req.path != RESOURCE)
      notFound(req, res);
    else if (req.method == "POST")
      postScores(req, res);
    else if (req.method == "GET" || req.method == "HEAD")
      return httplib::Server::HandlerResponse::Unhandled;
    else
      wrongMethod(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  svr.Get(".*", notFound).Post(".*", notFound).Put(".*", notFound).Patch(".*", notFound);
  svr.Delete(".*", notFound).Options(".*", notFound);

  // Every error leaves as JSON, also the ones httplib answers on its own (413, 400, 414).
  svr.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    error(res, res.status, statusWords(res.status));
    return httplib::Server::HandlerResponse::Handled;
  }));
  svr.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      log_(std::string("error: ") + e.what());
    } catch (...) {
      log_("error: unknown exception");
    }
    error(res, 500, "SERVER ERROR");
  });
  svr.set_logger([this](const auto& req, const auto& res) { logRequest(req, res); });
}

void Service::getScores(const httplib::Request&, httplib::Response& res) {
  try {
    answer(res, 200, Json{{"scores", scoresJson(store_.top())}});
  } catch (const StoreError& e) {
    log_(std::string("error: database: ") + e.what());
    error(res, 503, "LEADERBOARD UNAVAILABLE");
  }
}

void Service::postScores(const httplib::Request& req, httplib::Response& res) {
  std::string client =
      clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), opts_.trustProxy);
  if (auto wait = limiter_.take(client, Clock::now())) {
    res.set_header("Retry-After", std::to_string(*wait));
    error(res, 429, "TOO MANY SUBMISSIONS, TRY AGAIN LATER");
    return;
  }
  // A browser may send a plain-text form across sites without asking; JSON it may not.
  if (!isJsonType(req.get_header_value("Content-Type"))) {
    error(res, 415, "BODY MUST BE JSON");
    return;
  }
  Parsed p = parseSubmission(req.body);
  if (!p.entry) {
    error(res, 400, p.error);
    return;
  }
  try {
    auto s = store_.submit(*p.entry);
    answer(res, 200, Json{{"rank", s.rank}, {"scores", scoresJson(s.scores)}});
  } catch (const StoreError& e) {
    log_(std::string("error: database: ") + e.what());
    error(res, 503, "LEADERBOARD UNAVAILABLE");
  }
}

void Service::logRequest(const httplib::Request& req, const httplib::Response& res) {
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - requestStart).count();
  if (requestStart == Clock::time_point{}) ms = 0;
  std::string client =
      clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"), opts_.trustProxy);
  log_(logLine(client, req.method, req.path, res.status, ms));
  requestStart = {};
}

}  // namespace zk::board
