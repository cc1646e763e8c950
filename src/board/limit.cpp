// Token buckets and forwarded-address handling.
#include "board/limit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zk::board {

double RateLimiter::refill(Bucket& b, Clock::time_point now) const {
  double secs = std::chrono::duration<double>(now - b.at).count();
  if (secs > 0) {
    b.tokens = std::min<double>(rate_, b.tokens + secs * rate_ / 60.0);
    b.at = now;
  }
  return b.tokens;
}

std::optional<int> RateLimiter::take(const std::string& key, Clock::time_point now) {
  if (rate_ <= 0) return std::nullopt;
  std::lock_guard lock(m_);
  auto found = buckets_.find(key);
  if (found == buckets_.end()) {
    // Forgetting the client heard from longest ago hands it a full bucket again; under a flood of
    // new addresses that is the least harm, and memory stays bounded.
    if (buckets_.size() >= max_) {
      buckets_.erase(byAge_.front().key);
      byAge_.pop_front();
    }
    byAge_.push_back({key, double(rate_), now});
    found = buckets_.emplace(byAge_.back().key, std::prev(byAge_.end())).first;
  } else {
    byAge_.splice(byAge_.end(), byAge_, found->second);
  }
  Bucket& b = *found->second;
  if (refill(b, now) >= 1.0) {
    b.tokens -= 1.0;
    return std::nullopt;
  }
  return int(std::ceil((1.0 - b.tokens) * 60.0 / rate_));
}

std::size_t RateLimiter::tracked() const {
  std::lock_guard lock(m_);
  return buckets_.size();
}

std::optional<std::string> canonicalAddress(std::string_view text) {
  std::string s(text);
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  unsigned char buf[16];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, s.c_str(), buf) == 1) return inet_ntop(AF_INET, buf, out, sizeof out);
  if (inet_pton(AF_INET6, s.c_str(), buf) == 1) {
    // An IPv4-mapped peer (::ffff:a.b.c.d) is the IPv4 address.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, buf)) return inet_ntop(AF_INET, buf + 12, out, sizeof out);
    return inet_ntop(AF_INET6, buf, out, sizeof out);
  }
  return std::nullopt;
}

std::string clientKey(const std::string& address) {
  unsigned char buf[16];
  char out[INET6_ADDRSTRLEN];
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), buf) != 1) return address;
  std::memset(buf + 8, 0, 8);
  return std::string(inet_ntop(AF_INET6, buf, out, sizeof out)) + "/64";
}

std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted) {
  auto isTrusted = [&](const std::string& a) {
    return std::find(trusted.begin(), trusted.end(), a) != trusted.end();
  };
  std::string self = canonicalAddress(peer).value_or(peer);
  if (!isTrusted(self)) return self;
  // Walk from the right: each trusted proxy appended the address it saw; the first untrusted one is
  // the client. Anything to its left was written by the client and proves nothing.
  std::string_view rest = forwardedFor;
  while (!rest.empty()) {
    auto comma = rest.rfind(',');
    std::string_view part = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
    while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
    auto a = canonicalAddress(part);
    if (!a) return self;  // garbage in the chain: fall back to the proxy rather than guess
    if (!isTrusted(*a)) return *a;
  }
  return self;
}

}  // namespace zk::board
