// zenthrak-board: the Hall of Fame service as a process. Parses the command line, opens the store,
// serves until SIGTERM or SIGINT, then lets the requests in flight finish.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "board/options.h"
#include "board/service.h"
#include "board/store.h"

using namespace zk::board;

namespace {

// One write per line, so lines from request threads never interleave.
void say(const std::string& text) {
  std::string line = "zenthrak-board: " + text + "\n";
  ssize_t off = 0, n = ssize_t(line.size());
  while (off < n) {
    ssize_t w = ::write(STDERR_FILENO, line.data() + off, size_t(n - off));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    off += w;
  }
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

  // Signals go to one waiting thread only; request threads inherit the blocked mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (o.db == defaultDatabase()) {
    std::error_code ec;
    auto dir = std::filesystem::path(o.db.substr(7)).parent_path();
    std::filesystem::create_directories(dir, ec);
    if (ec) say("cannot create " + dir.string() + ": " + ec.message());
  }

  std::unique_ptr<Store> store;
  try {
    store = openStore(o.db, o.connections);
  } catch (const StoreError& e) {
    say(std::string("cannot open the database: ") + e.what());
    return 1;
  }

  httplib::Server svr;
  Service service(*store, o, say);
  service.install(svr);

  int port = o.port;
  errno = 0;
  bool bound = port == 0 ? (port = svr.bind_to_any_port(o.host)) > 0 : svr.bind_to_port(o.host, port);
  if (!bound) {
    int err = errno;
    say("cannot listen on " + o.host + ":" + std::to_string(o.port) +
            (err ? std::string(": ") + std::strerror(err) : std::string()));
    return 1;
  }
  std::string shown = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
  say("listening on http://" + shown + ":" + std::to_string(port) + " with " + store->describe());

  std::atomic<bool> done{false};
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (done) return;
    say(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
            ": finishing the requests in flight");
    // stop() is a no-op until the server runs; a signal right after binding must not be lost.
    while (!svr.is_running() && !done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    svr.stop();
  });

  bool ok = svr.listen_after_bind();  // returns once stopped and every worker has finished
  done = true;
  pthread_kill(waiter.native_handle(), SIGTERM);  // wakes the waiter if no signal came
  waiter.join();
  store.reset();
  if (!ok) {
    say("the server stopped unexpectedly");
    return 1;
  }
  say("stopped");
  return 0;
}
