// Clients that take their time or never finish: they cost the service no thread, a deadline ends
// them, caps bound how many one client may open, and a stop does not wait for them.
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "board/backend.h"

namespace zk::board::test {
namespace {

std::string sqliteDb(const harness::TempDir& d) { return "sqlite:" + (d.path / "b.sqlite").string(); }

const std::string PARTIAL_HEAD = "POST /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Ty";
const std::string PARTIAL_BODY =
    "POST /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 60\r\n\r\n{\"na";

// Opens `n` connections from `from`, each sent `start` (nothing when empty).
std::vector<std::unique_ptr<harness::Raw>> openMany(int port, int n, const std::string& start = {},
                                                    const std::string& from = {}) {
  std::vector<std::unique_ptr<harness::Raw>> out;
  for (int i = 0; i < n; ++i) {
    out.push_back(std::make_unique<harness::Raw>(port, from));
    if (!out.back()->connected() || (!start.empty() && !out.back()->send(start))) break;
  }
  return out;
}

bool served(harness::Raw& c) {
  return c.send("GET /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") &&
         harness::statuses(c.receive("\"scores\":")) == std::vector<int>{200};
}

TEST(SlowClients, WaitingConnectionsDoNotHoldOthersUp) {
  harness::TempDir d;
  harness::Board board(sqliteDb(d), {"--rate-limit", "0", "--request-timeout", "300", "--max-per-address", "1000"});
  // More than any pool of threads would hold: idle ones, ones stuck in their head, ones stuck in
  // their body.
  auto idle = openMany(board.port(), 300);
  auto head = openMany(board.port(), 100, PARTIAL_HEAD);
  auto body = openMany(board.port(), 100, PARTIAL_BODY);
  ASSERT_EQ(idle.size() + head.size() + body.size(), 500u);

  EXPECT_EQ(request(board.port(), "GET", "/api/scores").status, 200);
  EXPECT_EQ(submit(board.port(), "PROMPT", 100).status, 200);
  // None of the waiting ones was dropped to make room.
  for (auto* group : {&idle, &head, &body})
    for (auto& c : *group) EXPECT_TRUE(c->open());
}

TEST(SlowClients, TheDeadlineCoversTheWholeRequest) {
  harness::TempDir d;
  harness::Board board(sqliteDb(d), {"--rate-limit", "0", "--request-timeout", "1"});
  // A client that keeps sending, one byte at a time: each read is quick, the request never ends.
  harness::Raw trickle(board.port());
  ASSERT_TRUE(trickle.send("GET /api/scores HTTP/1.1\r\n"));
  const std::string longHead = "X-Slow: " + std::string(400, 'a') + "\r\n\r\n";
  std::size_t sent = 0;
  for (; sent < longHead.size() && trickle.open(); ++sent) {
    ASSERT_TRUE(trickle.send(longHead.substr(sent, 1)) || !trickle.open());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LT(sent, longHead.size()) << "the trickle was never cut off";
  EXPECT_TRUE(trickle.closes());
  // Connections that never say anything, or stop in the middle of a body, end the same way.
  harness::Raw silent(board.port()), halfBody(board.port());
  ASSERT_TRUE(halfBody.send(PARTIAL_BODY));
  EXPECT_TRUE(silent.closes());
  EXPECT_TRUE(halfBody.closes());

  EXPECT_EQ(request(board.port(), "GET", "/api/scores").status, 200);
  board.stop();
  EXPECT_NE(board.log().find(" GET /api/scores 408 "), std::string::npos) << board.log();
  EXPECT_NE(board.log().find(" POST /api/scores 408 "), std::string::npos) << board.log();
}

TEST(SlowClients, ConnectionsAreCappedPerClientAndInAll) {
  harness::TempDir d;
  harness::Board board(sqliteDb(d), {"--rate-limit", "0", "--request-timeout", "300", "--max-per-address", "3",
                                     "--max-connections", "5"});
  int port = board.port();
  auto first = openMany(port, 3, {}, "127.0.0.1");
  for (auto& c : first) EXPECT_TRUE(served(*c));
  harness::Raw fourth(port, "127.0.0.1");
  EXPECT_TRUE(fourth.closes()) << "over the cap of one client";
  auto second = openMany(port, 2, {}, "127.0.0.2");
  for (auto& c : second) EXPECT_TRUE(served(*c));
  harness::Raw sixth(port, "127.0.0.3");
  EXPECT_TRUE(sixth.closes()) << "over the cap in all";

  // A connection that ends gives its place back, to a new one of the same client.
  first.pop_back();
  bool again = false;
  for (int i = 0; i < 200 && !again; ++i) {
    harness::Raw next(port, "127.0.0.1");
    again = served(next);
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (again) break;
  }
  EXPECT_TRUE(again);
}

TEST(SlowClients, ATrustedProxyIsCappedOnlyInAll) {
  harness::TempDir d;
  harness::Board board(sqliteDb(d), {"--rate-limit", "0", "--request-timeout", "300", "--max-per-address", "2",
                                     "--max-connections", "4", "--trust-proxy", "127.0.0.1"});
  auto proxy = openMany(board.port(), 4, {}, "127.0.0.1");
  for (auto& c : proxy) EXPECT_TRUE(served(*c));
  harness::Raw fifth(board.port(), "127.0.0.1");
  EXPECT_TRUE(fifth.closes());
}

TEST(SlowClients, SigtermEndsTheServiceWhateverTheClientsDo) {
  harness::TempDir d;
  harness::Board board(sqliteDb(d), {"--rate-limit", "0", "--request-timeout", "600", "--max-per-address", "1000"});
  auto idle = openMany(board.port(), 50);
  auto head = openMany(board.port(), 20, PARTIAL_HEAD);
  auto body = openMany(board.port(), 20, PARTIAL_BODY);
  // One that has been answered and keeps its connection.
  harness::Raw kept(board.port());
  ASSERT_TRUE(served(kept));
  board.process().signal(SIGTERM);
  auto st = board.process().wait(30);
  ASSERT_TRUE(st) << "still running with clients connected";
  EXPECT_TRUE(WIFEXITED(*st) && WEXITSTATUS(*st) == 0) << board.log();
  EXPECT_NE(board.log().find("stopped"), std::string::npos);
  for (auto* group : {&idle, &head, &body})
    for (auto& c : *group) EXPECT_TRUE(c->closes());
}

}  // namespace
}  // namespace zk::board::test
