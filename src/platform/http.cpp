// HTTP over libcurl's multi interface: transfers move on only when poll() runs, on the game thread.
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

namespace zk {

namespace {

// Each request becomes a heap-allocated Transfer that owns its curl handle, header list and
// buffers, and stays in the transfers vector until poll() takes its result. request() checks the
// address, sets the options and adds the handle to the multi handle; a request that fails before
// it starts is queued as well, so the caller hears of it the same way. poll() drives curl, gathers
// failed and finished transfers, and calls back last. settle() repeats poll() with short waits
// between. The transfer list has no lock, so calls on one client must not overlap across threads.
struct UrlParts {
  std::string scheme, host;
  bool ok = false;
};

// With no flags set, curl refuses text without a scheme, so "localhost/x" leaves ok false.
UrlParts parseUrl(const std::string& url) {
  UrlParts p;
  CURLU* u = curl_url();
  if (!u) return p;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char *scheme = nullptr, *host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      p.scheme = scheme, p.host = host, p.ok = true;
      std::transform(p.host.begin(), p.host.end(), p.host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    }
    // Runs on the failure path too: the scheme may have been allocated before the host lookup
    // failed. curl_free accepts null.
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(u);
  return p;
}

bool loopbackHost(const std::string& h) {
  if (h == "localhost" || h == "[::1]") return true;
  // 127.0.0.0/8 written as four decimal parts.
  if (h.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : h) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return false;
  }
  return dots == 3;
}

std::once_flag curlInit;

// The transport's failures in a few words a player can read; curl's own text goes to `detail`.
std::pair<HttpResponse::Failure, std::string> describe(CURLcode code) {
  using F = HttpResponse::Failure;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return {F::timedOut, "timed out"};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return {F::noConnection, "no connection"};
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return {F::lost, "connection lost"};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return {F::insecure, "secure connection failed"};
    // CURLE_WRITE_ERROR would end here, which is why finish() looks at tooLarge before it asks for
    // a description.
    default: return {F::other, "network error"};
  }
}

}  // namespace

bool isLoopbackUrl(const std::string& url) {
  UrlParts p = parseUrl(url);
  return p.ok && (p.scheme == "http" || p.scheme == "https") && loopbackHost(p.host);
}

std::string urlProblem(const std::string& url) {
  UrlParts p = parseUrl(url);
  if (!p.ok) return "bad address: " + url;
  if (p.scheme == "https") return "";
  if (p.scheme == "http") return loopbackHost(p.host) ? "" : "plain http is only for loopback: " + url;
  return "unsupported scheme: " + p.scheme;
}

struct HttpClient::Impl {
  // curl holds raw pointers to this object, its errbuf and its sent text, so its address must not
  // change while the handle lives. The vector stores unique_ptrs for that reason: growth moves the
  // pointers, not the transfers.
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string body;       // answer so far
    std::string sent;       // request body; curl reads it in place
    bool tooLarge = false;
    size_t limit = 0;       // body cap
    char errbuf[CURL_ERROR_SIZE] = {};
    Done done;
    HttpResponse early;     // set up failed: delivered at the next poll
    bool failedEarly = false;
  };

  HttpLimits limits;
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers;

  static size_t write(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t len = size * n;
    // Counts bytes as they arrive, so the cap holds even when the server declares no length. With
    // a limit of 65536 and 60000 bytes held, a chunk of 5536 still fits and one of 5537 is refused
    // whole.
    if (t->body.size() + len > t->limit) {
      t->tooLarge = true;
      return 0;  // curl stops the transfer with a write error
    }
    t->body.append(data, len);
    return len;
  }

  // Easy handles have to leave the multi handle before it is cleaned up.
  ~Impl() {
    for (auto& t : transfers) release(*t);
    if (multi) curl_multi_cleanup(multi);
  }

  // The header list goes last because the easy handle refers to it. Both pointers are nulled, so a
  // second call does nothing.
  void release(Transfer& t) {
    if (t.easy) {
      curl_multi_remove_handle(multi, t.easy);
      curl_easy_cleanup(t.easy);
      t.easy = nullptr;
    }
    if (t.headers) curl_slist_free_all(t.headers), t.headers = nullptr;
  }

  // Must run before release(), since the status is read from the live easy handle.
  HttpResponse finish(Transfer& t, CURLcode code) {
    HttpResponse r;
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      r.failure = HttpResponse::Failure::tooLarge;
      r.error = "answer too large (over " + std::to_string(limits.maxBody / 1024) + " KiB)";
      r.detail = r.error;
    } else if (code != CURLE_OK) {
      std::tie(r.failure, r.error) = describe(code);
      r.detail = t.errbuf[0] ? t.errbuf : curl_easy_strerror(code);
      while (!r.detail.empty() && (r.detail.back() == '\n' || r.detail.back() == ' ')) r.detail.pop_back();
    } else {
      // Any complete HTTP answer counts as success here, a 404 included; callers judge the status
      // themselves.
      r.transportOk = true;
      curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
      r.body = std::move(t.body);
    }
    return r;
  }
};

HttpClient::HttpClient(HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  // Global set-up happens once per process, whichever client comes first, and has to precede
  // curl_multi_init().
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->limits = limits;
  impl_->multi = curl_multi_init();
}

HttpClient::~HttpClient() = default;

size_t HttpClient::inFlight() const { return impl_->transfers.size(); }

void HttpClient::request(const HttpRequest& req, Done done) {
  auto t = std::make_unique<Impl::Transfer>();
  t->done = std::move(done);
  t->limit = impl_->limits.maxBody;
  // Moves t into the queue, so each use returns at once and nothing may touch t afterwards.
  auto fail = [&](std::string why) {
    t->failedEarly = true;
    t->early.failure = HttpResponse::Failure::other;
    t->early.detail = why;
    t->early.error = std::move(why);
    impl_->transfers.push_back(std::move(t));
  };
  if (std::string problem = urlProblem(req.url); !problem.empty()) return fail(problem);
  if (req.method != "GET" && req.method != "POST") return fail("unsupported method " + req.method);
  if (!impl_->multi || !(t->easy = curl_easy_init())) return fail("cannot start a transfer");

  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects come back as plain 3xx answers, so no address is fetched that urlProblem() has not
  // checked.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, impl_->limits.connectMs);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, req.timeoutMs > 0 ? req.timeoutMs : impl_->limits.totalMs);
  // Lets curl give up early when the declared length is over the cap; write() covers undeclared
  // lengths.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(impl_->limits.maxBody));
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Zenthrak/1.0");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::write);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  // A proxy from the environment must not see traffic meant for this machine.
  if (isLoopbackUrl(req.url)) curl_easy_setopt(e, CURLOPT_PROXY, "");
  if (req.method == "POST") {
    // curl does not copy POSTFIELDS, and req may be gone before the transfer runs. The explicit
    // size lets bodies with zero bytes through.
    t->sent = req.body;
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->sent.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->sent.size()));
  }
  if (!req.contentType.empty()) t->headers = curl_slist_append(t->headers, ("Content-Type: " + req.contentType).c_str());
  // curl would add "Expect: 100-continue" to larger bodies and wait on it.
  t->headers = curl_slist_append(t->headers, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  // The way back from a finished handle to its Transfer in poll().
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
    // fail() keeps the Transfer queued, so its handle and headers are freed first.
    impl_->release(*t);
    return fail("cannot start a transfer");
  }
  impl_->transfers.push_back(std::move(t));
}

void HttpClient::poll() {
  Impl& m = *impl_;
  int running = 0;
  if (m.multi) curl_multi_perform(m.multi, &running);

  // Collect first: a callback may start new requests.
  std::vector<std::pair<Done, HttpResponse>> ready;
  // Early failures are gathered before finished transfers, so their callbacks run first within one
  // poll.
  for (auto it = m.transfers.begin(); it != m.transfers.end();) {
    if ((*it)->failedEarly) {
      ready.emplace_back(std::move((*it)->done), std::move((*it)->early));
      it = m.transfers.erase(it);
    } else {
      ++it;
    }
  }
  int left = 0;
  while (CURLMsg* msg = m.multi ? curl_multi_info_read(m.multi, &left) : nullptr) {
    if (msg->msg != CURLMSG_DONE) continue;
    Impl::Transfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
    // Copied out now: msg is no longer valid once release() removes the handle.
    CURLcode code = msg->data.result;
    auto it = std::find_if(m.transfers.begin(), m.transfers.end(), [&](auto& p) { return p.get() == t; });
    if (it == m.transfers.end()) continue;
    HttpResponse r = m.finish(*t, code);
    m.release(*t);
    ready.emplace_back(std::move(t->done), std::move(r));
    m.transfers.erase(it);
  }
  // The delivered transfers have left the list by now, so inFlight() inside a callback no longer
  // counts them. A request made there that fails early waits for the next poll().
  for (auto& [done, r] : ready)
    if (done) done(r);
}

void HttpClient::settle(double ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(ms);
  poll();
  while (inFlight() > 0) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) break;
    // Adding 1 keeps the wait above zero: 0.4 ms left gives 1, while 200 ms left gives 51. Socket
    // activity ends the wait sooner.
    int waitMs = int(std::min(50.0, std::chrono::duration<double, std::milli>(end - now).count()) + 1);
    curl_multi_poll(impl_->multi, nullptr, 0, waitMs, nullptr);
    poll();
  }
}

}  // namespace zk
