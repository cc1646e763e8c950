// The event loop behind HttpServer: Asio for sockets and timers, Beast's parser for requests. Each
// connection is a Session that runs on a strand; its one timer is the deadline of whatever it is
// waiting for. Answers are written by hand: they are small and always the same shape.
#include "board/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "board/limit.h"

namespace zk::board {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto LINGER = std::chrono::seconds(2);      // to drain a refused client before closing
constexpr std::size_t LINGER_BYTES = 64 * 1024;       // ... and no more than this
constexpr auto NOTE_EVERY = std::chrono::seconds(10);  // refused connections are summed up this often

std::string decodePath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  out.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) >= 0 && hex(target[i + 2]) >= 0) {
      out += char(hex(target[i + 1]) * 16 + hex(target[i + 2]));
      i += 2;
    } else {
      out += target[i];
    }
  }
  return out;
}

bool isHttpError(const error_code& ec) { return ec.category() == http::make_error_code(http::error::bad_method).category(); }

constexpr int MAX_FIELDS = 64;
constexpr std::size_t MAX_FORWARDED = 1024;  // of X-Forwarded-For, kept from the right: the proxy's end

// Keeps only what the service reads of a request. Every field is still checked by the parser, but
// the others are dropped, so a head of many small fields costs no more memory than its bytes.
class RequestParser final : public http::basic_parser<true> {
 public:
  std::string method, target, contentType, forwardedFor, body;
  bool transferEncoding = false, contentEncoding = false, expectContinue = false, head = false;
  int version = 11;

 private:
  void on_request_impl(http::verb verb, std::string_view m, std::string_view t, int v, error_code&) override {
    method = m;
    target = t;
    version = v;
    head = verb == http::verb::head;
  }
  void on_response_impl(int, std::string_view, int, error_code&) override {}
  void on_field_impl(http::field f, std::string_view name, std::string_view value, error_code& ec) override {
    if (++fields_ > MAX_FIELDS) {
      ec = http::error::header_limit;
      return;
    }
    if (f == http::field::content_type) contentType = value;
    else if (f == http::field::transfer_encoding) transferEncoding = true;
    else if (f == http::field::content_encoding) contentEncoding = true;
    else if (f == http::field::expect) expectContinue = boost::beast::iequals(value, "100-continue");
    else if (boost::beast::iequals(name, "X-Forwarded-For")) {
      if (!forwardedFor.empty()) forwardedFor += ',';
      forwardedFor += value;
      if (forwardedFor.size() > MAX_FORWARDED) forwardedFor.erase(0, forwardedFor.size() - MAX_FORWARDED);
    }
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
    if (length) body.reserve(std::size_t(*length));  // within the body limit, checked before
  }
  std::size_t on_body_impl(std::string_view b, error_code&) override {
    body += b;
    return b.size();
  }
  void on_chunk_header_impl(std::uint64_t, std::string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, std::string_view b, error_code&) override {
    body += b;
    return b.size();
  }
  void on_finish_impl(error_code&) override {}

  int fields_ = 0;
};

}  // namespace

class Session;

struct HttpServer::Impl {
  explicit Impl(ServerLimits l) : lim(std::move(l)) {}

  ServerLimits lim;
  Handler* handler = nullptr;

  // Declared before the io_context: sessions still queued in it when it is destroyed unregister here.
  std::mutex m;
  std::unordered_map<std::string, int> perClient;
  int open = 0;
  std::list<std::weak_ptr<Session>> sessions;
  long refused = 0;
  Clock::time_point lastNote{};
  std::atomic<bool> stopping{false};
  std::atomic<Clock::rep> stopBy{0};

  asio::io_context ioc;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  asio::strand<asio::io_context::executor_type> strand{asio::make_strand(ioc)};  // the acceptor's
  tcp::acceptor acceptor{strand};
  asio::steady_timer retry{strand};
  asio::steady_timer force{strand};

  Clock::time_point stopDeadline() const { return Clock::time_point(Clock::duration(stopBy.load())); }
  void accept();
  void admit(tcp::socket s);
  void release(const std::string& key, bool& counted);
  void beginStop(std::chrono::milliseconds grace);
  template <class F>
  void eachSession(F f);
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& srv, tcp::socket s, std::string peer, std::string key)
      : srv_(srv), sock_(std::move(s)), timer_(sock_.get_executor()), buf_(srv.lim.maxHeader + srv.lim.maxBody),
        peer_(std::move(peer)), key_(std::move(key)) {}
  ~Session() {
    srv_.release(key_, counted_);
    std::lock_guard lock(srv_.m);
    srv_.sessions.erase(reg_);
  }

  void registered(std::list<std::weak_ptr<Session>>::iterator it) { reg_ = it; }
  auto executor() { return sock_.get_executor(); }

  // Waits for the next request: for its first byte without any buffer, so that an idle connection
  // holds little more than its socket; then for the rest, all under one deadline.
  void next() {
    if (srv_.stopping) return close();
    req_ = Request{};
    req_.peer = peer_;
    parser_.emplace();
    parser_->header_limit(std::uint32_t(srv_.lim.maxHeader));
    parser_->body_limit(srv_.lim.maxBody);
    arm(Clock::now() + srv_.lim.requestTimeout);
    if (buf_.size() > 0) return readHeader();  // a pipelined request is already here
    buf_.shrink_to_fit();
    state_ = State::Idle;
    sock_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
      if (ec || self->timedOut_) return self->failed(ec);
      self->readHeader();
    });
  }

  // The server is stopping: an idle connection closes now, a request in progress gets until the stop
  // deadline, and no connection is kept open after its answer.
  void stop() {
    closeAfter_ = true;
    if (state_ == State::Idle) return close();
    if (state_ == State::Reading || state_ == State::Writing || state_ == State::Lingering) arm(deadline_);
  }

  void close() {
    if (state_ == State::Closed) return;
    state_ = State::Closed;
    timer_.cancel();
    error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
    sock_.close(ec);
    srv_.release(key_, counted_);
  }

 private:
  enum class State { Idle, Reading, Busy, Writing, Lingering, Closed };

  void arm(Clock::time_point deadline) {
    if (srv_.stopping) deadline = std::min(deadline, srv_.stopDeadline());
    deadline_ = deadline;
    timer_.expires_at(deadline);
    timer_.async_wait([self = shared_from_this()](error_code ec) {
      if (ec || self->state_ == State::Closed || self->state_ == State::Busy) return;
      self->timedOut_ = true;
      error_code ignored;
      self->sock_.cancel(ignored);  // the pending operation ends with an error and sees timedOut_
    });
  }

  double elapsedMs() const { return std::chrono::duration<double, std::milli>(Clock::now() - started_).count(); }

  void readHeader() {
    state_ = State::Reading;
    started_ = Clock::now();
    http::async_read_header(sock_, buf_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
      self->onHeader(ec);
    });
  }

  void onHeader(error_code ec) {
    req_.method = parser_->method;
    req_.path = decodePath(parser_->target);
    if (ec || timedOut_) return failed(ec);
    // A body of any encoding would make the size cap count wire bytes only; chunked framing or an
    // unknown transfer coding is how requests are smuggled past proxies. Neither is read at all.
    if (parser_->transferEncoding) return refuse(411, "LENGTH REQUIRED");
    if (parser_->contentEncoding) return refuse(415, "BODY MUST NOT BE ENCODED");
    if (parser_->is_done()) return onBody({});
    if (parser_->expectContinue) {
      static const char CONTINUE[] = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(sock_, asio::buffer(CONTINUE, sizeof CONTINUE - 1),
                        [self = shared_from_this()](error_code ec, std::size_t) {
                          if (ec || self->timedOut_) return self->failed(ec);
                          self->readBody();
                        });
      return;
    }
    readBody();
  }

  void readBody() {
    http::async_read(sock_, buf_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(error_code ec) {
    if (ec || timedOut_) return failed(ec);
    state_ = State::Busy;
    timer_.cancel();
    req_.body = std::move(parser_->body);
    req_.contentType = std::move(parser_->contentType);
    req_.forwardedFor = std::move(parser_->forwardedFor);
    keepAlive_ = parser_->keep_alive();
    http10_ = parser_->version < 11;
    head_ = parser_->head;
    parser_.reset();
    srv_.handler->serve(req_, [self = shared_from_this()](Reply r) {
      asio::post(self->executor(), [self, r = std::move(r)]() mutable { self->send(std::move(r)); });
    });
  }

  void refuse(int status, const std::string& words) {
    closeAfter_ = true;  // the rest of the stream can no longer be framed
    parser_.reset();
    timer_.cancel();
    head_ = false;
    send(srv_.handler->refusal(status, words));
  }

  void send(Reply r) {
    if (state_ == State::Closed) return;
    state_ = State::Writing;
    status_ = r.status;
    const bool close = closeAfter_ || !keepAlive_ || srv_.stopping;
    out_ = "HTTP/1.1 " + std::to_string(r.status) + " " +
           std::string(http::obsolete_reason(http::status(r.status))) +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(r.body.size()) +
           "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    for (auto& [k, v] : r.headers) out_ += k + ": " + v + "\r\n";
    out_ += close ? "Connection: close\r\n\r\n" : http10_ ? "Connection: keep-alive\r\n\r\n" : "\r\n";
    if (!head_) out_ += r.body;
    arm(Clock::now() + srv_.lim.requestTimeout);
    asio::async_write(sock_, asio::buffer(out_), [self = shared_from_this(), close](error_code ec, std::size_t) {
      self->srv_.handler->finished(self->req_, self->status_, self->elapsedMs());
      self->out_ = {};
      if (ec || self->timedOut_) return self->close();
      if (close) return self->linger();
      self->next();
    });
  }

  // After an answer that ends the connection: stop sending, then read and drop what the client still
  // sends for a moment. Closing with unread bytes would reset the connection, and the client might
  // lose the answer.
  void linger() {
    state_ = State::Lingering;
    error_code ec;
    sock_.shutdown(tcp::socket::shutdown_send, ec);
    arm(std::min(deadline_, Clock::now() + LINGER));
    buf_.clear();
    drain();
  }

  void drain() {
    sock_.async_read_some(buf_.prepare(512), [self = shared_from_this()](error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->timedOut_ || self->drained_ > LINGER_BYTES) return self->close();
      self->drain();
    });
  }

  void failed(error_code ec) {
    if (state_ == State::Closed) return;
    if (timedOut_) {
      // Cut off mid-request: logged, but nothing is sent to a client too slow to send.
      if (state_ == State::Reading) srv_.handler->finished(req_, 408, elapsedMs());
      return close();
    }
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
      return refuse(431, "HEADERS TOO LARGE");
    if (ec == http::error::body_limit) return refuse(413, "BODY TOO LARGE");
    if (isHttpError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message)
      return refuse(400, "BAD REQUEST");
    close();  // the client left, or the socket failed
  }

  HttpServer::Impl& srv_;
  tcp::socket sock_;
  asio::steady_timer timer_;
  boost::beast::flat_buffer buf_;
  std::optional<RequestParser> parser_;
  const std::string peer_, key_;  // key_: the per-client count it holds, empty for none
  bool counted_ = true;
  std::list<std::weak_ptr<Session>>::iterator reg_;

  State state_ = State::Idle;
  Request req_;
  Clock::time_point started_{}, deadline_{};
  std::string out_;
  int status_ = 0;
  std::size_t drained_ = 0;
  bool timedOut_ = false, closeAfter_ = false, keepAlive_ = true, http10_ = false, head_ = false;
};

void HttpServer::Impl::accept() {
  acceptor.async_accept(asio::make_strand(ioc), [this](error_code ec, tcp::socket s) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      admit(std::move(s));
      return accept();
    }
    // Out of descriptors or memory: wait a moment instead of spinning on the same error.
    handler->note("accept: " + ec.message());
    retry.expires_after(std::chrono::milliseconds(100));
    retry.async_wait([this](error_code e) {
      if (!e) accept();
    });
  });
}

void HttpServer::Impl::admit(tcp::socket s) {
  error_code ec;
  auto ep = s.remote_endpoint(ec);
  if (ec) return;
  std::string peer = canonicalAddress(ep.address().to_string()).value_or(ep.address().to_string());
  bool capped = std::find(lim.unlimited.begin(), lim.unlimited.end(), peer) == lim.unlimited.end();
  std::string key = capped ? clientKey(peer) : std::string();
  {
    std::lock_guard lock(m);
    auto it = capped ? perClient.find(key) : perClient.end();
    if (stopping || open >= lim.maxConnections || (it != perClient.end() && it->second >= lim.maxPerAddress)) {
      // Closed unanswered: an answer would cost what the caps are there to save.
      ++refused;
      auto now = Clock::now();
      if (now - lastNote >= NOTE_EVERY) {
        handler->note("refused " + std::to_string(refused) + " connection(s) over the caps (" + std::to_string(open) +
                      " open, latest from " + peer + ")");
        refused = 0;
        lastNote = now;
      }
      return;
    }
    ++open;
    if (capped) ++perClient[key];
  }
  s.set_option(tcp::no_delay(true), ec);
  auto session = std::make_shared<Session>(*this, std::move(s), peer, key);
  {
    std::lock_guard lock(m);
    sessions.push_front(session);
    session->registered(sessions.begin());
  }
  asio::post(session->executor(), [session] { session->next(); });
}

void HttpServer::Impl::release(const std::string& key, bool& counted) {
  std::lock_guard lock(m);
  if (!counted) return;
  counted = false;
  --open;
  if (!key.empty()) {
    auto it = perClient.find(key);
    if (it != perClient.end() && --it->second <= 0) perClient.erase(it);
  }
  if (stopping && open == 0) {
    work.reset();
    asio::post(strand, [this] { force.cancel(); });
  }
}

template <class F>
void HttpServer::Impl::eachSession(F f) {
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(m);
    for (auto& w : sessions)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  for (auto& s : live) asio::post(s->executor(), [s, f] { f(*s); });
}

void HttpServer::Impl::beginStop(std::chrono::milliseconds grace) {
  bool any;
  {
    std::lock_guard lock(m);
    if (stopping) return;
    stopBy = (Clock::now() + grace).time_since_epoch().count();
    stopping = true;
    any = open > 0;
    if (!any) work.reset();
  }
  error_code ec;
  acceptor.close(ec);
  retry.cancel();
  if (!any) return;
  eachSession([](Session& s) { s.stop(); });
  // Whatever is still open shortly after the deadline (a request the database has not answered) is
  // closed; run() then returns.
  force.expires_at(stopDeadline() + std::chrono::milliseconds(500));
  force.async_wait([this](error_code e) {
    if (e) return;
    eachSession([](Session& s) { s.close(); });
    std::lock_guard lock(m);
    work.reset();
  });
}

HttpServer::HttpServer(ServerLimits limits) : impl_(std::make_unique<Impl>(std::move(limits))) {}
HttpServer::~HttpServer() = default;

std::string HttpServer::listen(const std::string& host, int port) {
  error_code ec;
  auto addr = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) return "not an IP address: " + host;
  tcp::endpoint ep(addr, std::uint16_t(port));
  auto& a = impl_->acceptor;
  a.open(ep.protocol(), ec);
  // SO_REUSEADDR only: a port held by another instance stays an error (SO_REUSEPORT would share it).
  if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(impl_->lim.backlog, ec);
  if (ec) {
    error_code ignored;
    a.close(ignored);
    return ec.message();
  }
  return {};
}

int HttpServer::port() const {
  error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

void HttpServer::run(Handler& handler, int threads) {
  auto& d = *impl_;
  d.handler = &handler;
  {
    std::lock_guard lock(d.m);
    if (!d.stopping) d.work.emplace(d.ioc.get_executor());
  }
  asio::post(d.strand, [&d] {
    if (!d.stopping) d.accept();
  });
  auto loop = [&d] {
    for (;;) {
      try {
        d.ioc.run();
        return;
      } catch (const std::exception& e) {
        d.handler->note(std::string("error: ") + e.what());
      }
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back(loop);
  loop();
  for (auto& t : pool) t.join();
}

void HttpServer::stop(std::chrono::milliseconds grace) {
  asio::post(impl_->strand, [d = impl_.get(), grace] { d->beginStop(grace); });
}

}  // namespace zk::board
