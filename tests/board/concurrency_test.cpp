// The board under concurrency and crashes: two instances on one database, SIGKILL mid-stream, SIGTERM.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "board/backend.h"

namespace zk::board::test {
namespace {

using Concurrency = Backend;

TEST_P(Concurrency, TwoInstancesOnOneDatabaseHandOutOneConsistentRanking) {
  std::string db = freshDb();
  harness::Board a(db, {"--rate-limit", "0"});
  harness::Board b(db, {"--rate-limit", "0"});
  // Equal scores make every rank depend on the exact order of arrival: any two submitters that
  // overlapped without being serialised would be told the same rank.
  constexpr int THREADS = 6, EACH = 8;
  std::mutex m;
  std::vector<std::pair<int, std::string>> told;  // (rank, name)
  std::atomic<int> failures{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < THREADS; ++t)
    ts.emplace_back([&, t] {
      int port = t % 2 ? a.port() : b.port();
      for (int i = 0; i < EACH; ++i) {
        std::string name = "P" + std::to_string(t) + "-" + std::to_string(i);
        Reply r = submit(port, name, 7777);
        if (r.status != 200) {
          ++failures;
          continue;
        }
        std::lock_guard lock(m);
        told.emplace_back(r.body["rank"].get<int>(), name);
      }
    });
  for (auto& t : ts) t.join();
  ASSERT_EQ(failures, 0);
  std::sort(told.begin(), told.end());
  ASSERT_EQ(told.size(), size_t(THREADS * EACH));
  for (size_t i = 0; i < told.size(); ++i) ASSERT_EQ(told[i].first, int(i) + 1) << "ranks must be 1..n once each";

  // The stored order agrees with every rank handed out, and both instances list the same top.
  std::vector<std::string> stored = harness::namesInRankOrder(db);
  ASSERT_EQ(stored.size(), told.size());
  for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(stored[i], told[i].second);
  Reply la = request(a.port(), "GET", "/api/scores"), lb = request(b.port(), "GET", "/api/scores");
  EXPECT_EQ(la.body, lb.body);
  ASSERT_EQ(la.body["scores"].size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(la.body["scores"][i]["name"], told[i].second);
}

TEST_P(Concurrency, EveryAnsweredSubmissionSurvivesSigkill) {
  std::string db = freshDb();
  std::set<std::string> answered;
  std::mutex m;
  {
    harness::Board board(db, {"--rate-limit", "0"});
    std::atomic<bool> stop{false};
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t)
      ts.emplace_back([&, t] {
        for (int i = 0; i < 500 && !stop; ++i) {
          std::string name = "K" + std::to_string(t) + "-" + std::to_string(i);
          if (submit(board.port(), name, 1000 + i).status == 200) {
            std::lock_guard lock(m);
            answered.insert(name);
          }
        }
      });
    // Kill while submissions are in flight: wait for some answers, bounded by a count of polls.
    for (int i = 0; i < 6000; ++i) {
      {
        std::lock_guard lock(m);
        if (answered.size() >= 40) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    board.process().signal(SIGKILL);
    auto st = board.process().wait(30);
    stop = true;
    for (auto& t : ts) t.join();
    ASSERT_TRUE(st && WIFSIGNALED(*st) && WTERMSIG(*st) == SIGKILL);
  }
  ASSERT_GE(answered.size(), 40u);

  // A new instance opens the same database: every answered submission is there, and it works on.
  harness::Board again(db, {"--rate-limit", "0"});
  auto stored = harness::namesInRankOrder(db);
  std::set<std::string> have(stored.begin(), stored.end());
  for (auto& n : answered) EXPECT_TRUE(have.count(n)) << n << " was answered 200 but is lost";
  Reply r = submit(again.port(), "AFTER", 1);
  ASSERT_EQ(r.status, 200) << r.raw;
  EXPECT_EQ(r.body["rank"], int(stored.size()) + 1);
  if (GetParam() == "sqlite") {
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str() + 7, &s, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(s, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(s);
  }
}

// Raw socket, so a request can be left half sent.
int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_P(Concurrency, SigtermFinishesTheRequestInFlightThenExits) {
  std::string db = freshDb();
  harness::Board board(db, {"--rate-limit", "0"});
  std::string body = submission("INFLIGHT", 4242);
  std::string head = "POST /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  int fd = connectTo(board.port());
  ASSERT_GE(fd, 0);
  auto send = [fd](const std::string& s) { return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); };
  auto receive = [fd](const char* until) {
    std::string reply;
    char buf[4096];
    for (ssize_t n; reply.find(until) == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0;)
      reply.append(buf, size_t(n));
    return reply;
  };
  // A first request on the connection puts a worker on it; the pauses only let the server reach the
  // state under test (a half-read body) before the signal, and cannot make a broken server pass.
  ASSERT_TRUE(send("GET /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  ASSERT_NE(receive("{\"scores\":[]}").find("200 OK"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(send(head + body.substr(0, 10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  board.process().signal(SIGTERM);
  // Once the listener is closed, new connections are refused; the half-sent request is still served.
  bool refused = false;
  for (int i = 0; i < 2000 && !refused; ++i) {
    int probe = connectTo(board.port());
    if (probe < 0) refused = true; else ::close(probe);
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(refused);
  ASSERT_TRUE(send(body.substr(10)));
  std::string reply = receive("}]}");
  ::close(fd);
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
  auto st = board.process().wait(30);
  ASSERT_TRUE(st);
  EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << board.log();
  EXPECT_EQ(harness::namesInRankOrder(db), std::vector<std::string>{"INFLIGHT"});
}

ZK_BOARD_BACKENDS(Concurrency);

}  // namespace
}  // namespace zk::board::test
