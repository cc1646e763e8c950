// The service's command line and start-up failures: clear message, non-zero status, nothing served.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "board/backend.h"
#include "board/limit.h"
#include "board/options.h"
#include "board/store.h"

namespace zk::board::test {
namespace {

// Checks how the service treats bad settings and unusable surroundings, and the address and rate
// rules it applies to clients. The command-line and start-up tests run the real executable as a
// child process, mostly through runBoard, and judge it by exit status and captured output. The
// read-only test starts its own child instead, because it may have to change the user. The
// remaining tests call the parser, the address functions and the limiter in process, with no
// server running.
struct Outcome {
  // Stays -1 when the process was still running after the wait or died of a signal, so it can't
  // match an expected 0, 1 or 2.
  int status = -1;
  std::string out;
};

// Blocks until the service ends, 30 seconds at most. It suits runs that should fail or finish by
// themselves; a service that starts serving would use up the whole wait and come back with status
// -1.
Outcome runBoard(const std::vector<std::string>& args) {
  harness::TempDir d;
  std::vector<std::string> argv = {harness::Board::executable()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Declared after the folder, so it is destroyed first: a service still running is killed before
  // its log folder is removed.
  harness::Child c(argv, d.path / "out");
  auto st = c.wait(30);
  Outcome r;
  if (st && WIFEXITED(*st)) r.status = WEXITSTATUS(*st);
  r.out = harness::readFile(d.path / "out");
  return r;
}

// Status 2 marks a mistake on the command line, as distinct from the 1 that the start-up tests
// expect when valid settings can't be used.
TEST(BoardCommandLine, MistakesEndWithAMessageAndStatus2) {
  struct Case {
    std::vector<std::string> args;
    // A fragment to look for, since the output also carries the hint about --help.
    const char* says;
  } cases[] = {
      {{"--bogus"}, "unknown argument \"--bogus\""},
      {{"--listen"}, "--listen needs a value"},
      {{"--listen", "127.0.0.1"}, "--listen wants HOST:PORT"},
      {{"--listen", "127.0.0.1:99999"}, "--listen wants HOST:PORT"},
      {{"--listen", "example.org:80"}, "--listen wants HOST:PORT"},
      {{"--db", "mysql://root:secret@x/db"}, "--db wants sqlite:PATH or postgresql://..."},
      {{"--db", "sqlite:"}, "--db wants sqlite:PATH"},
      {{"--rate-limit", "-1"}, "--rate-limit wants a whole number"},
      {{"--rate-limit", "5x"}, "--rate-limit wants a whole number"},
      {{"--trust-proxy", "proxy.local"}, "--trust-proxy wants an IP address"},
      {{"--threads", "0"}, "--threads wants a whole number"},
      {{"--max-connections", "0"}, "--max-connections wants a whole number"},
      {{"--max-per-address", "x"}, "--max-per-address wants a whole number"},
      {{"--request-timeout", "0"}, "--request-timeout wants whole seconds"},
  };
  for (auto& c : cases) {
    Outcome r = runBoard(c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
    // Checked for each row, though only the mysql one puts this word on the command line.
    EXPECT_EQ(r.out.find("secret"), std::string::npos) << "a password must not be echoed";
  }
  Outcome help = runBoard({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: zenthrak-board"), std::string::npos);
}

// Calls the parser directly, so values such as port 9000 or the database URI are never opened.
TEST(BoardCommandLine, ParsesEverySetting) {
  auto p = parseOptions({"--listen", "[::1]:9000", "--db", "postgresql:///x", "--rate-limit", "0", "--trust-proxy",
                         "10.0.0.1", "--trust-proxy", "::ffff:10.0.0.2", "--threads", "8", "--connections", "3",
                         "--max-connections", "100", "--max-per-address", "7", "--request-timeout", "30"});
  // Stops here on an error, as the settings below would then say nothing about parsing.
  ASSERT_EQ(p.error, "");
  // The brackets only separate the IPv6 address from the port: "[::1]:9000" gives host "::1" and
  // port 9000.
  EXPECT_EQ(p.opts.host, "::1");
  EXPECT_EQ(p.opts.port, 9000);
  EXPECT_EQ(p.opts.db, "postgresql:///x");
  // Zero is a valid rate, unlike the -1 refused above; the limiter takes it as no limit.
  EXPECT_EQ(p.opts.rateLimit, 0);
  EXPECT_EQ(p.opts.trustProxy, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(p.opts.threads, 8);
  EXPECT_EQ(p.opts.connections, 3);
  EXPECT_EQ(p.opts.maxConnections, 100);
  EXPECT_EQ(p.opts.maxPerAddress, 7);
  EXPECT_EQ(p.opts.requestTimeout, 30);
}

TEST(BoardStartup, BusyPortOrUnusableDatabaseFailsWithTheReason) {
  harness::TempDir d;
  std::string db = "sqlite:" + (d.path / "b.sqlite").string();
  // Its constructor returns only once the service reports its port, so the port is surely taken
  // when the second instance starts.
  harness::Board first(db);
  // The port is taken before the database is touched: a second instance creates no file.
  const auto second = d.path / "second.sqlite";
  Outcome busy = runBoard({"--listen", "127.0.0.1:" + std::to_string(first.port()), "--db", "sqlite:" + second.string()});
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.out.find("Address already in use"), std::string::npos) << busy.out;
  EXPECT_FALSE(std::filesystem::exists(second));

  std::string notADb = (d.path / "junk").string();
  { std::ofstream(notADb) << std::string(4096, 'x'); }
  // Port 0 lets the system choose a free port, which leaves the database as the cause of the
  // failure.
  Outcome junk = runBoard({"--listen", "127.0.0.1:0", "--db", "sqlite:" + notADb});
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.out.find("cannot open the database"), std::string::npos) << junk.out;

  // The host is a folder with no PostgreSQL socket in it, so the connection fails without needing
  // a server. The password in the URI must not turn up in the message.
  Outcome noServer = runBoard({"--listen", "127.0.0.1:0", "--db",
                      "postgresql:///x?host=" + d.path.string() + "&user=u&password=hunter2"});
  EXPECT_EQ(noServer.status, 1);
  EXPECT_NE(noServer.out.find("cannot connect to PostgreSQL"), std::string::npos) << noServer.out;
  EXPECT_EQ(noServer.out.find("hunter2"), std::string::npos);
}

TEST(BoardStartup, ADatabaseThisUserCannotWriteIsAStartupError) {
  // Root writes anyway: then the service runs as nobody, on a file root keeps.
  harness::TempDir d;
  // mkdtemp creates the folder for its owner only; another user needs search permission on it to
  // reach the database and the copied program.
  std::filesystem::permissions(d.path, std::filesystem::perms(0755));
  const std::string path = (d.path / "ro.sqlite").string();
  {
    // The store is closed at the end of this block, before the file's permissions change and the
    // service opens it.
    auto made = openStore("sqlite:" + path, 1);
    made->submit({"KEPT", 5, 1, "web"});
  }
  // -1 tells Child to keep the current user, which is what happens when the test isn't run by
  // root.
  int uid = -1, gid = -1;
  std::string service = harness::Board::executable();
  if (::geteuid() == 0) {
    passwd* pw = ::getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    uid = int(pw->pw_uid);
    gid = int(pw->pw_gid);
    // A copy nobody can reach: the build may sit where only root may go (under /root, say).
    const auto copy = d.path / "zenthrak-board";
    std::filesystem::copy_file(service, copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
    service = copy.string();
  } else {
    std::filesystem::permissions(path, std::filesystem::perms(0444));
  }
  harness::Child c({service, "--listen", "127.0.0.1:0", "--db", "sqlite:" + path}, d.path / "out", uid, gid);
  auto st = c.wait(30);
  std::string out = harness::readFile(d.path / "out");
  // WEXITSTATUS has a meaning only after a normal exit, so that is established first.
  ASSERT_TRUE(st && WIFEXITED(*st)) << out;
  EXPECT_EQ(WEXITSTATUS(*st), 1) << out;
  EXPECT_NE(out.find("cannot open the database: " + path + " is read-only for this user"), std::string::npos) << out;
  // The failure must come before the service announces its port, not at the first write.
  EXPECT_EQ(out.find("listening"), std::string::npos) << out;
}

TEST(BoardAddresses, ClientBehindTrustedProxies) {
  std::vector<std::string> trusted = {"10.0.0.1", "10.0.0.2"};
  struct Case {
    const char* peer;
    const char* xff;
    const char* client;
  } cases[] = {
      {"192.0.2.5", "198.51.100.1", "192.0.2.5"},           // untrusted peer: header ignored
      {"10.0.0.1", "", "10.0.0.1"},                          // proxy without header: the proxy
      {"10.0.0.1", "198.51.100.1", "198.51.100.1"},
      {"10.0.0.1", "6.6.6.6, 198.51.100.1", "198.51.100.1"},  // client-written part is ignored
      {"10.0.0.1", "198.51.100.1, 10.0.0.2", "198.51.100.1"}, // chain of trusted proxies
      {"10.0.0.1", "junk", "10.0.0.1"},
      {"::ffff:10.0.0.1", "2001:db8::1", "2001:db8::1"},
      {"10.0.0.1", "[2001:DB8:0::1]", "2001:db8::1"},
  };
  for (auto& c : cases) EXPECT_EQ(clientAddress(c.peer, c.xff, trusted), c.client) << c.peer << " | " << c.xff;
}

// The time is passed in, so a minute of refilling is tested without sleeping. An empty result from
// take means admitted; otherwise it holds the seconds to wait.
TEST(BoardAddresses, BucketsRefillOverAMinute) {
  RateLimiter lim(3);
  auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lim.take("a", t0));
  auto wait = lim.take("a", t0);
  ASSERT_TRUE(wait);
  EXPECT_EQ(*wait, 20);                                   // one token every 20 s at 3 per minute
  EXPECT_FALSE(lim.take("b", t0));                        // others are not affected
  // After 19 of 20 seconds there is still less than one token. This refused attempt must not delay
  // the refill, as the next line is admitted at exactly 20.
  EXPECT_TRUE(lim.take("a", t0 + std::chrono::seconds(19)));
  EXPECT_FALSE(lim.take("a", t0 + std::chrono::seconds(20)));
  EXPECT_FALSE(RateLimiter(0).take("a", t0));             // 0: no limit
}

// With one request per minute and room for three clients, a refused client shows that it is
// remembered and an admitted one that its bucket is new.
TEST(BoardAddresses, AFullLimiterForgetsTheClientHeardFromLongestAgo) {
  RateLimiter lim(1, 3);
  auto t0 = RateLimiter::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_FALSE(lim.take("spent", t0));
  EXPECT_FALSE(lim.take("b", t0));
  EXPECT_FALSE(lim.take("c", t0));
  // Being refused also counts as being heard from, so the order from oldest to latest becomes b,
  // c, spent.
  EXPECT_TRUE(lim.take("spent", t0)) << "heard from again: now the latest";
  // Newcomers push out b and c, one each, never everybody at once.
  EXPECT_FALSE(lim.take("d", t0));
  // d has replaced b and e now replaces c, leaving spent, d and e.
  EXPECT_FALSE(lim.take("e", t0));
  EXPECT_EQ(lim.tracked(), 3u);
  EXPECT_TRUE(lim.take("spent", t0)) << "still remembered";
  EXPECT_TRUE(lim.take("d", t0));
  EXPECT_FALSE(lim.take("b", t0)) << "forgotten, so a fresh bucket";
}

// Addresses that share their first 64 bits map to one key, so changing the lower half of an IPv6
// address gives no new identity. 2001:db8:1:2 and 2001:db8:1:3 remain two clients.
TEST(BoardAddresses, OneClientIsAnIpv4AddressOrAnIpv6Network) {
  struct Case {
    const char* address;
    const char* key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
  };
  for (auto& c : cases) EXPECT_EQ(clientKey(c.address), c.key) << c.address;
}

}  // namespace
}  // namespace zk::board::test
