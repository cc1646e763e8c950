// Key-value store: round trip, failures told from missing values, atomic ordered writes, unsafe keys refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include <filesystem>
#include <fstream>

#include "platform/store.h"
#include "support.h"

namespace zk {
namespace {

TEST(Store, RoundTripAndOverwrite) {
  test::TempDir d;
  Store s(d.path / "cfg");  // folder made on first write
  EXPECT_FALSE(s.get("zenthrak-hi"));
  ASSERT_TRUE(s.set("zenthrak-hi", "12345"));
  ASSERT_TRUE(s.set("zenthrak-view", "arcade"));
  ASSERT_TRUE(s.set("zenthrak-hi", "99"));
  EXPECT_EQ(s.get("zenthrak-hi").value(), "99");
  EXPECT_EQ(s.get("zenthrak-view").value(), "arcade");
  // A second store on the same folder (the next run, once this one's writes are done) sees the values.
  ASSERT_TRUE(s.flush());
  EXPECT_EQ(Store(d.path / "cfg").get("zenthrak-hi").value(), "99");
  // No temporary files left behind.
  for (auto& e : std::filesystem::directory_iterator(d.path / "cfg"))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
}

TEST(Store, KeysThatCouldLeaveTheFolderAreRefused) {
  test::TempDir d;
  Store s(d.path / "cfg");
  for (const char* key : {"", "../evil", "a/b", "/etc/passwd", "UPPER", "dot.key", "sp ace"}) {
    EXPECT_FALSE(s.set(key, "x")) << key;
    EXPECT_FALSE(s.get(key)) << key;
  }
  EXPECT_FALSE(std::filesystem::exists(d.path / "evil"));
}

TEST(Store, UnusableFolderReadsEmptyAndWritesFail) {
  test::TempDir d;
  std::ofstream(d.path / "file") << "not a folder";
  Store blocked(d.path / "file" / "cfg");
  EXPECT_FALSE(blocked.set("zenthrak-name", "ACE"));
  EXPECT_FALSE(blocked.get("zenthrak-name"));
  Store none{std::filesystem::path{}};
  EXPECT_FALSE(none.set("zenthrak-name", "ACE"));
  EXPECT_FALSE(none.get("zenthrak-name"));
}

TEST(Store, FailedWriteKeepsTheOldValue) {
  test::TempDir d;
  Store s(d.path);
  ASSERT_TRUE(s.set("zenthrak-hi", "500"));
  ASSERT_TRUE(s.flush());
  // A file size limit makes the temporary file's write fail, even for root.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  tiny.rlim_cur = 2;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  ASSERT_TRUE(s.set("zenthrak-hi", "900000"));  // queued
  bool flushed = s.flush();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(flushed);
  EXPECT_EQ(Store(d.path).get("zenthrak-hi").value(), "500");
  for (auto& e : std::filesystem::directory_iterator(d.path))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  EXPECT_TRUE(s.flush());  // a failure is reported once
}

TEST(Store, WritesLandInOrderAndReadsSeeThemAtOnce) {
  test::TempDir d;
  {
    Store s(d.path);
    for (int i = 1; i <= 50; i++) {
      ASSERT_TRUE(s.set("zenthrak-hi", std::to_string(i)));
      ASSERT_TRUE(s.set("zenthrak-view", i % 2 ? "arcade" : "hud"));
      EXPECT_EQ(s.get("zenthrak-hi").value_or(""), std::to_string(i));
    }
  }  // the store finishes its queue before it goes
  Store next(d.path);
  EXPECT_EQ(next.get("zenthrak-hi").value_or(""), "50");
  EXPECT_EQ(next.get("zenthrak-view").value_or(""), "hud");
}

TEST(Store, OnlyRegularFilesAreReadAndNothingWaits) {
  test::TempDir d;
  ASSERT_EQ(::mkfifo((d.path / "zenthrak-hi").c_str(), 0600), 0);
  std::filesystem::create_directory(d.path / "zenthrak-view");
  Store s(d.path);
  // A blocking open of the pipe would never return: read on a thread and give up on it if it hangs.
  auto reading = std::make_shared<std::promise<Store::Read::Status>>();
  auto got = reading->get_future();
  std::thread([&s, reading] { reading->set_value(s.read("zenthrak-hi").status); }).detach();
  ASSERT_EQ(got.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "reading a pipe blocked";
  EXPECT_EQ(got.get(), Store::Read::failed);
  EXPECT_EQ(s.read("zenthrak-view").status, Store::Read::failed);
  EXPECT_EQ(s.read("zenthrak-name").status, Store::Read::missing);
  EXPECT_FALSE(s.get("zenthrak-hi"));
}

TEST(Store, StaleTemporaryFilesOfOursAreRemovedAtStart) {
  test::TempDir d;
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), live = std::to_string(::getppid());
  struct Case {
    std::string name;
    bool kept;
  } cases[] = {
      {".zenthrak-hi.tmp" + dead, false},
      {".zenthrak-view.tmp" + dead + "-7", false},
      {".zenthrak-hi.tmp" + live + "-1", true},  // a writer that still runs
      {".zenthrak-hi.tmp" + std::to_string(::getpid()) + "-99", true},
      {".zenthrak-hi.tmp", true},
      {".Other.tmp" + dead, true},
      {"zenthrak-hi.tmp" + dead, true},
      {".zenthrak-hi.tmp" + dead + "-x", true},
      {"zenthrak-hi", true},
  };
  for (auto& c : cases) std::ofstream(d.path / c.name) << "1";
  Store s(d.path);
  for (auto& c : cases) EXPECT_EQ(std::filesystem::exists(d.path / c.name), c.kept) << c.name;
}

TEST(Store, OversizedValuesAreRefusedAndOversizedFilesReadAsEmpty) {
  test::TempDir d;
  Store s(d.path);
  EXPECT_FALSE(s.set("zenthrak-name", std::string(Store::MAX_VALUE + 1, 'a')));
  std::ofstream(d.path / "zenthrak-name") << std::string(Store::MAX_VALUE + 10, 'b');
  EXPECT_FALSE(s.get("zenthrak-name"));
}

TEST(Store, DefaultFolderFollowsXdgConfigHome) {
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(Store::defaultDir(), std::filesystem::path("/tmp/xdg-test/zenthrak"));
  ::setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored, as the XDG rules say
  ::setenv("HOME", "/home/p", 1);
  EXPECT_EQ(Store::defaultDir(), std::filesystem::path("/home/p/.config/zenthrak"));
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace zk
