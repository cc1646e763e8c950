// zenthrak-board: the Hall of Fame service as a process. Parses the command line, binds the port,
// opens the store, serves until SIGTERM or SIGINT, then lets the requests in flight finish, within a
// deadline whatever the clients do.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "board/options.h"
#include "board/server.h"
#include "board/service.h"
#include "board/store.h"

using namespace zk::board;

namespace {

constexpr auto GRACE = std::chrono::seconds(3);              // for requests in flight at a stop
constexpr auto STOP_DEADLINE = std::chrono::milliseconds(4500);  // then the process ends regardless
constexpr std::size_t LOG_QUEUE = 65536;                     // lines waiting for stderr at most
constexpr int SPARE_DESCRIPTORS = 256;                       // database, log, listener, ...

void writeAll(const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    ssize_t w = ::write(STDERR_FILENO, s.data() + off, s.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    off += std::size_t(w);
  }
}

// Lines go to stderr from a thread of their own, so a slow reader of the log never holds up the event
// loop; past LOG_QUEUE waiting lines new ones are dropped and counted.
class Log {
 public:
  Log() : thread_([this] { run(); }) {}
  ~Log() {
    {
      std::lock_guard lock(m_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  void operator()(const std::string& text) {
    {
      std::lock_guard lock(m_);
      if (lines_.size() >= LOG_QUEUE) {
        ++dropped_;
        return;
      }
      lines_.push_back("zenthrak-board: " + text + "\n");
    }
    cv_.notify_one();
  }

 private:
  void run() {
    for (;;) {
      std::deque<std::string> lines;
      long dropped = 0;
      {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return stop_ || !lines_.empty(); });
        if (lines_.empty()) return;
        lines.swap(lines_);
        std::swap(dropped, dropped_);
      }
      std::string out;
      for (auto& l : lines) out += l;
      if (dropped) out += "zenthrak-board: " + std::to_string(dropped) + " log lines dropped: stderr is too slow\n";
      writeAll(out);
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::string> lines_;
  long dropped_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

// Every connection is a descriptor: raise the soft limit towards the hard one, and serve no more
// connections than it allows.
int connectionsAllowed(int wanted, Log& log) {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return wanted;
  rlim_t need = rlim_t(wanted) + SPARE_DESCRIPTORS;
  if (rl.rlim_cur < need) {
    rl.rlim_cur = std::min(need, rl.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &rl);
    ::getrlimit(RLIMIT_NOFILE, &rl);
  }
  if (rl.rlim_cur >= need) return wanted;
  int allowed = std::max(1, int(rl.rlim_cur) - SPARE_DESCRIPTORS);
  log("only " + std::to_string(rl.rlim_cur) + " file descriptors allowed: serving at most " +
      std::to_string(allowed) + " connections");
  return allowed;
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << "zenthrak-board: " << parsed.error << "\n(zenthrak-board --help lists the options)\n";
    return 2;
  }
  const Options& o = parsed.opts;
  if (o.help) {
    std::cout << USAGE;
    return 0;
  }

  // Signals go to one waiting thread only; every other thread inherits the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  Log log;

  ServerLimits limits;
  limits.maxConnections = connectionsAllowed(o.maxConnections, log);
  limits.maxPerAddress = o.maxPerAddress;
  limits.requestTimeout = std::chrono::seconds(o.requestTimeout);
  limits.unlimited = o.trustProxy;
  limits.maxBody = MAX_BODY;
  HttpServer server(limits);

  // The port first: a second instance on a busy port must not touch (or create) any database.
  if (std::string why = server.listen(o.host, o.port); !why.empty()) {
    log("cannot listen on " + o.host + ":" + std::to_string(o.port) + ": " + why);
    return 1;
  }
  if (o.db == defaultDatabase()) {
    std::error_code ec;
    auto dir = std::filesystem::path(o.db.substr(7)).parent_path();
    std::filesystem::create_directories(dir, ec);
    if (ec) log("cannot create " + dir.string() + ": " + ec.message());
  }
  std::unique_ptr<Store> store;
  try {
    store = openStore(o.db, o.connections);
  } catch (const StoreError& e) {
    log(std::string("cannot open the database: ") + e.what());
    return 1;
  }
  Service service(*store, o, std::ref(log));
  std::string shown = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  log("listening on http://" + shown + ":" + std::to_string(server.port()) + " with " + store->describe());

  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::unique_lock lock(m);
    if (done) return;
    log(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") + ": finishing the requests in flight");
    server.stop(GRACE);
    // Clients cannot hold the stop up past GRACE; only a database that stopped answering can. Every
    // answered submission is durable already, so ending here loses nothing that was promised.
    if (!cv.wait_for(lock, STOP_DEADLINE, [&] { return done; })) {
      writeAll("zenthrak-board: the stop deadline passed with the database still busy: exiting\n");
      _exit(1);
    }
  });

  server.run(service, o.threads);
  store.reset();  // stores what is queued; its answers go nowhere now
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_all();
  pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if no signal came
  waiter.join();
  log("stopped");
  return 0;
}
