// Key-value store: round trip, failures counted as empty, atomic replacement, unsafe keys refused.
#include <gtest/gtest.h>
#include <unistd.h>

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
  // A second store on the same folder (the next run) sees the values.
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
  // Block the temporary file's name with a folder: the write fails even for root.
  std::filesystem::create_directory(d.path / (".zenthrak-hi.tmp" + std::to_string(::getpid())));
  EXPECT_FALSE(s.set("zenthrak-hi", "900"));
  EXPECT_EQ(s.get("zenthrak-hi").value(), "500");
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
