// The board's routes, checks, limits, error bodies and request log, behind the HTTP server.
#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "board/limit.h"
#include "board/options.h"
#include "board/server.h"
#include "board/store.h"

namespace zk::board {

class Service final : public Handler {
 public:
  using Log = std::function<void(const std::string& line)>;

  Service(Store& store, const Options& opts, Log log);

  void serve(const Request& req, std::function<void(Reply)> done) override;
  Reply refusal(int status, const std::string& words) override;
  void finished(const Request& req, int status, double ms) override;
  void note(const std::string& line) override { log_(line); }

 private:
  void submit(const Request& req, std::function<void(Reply)> done);
  std::string client(const Request& req) const;
  std::string listBody(const std::vector<Ranked>& top);

  Store& store_;
  Options opts_;
  RateLimiter limiter_;
  Log log_;
  // The list as last written out: the same top is answered with the same text, not written again.
  std::mutex listMutex_;
  std::vector<Ranked> listTop_;
  std::string listBody_;
};

// One request as a log line: time, client, method, path, status, milliseconds, always six columns
// ("-" for what never arrived); the path is cut and stripped of control characters.
std::string logLine(const std::string& client, const std::string& method, const std::string& path,
                    int status, double ms);

}  // namespace zk::board
