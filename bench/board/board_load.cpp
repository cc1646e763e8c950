// Load generator for zenthrak-board: starts the service on loopback (SQLite file or a throwaway
// PostgreSQL), drives it with N keep-alive connections for a bounded time, GET:POST 9:1, and prints
// requests per second, p50/p99 latency per method, error answers and the service's CPU time.
//   zenthrak-board-load [--backend sqlite|postgresql] [--connections 32] [--seconds 20]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/harness.h"

using namespace zk::board;
using Clock = std::chrono::steady_clock;

namespace {

// Measures how the score service holds up under parallel clients. main() starts the service on the
// chosen database, seeds it, then runs one thread per connection until a shared stop flag is set.
// Each thread writes only to its own Tally, and these are merged after the joins, so the vectors
// need no lock. The service's CPU time is read before and after the load, while its process still
// exists.
struct Tally {
  std::vector<double> get, post;  // latencies in ms
  long errors = 0;
};

// Sorts the caller's vector in place and picks index p * size, capped at the last element: 200
// values at p 0.99 give index 198. An empty vector gives 0.
double pct(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// User and system CPU seconds of a running process, from /proc.
double cpuSeconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  // The second field is the program name in parentheses and may itself hold spaces or parentheses,
  // so parsing starts after the last one.
  auto close = s.rfind(')');
  std::istringstream in(s.substr(close + 2));
  std::string skip;
  // Skips fields 3 to 13; the next two are user and system time in clock ticks.
  for (int i = 0; i < 11; ++i) in >> skip;
  double ut = 0, st = 0;
  in >> ut >> st;
  return (ut + st) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  std::string backend = "sqlite";
  int connections = 32;
  double seconds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--backend") backend = v;
    else if (a == "--connections") connections = std::clamp(std::atoi(v.c_str()), 1, 256);
    else if (a == "--seconds") seconds = std::clamp(std::atof(v.c_str()), 1.0, 120.0);
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }

  // The directory and the cluster are declared before the board, so they are destroyed after it
  // and outlive the service using them.
  harness::TempDir dir;
  std::unique_ptr<harness::PgCluster> pg;
  std::string db;
  if (backend == "postgresql") {
    pg = std::make_unique<harness::PgCluster>();
    db = pg->createDatabase();
  } else {
    db = "sqlite:" + (dir.path / "load.sqlite").string();
  }
  harness::Board board(db, {"--rate-limit", "0"});
  int port = board.port();

  // A realistic table: a few thousand entries already there.
  {
    // Seeding finishes before the CPU baseline and the start time are taken, so it counts in
    // neither.
    httplib::Client cli("127.0.0.1", port);
    for (int i = 0; i < 2000; ++i)
      cli.Post("/api/scores",
               nlohmann::ordered_json{{"name", "SEED" + std::to_string(i)}, {"score", 1000 + i * 37 % 900000},
                                      {"round", 1 + i % 40}, {"platform", "linux"}}
                   .dump(),
               "application/json");
  }

  double cpu0 = cpuSeconds(board.process().pid());
  std::atomic<bool> stop{false};
  // Sized before any thread starts, since a later resize would invalidate the references the
  // threads hold.
  std::vector<Tally> tallies(connections);
  std::vector<std::thread> ts;
  auto start = Clock::now();
  for (int c = 0; c < connections; ++c)
    ts.emplace_back([&, c] {
      httplib::Client cli("127.0.0.1", port);
      cli.set_keep_alive(true);
      // A fixed seed per connection repeats the same sequence of methods and values in each run,
      // though how many requests get sent varies.
      std::mt19937 rng(c + 1);
      Tally& t = tallies[c];
      // The flag is checked between requests, so one already in flight completes and is counted.
      for (long n = 0; !stop; ++n) {
        bool post = rng() % 10 == 0;
        auto t0 = Clock::now();
        httplib::Result r = post ? cli.Post("/api/scores",
                                            nlohmann::ordered_json{{"name", "LOAD" + std::to_string(c)},
                                                                   {"score", 1 + rng() % 1'000'000},
                                                                   {"round", 1 + rng() % 99},
                                                                   {"platform", "web"}}
                                                .dump(),
                                            "application/json")
                                 : cli.Get("/api/scores");
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // An empty result means no response arrived. Failed requests count as errors and their
        // latency is still recorded.
        if (!r || r->status != 200) ++t.errors;
        (post ? t.post : t.get).push_back(ms);
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : ts) t.join();
  // Taken after the joins, so the time includes those last requests and can exceed the seconds
  // asked for.
  double wall = std::chrono::duration<double>(Clock::now() - start).count();
  // Must come before board.stop(), because the process's /proc entry goes away with it.
  double cpu = cpuSeconds(board.process().pid()) - cpu0;
  board.stop();

  Tally all;
  for (auto& t : tallies) {
    all.get.insert(all.get.end(), t.get.begin(), t.get.end());
    all.post.insert(all.post.end(), t.post.begin(), t.post.end());
    all.errors += t.errors;
  }
  double total = double(all.get.size() + all.post.size());
  std::printf("backend %s, %d connections, %.1f s\n", backend.c_str(), connections, wall);
  std::printf("  requests/s %.0f  (GET %zu, POST %zu, errors %ld)\n", total / wall, all.get.size(), all.post.size(),
              all.errors);
  std::printf("  GET  p50 %.2f ms  p99 %.2f ms\n", pct(all.get, 0.5), pct(all.get, 0.99));
  std::printf("  POST p50 %.2f ms  p99 %.2f ms\n", pct(all.post, 0.5), pct(all.post, 0.99));
  // For example, 2 s of CPU over 100000 requests is 20 us each.
  std::printf("  service CPU %.2f s = %.1f us per request\n", cpu, total > 0 ? cpu / total * 1e6 : 0);
  // A single failed request makes the exit status 1.
  return all.errors ? 1 : 0;
}
