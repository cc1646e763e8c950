// An HTTP/1.1 server on an event loop: a connection costs no thread while it waits. A request must
// arrive whole within a deadline; connections are capped per client and in all; bodies are bounded,
// must have a declared length and may not be encoded; framing errors close the connection. Pipelined
// requests are answered in order, one at a time.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zk::board {

struct Request {
  std::string method;        // as sent; empty when the request line never arrived
  std::string path;          // the target's path, percent-decoded, without the query
  std::string peer;          // canonical address of the connected peer
  std::string forwardedFor;  // every X-Forwarded-For field, joined with commas in order
  std::string contentType;
  std::string body;
};

struct Reply {
  int status = 200;
  std::string body;                                          // JSON
  std::vector<std::pair<std::string, std::string>> headers;  // besides type, length and the fixed ones
};

class Handler {
 public:
  virtual ~Handler() = default;
  // A complete request; `done` is called once, from any thread.
  virtual void serve(const Request& req, std::function<void(Reply)> done) = 0;
  // The answer to a request the server refused by itself; `words` says why, for the client.
  virtual Reply refusal(int status, const std::string& words) = 0;
  // Once per request that was answered or cut off by its deadline (status 408, nothing sent).
  virtual void finished(const Request& req, int status, double ms) = 0;
  // A line for the operator about the server itself.
  virtual void note(const std::string& line) = 0;
};

struct ServerLimits {
  int maxConnections = 10000;
  int maxPerAddress = 64;
  std::chrono::milliseconds requestTimeout{10'000};
  std::vector<std::string> unlimited;  // canonical addresses without a per-client cap (trusted proxies)
  // With the connection cap these bound memory: a connection holds at most one head and one body.
  std::size_t maxBody = 1024;
  std::size_t maxHeader = 4096;
  int backlog = 4096;
};

class HttpServer {
 public:
  explicit HttpServer(ServerLimits limits);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;

  // Binds and listens; the reason on failure, empty on success. Port 0 takes a free port.
  std::string listen(const std::string& host, int port);
  int port() const;
  // Serves on `threads` threads until stop() and every connection has ended.
  void run(Handler& handler, int threads);
  // From any thread, also before run(): stops accepting, closes idle connections, gives requests in
  // progress `grace` to finish, then closes whatever is left.
  void stop(std::chrono::milliseconds grace);

 private:
  friend class Session;  // one connection
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zk::board
