// The HTTP face of the board: routes, checks, limits, error bodies and the request log.
#pragma once
#include <httplib.h>

#include <functional>
#include <string>

#include "board/limit.h"
#include "board/options.h"
#include "board/store.h"

namespace zk::board {

class Service {
 public:
  using Log = std::function<void(const std::string& line)>;

  Service(Store& store, const Options& opts, Log log);
  // Routes and settings on a server that is not listening yet.
  void install(httplib::Server& svr);

 private:
  void getScores(const httplib::Request& req, httplib::Response& res);
  void postScores(const httplib::Request& req, httplib::Response& res);
  void logRequest(const httplib::Request& req, const httplib::Response& res);

  Store& store_;
  Options opts_;
  RateLimiter limiter_;
  Log log_;
};

// One request as a log line; the path is cut and stripped of control characters.
std::string logLine(const std::string& client, const std::string& method, const std::string& path,
                    int status, double ms);

}  // namespace zk::board
