// HTTP(S) requests that never block the game thread: libcurl's multi interface, polled between frames.
// Completions are delivered by poll() on the calling thread; several requests may be in flight.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zk {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::string body;            // sent when not empty
  std::string contentType;     // the one header added, when not empty
  long timeoutMs = 0;          // the whole transfer; 0: the client's limit
};

struct HttpResponse {
  enum class Failure { none, timedOut, noConnection, lost, insecure, tooLarge, other };
  bool transportOk = false;  // false: no status; `failure` and `error` say why
  long status = 0;
  std::string body;
  Failure failure = Failure::none;
  std::string error;   // short, in our words ("timed out", "no connection")
  std::string detail;  // the transport's own text, for the console
};

struct HttpLimits {
  long connectMs = 4000;           // connection set-up, name resolution included
  long totalMs = 8000;             // the whole transfer
  size_t maxBody = 64 * 1024;      // a longer answer is a failure
};

class HttpClient {
 public:
  using Done = std::function<void(const HttpResponse&)>;

  explicit HttpClient(HttpLimits limits = {});
  ~HttpClient();  // drops every transfer still running without calling back
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts a request; `done` runs from a later poll(), never from inside this call. Only http and https
  // URLs are fetched; plain http only to a loopback host (anything else fails with a message).
  void request(const HttpRequest& req, Done done);

  // Moves transfers on without waiting and delivers every completed one.
  void poll();
  // Waits up to ms (real time) until nothing is in flight, delivering completions as they come.
  // For tools and tests; the game never calls it.
  void settle(double ms);

  size_t inFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether http(s) URL text names a loopback host (127.0.0.0/8, ::1 or localhost).
bool isLoopbackUrl(const std::string& url);
// Why a URL may not be fetched (not http or https; plain http to a host other than loopback), or empty.
std::string urlProblem(const std::string& url);

}  // namespace zk
