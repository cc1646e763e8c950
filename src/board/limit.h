// Per-address submission limit and the client address behind a trusted reverse proxy.
#pragma once
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zk::board {

// A token bucket per address: `perMinute` submissions at once, refilled evenly over a minute.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t PRUNE_AT = 10'000;   // addresses tracked before idle ones are dropped
  static constexpr std::size_t MAX_TRACKED = 200'000;

  explicit RateLimiter(int perMinute) : rate_(perMinute) {}

  // Takes one token; when none is left, says how many whole seconds until the next one.
  std::optional<int> take(const std::string& addr, Clock::time_point now);
  bool enabled() const { return rate_ > 0; }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  double refill(Bucket& b, Clock::time_point now) const;

  int rate_;
  std::mutex m_;
  std::unordered_map<std::string, Bucket> buckets_;
};

// The canonical text of an IPv4 or IPv6 address, or nothing when `text` is not one.
std::optional<std::string> canonicalAddress(std::string_view text);

// The address a request came from: the peer itself, unless the peer is one of `trusted` proxies;
// then the right-most X-Forwarded-For address that is not itself a trusted proxy.
std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted);

}  // namespace zk::board
