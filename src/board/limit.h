// Per-client submission limit, the client address behind a trusted reverse proxy, and the key that
// groups one client's addresses.
#pragma once
#include <chrono>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zk::board {

// A token bucket per client key: `perMinute` submissions at once, refilled evenly over a minute. At
// most `maxTracked` clients are remembered; past that the one heard from longest ago is forgotten.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t MAX_TRACKED = 100'000;

  explicit RateLimiter(int perMinute, std::size_t maxTracked = MAX_TRACKED)
      : rate_(perMinute), max_(maxTracked < 1 ? 1 : maxTracked) {}

  // Takes one token; when none is left, says how many whole seconds until the next one.
  std::optional<int> take(const std::string& key, Clock::time_point now);
  bool enabled() const { return rate_ > 0; }
  std::size_t tracked() const;

 private:
  struct Bucket {
    std::string key;
    double tokens;
    Clock::time_point at;
  };
  double refill(Bucket& b, Clock::time_point now) const;

  int rate_;
  std::size_t max_;
  mutable std::mutex m_;
  std::list<Bucket> byAge_;  // least recently heard from first
  std::unordered_map<std::string_view, std::list<Bucket>::iterator> buckets_;  // keys point into byAge_
};

// The canonical text of an IPv4 or IPv6 address, or nothing when `text` is not one.
std::optional<std::string> canonicalAddress(std::string_view text);

// What counts as one client for limits: an IPv4 address, or the /64 network of an IPv6 address (one
// host or household is handed a whole /64), written "2001:db8::/64".
std::string clientKey(const std::string& address);

// The address a request came from: the peer itself, unless the peer is one of `trusted` proxies;
// then the right-most X-Forwarded-For address that is not itself a trusted proxy. `forwardedFor` is
// every X-Forwarded-For field of the request joined with commas, in order: a proxy that adds a header
// of its own rather than appending to the client's is read the same way.
std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted);

}  // namespace zk::board
