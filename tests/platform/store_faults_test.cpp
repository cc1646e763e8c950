// The store under faults: a writer killed mid-write, a folder that cannot be written, values we never wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "app/app.h"
#include "game/flow.h"
#include "platform/store.h"
#include "support.h"

namespace zk {
namespace {

// Value k carries its own length and check, so a torn or mixed file cannot pass for any value.
std::string valueFor(long k) {
  std::string body(size_t(k * 7919 % (Store::MAX_VALUE - 64)), char('a' + k % 26));
  unsigned sum = 0;
  for (char c : body) sum = sum * 31 + unsigned(c);
  return std::to_string(k) + ":" + std::to_string(body.size()) + ":" + body + ":" + std::to_string(sum);
}

long parseValue(const std::string& v) {
  long k = std::stol(v.substr(0, v.find(':')));
  return valueFor(k) == v ? k : -1;
}

// Writes value k, k+1, ... until killed, telling the parent each number once it is on disk.
[[noreturn]] void writer(const std::filesystem::path& dir, long k, int tell) {
  Store s(dir);
  for (;; ++k)
    if (s.set("zenthrak-name", valueFor(k)) && s.flush() && ::write(tell, &k, sizeof k) != sizeof k) ::_exit(3);
}

TEST(StoreUnderKill, AValueReadAfterSigkillIsTheOldOrTheNewOneNeverEmptyOrTorn) {
  test::TempDir d;
  ASSERT_TRUE(Store(d.path).set("zenthrak-name", valueFor(0)));
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // The kill lands anywhere from before the first write to after a few; the window widens while no
  // write finishes (a sanitizer build, a loaded machine) and narrows again once they do.
  int maxDelayUs = 4000;
  long stored = 0;  // the number of the value on disk before this round
  int rounds = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // bounds the loop only
  for (; rounds < 150 && std::chrono::steady_clock::now() < until; ++rounds) {
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipefd[0]);
      writer(d.path, stored + 1, pipefd[1]);
    }
    ::close(pipefd[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxDelayUs)(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer failed on its own";
    long confirmed = stored;
    for (long k; ::read(pipefd[0], &k, sizeof k) == sizeof k;) confirmed = k;
    ::close(pipefd[0]);

    // A fresh store, as the next run of the game would open it.
    auto v = Store(d.path).get("zenthrak-name");
    ASSERT_TRUE(v.has_value()) << "round " << rounds;
    long k = parseValue(*v);
    ASSERT_TRUE(k == confirmed || k == confirmed + 1)
        << "round " << rounds << ": read value " << k << ", last confirmed " << confirmed;
    maxDelayUs = k == stored ? std::min(2 * maxDelayUs, 256000) : std::max(maxDelayUs / 2, 4000);
    stored = k;
  }
  EXPECT_GT(stored, 0) << "no write finished in " << rounds << " rounds";
  // Whatever the kills left behind, the next write and read work.
  {
    Store s(d.path);
    ASSERT_TRUE(s.set("zenthrak-name", "ACE"));
    ASSERT_TRUE(s.flush());
  }
  EXPECT_EQ(Store(d.path).get("zenthrak-name").value(), "ACE");
  // Nor do the temporary files of killed writers pile up: the next store clears them.
  for (auto& e : std::filesystem::directory_iterator(d.path))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// A started game whose store cannot take writes: the view switches, a game ends with a new hi-score
// and nothing reaches the error box; the values are only lost for the next run.
TEST(StoreThatCannotBeWritten, TheGamePlaysOnWithItsFallbacks) {
  test::TempDir d;
  std::ofstream(d.path / "file") << "a file where the folder should be";
  struct Case {
    const char* what;
    std::filesystem::path dir;
    bool readOnlyFolder;
  } cases[] = {{"folder path through a file", d.path / "file" / "zenthrak", false},
               {"read-only folder", d.path / "ro", true}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnlyFolder) {
      if (::geteuid() == 0) continue;  // root writes into read-only folders anyway
      std::filesystem::create_directory(c.dir);
      ::chmod(c.dir.c_str(), 0555);
    }
    VirtualClock clock;
    Timers timers(clock.fn());
    Store store(c.dir);
    Random random;
    App app(Services{timers, store, random, clock.fn()});
    ASSERT_TRUE(app.startup(1200, 1));
    EXPECT_EQ(app.game().view, View::hud);
    app.onKey("v", true, false);
    app.onKey("v", false, false);
    EXPECT_EQ(app.game().view, View::arcade);
    newGame(app.game());
    app.game().S.lives = 0;  // the last ball
    app.game().S.score = 4200;
    loseLife(app.game());
    for (int f = 1; f <= 120; f++) {
      clock.ms = f * 1000.0 / 60;
      timers.run();
      app.frame(clock.ms);
    }
    EXPECT_EQ(app.game().S.mode, Mode::over);
    EXPECT_EQ(app.game().hiScore, 4200);
    EXPECT_EQ(app.errorText(), "");
    store.flush();  // a folder that cannot be used takes no write at all, so there is no failed one to report
    EXPECT_FALSE(store.get("zenthrak-hi"));
    EXPECT_FALSE(store.get("zenthrak-view"));
    if (c.readOnlyFolder) ::chmod(c.dir.c_str(), 0755);
  }
}

// Values the game never wrote count as absent: no hi-score, the HUD view.
TEST(StoredValuesWeNeverWrote, CountAsAbsent) {
  const std::string veryLong(Store::MAX_VALUE, '9');
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"garbage", "x7#!"},
               {"negative", "-5"},
               {"signed", "+12"},
               {"blank inside", "1 2"},
               {"huge", "99999999999999999999"},
               {"past any game", "1000000000"},
               {"beyond 64 bits", "18446744073709551616"},
               {"NaN", "NaN"},
               {"infinity", "inf"},
               {"exponent", "1e5"},
               {"fraction", "12.5"},
               {"hexadecimal", "0x10"},
               {"non-UTF-8", "\xff\xfe\xc3"},
               {"NUL inside", std::string("12\0" "34", 5)},
               {"very long digits", veryLong},
               {"longer than the store takes", veryLong + "99"},
               {"empty", ""}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::World w;
    std::filesystem::create_directories(w.store.dir());
    for (const char* key : {"zenthrak-hi", "zenthrak-view"})
      std::ofstream(w.store.dir() / key, std::ios::binary) << c.bytes;
    App app(Services{w.timers, w.store, w.random, w.clock.fn()});
    ASSERT_TRUE(app.startup(1200, 1));
    EXPECT_EQ(app.game().hiScore, 0);
    EXPECT_EQ(app.game().view, View::hud);
  }
  // Our own forms still count, leading zeros and a line break of a hand edit included.
  for (auto [bytes, hi] : {std::pair{"7", 7LL}, {"0042", 42LL}, {"999999999", 999999999LL}, {"12\n", 12LL}}) {
    test::World w;
    ASSERT_TRUE(w.store.set("zenthrak-hi", bytes) && w.store.flush());
    App app(Services{w.timers, w.store, w.random, w.clock.fn()});
    ASSERT_TRUE(app.startup(1200, 1));
    EXPECT_EQ(app.game().hiScore, hi) << bytes;
  }
}

}  // namespace
}  // namespace zk
