// The window's profiling sink: its switch and the records it writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "main/profile_sink.h"
#include "support.h"

namespace zk {
namespace {

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProfileSink, OffUnlessTheVariableNamesAFileItCanWrite) {
  test::TempDir dir;
  ::unsetenv("ZK_TEST_PROFILE");
  EXPECT_EQ(ProfileSink::fromEnv("ZK_TEST_PROFILE"), nullptr);
  ::setenv("ZK_TEST_PROFILE", "", 1);
  EXPECT_EQ(ProfileSink::fromEnv("ZK_TEST_PROFILE"), nullptr);
  ::setenv("ZK_TEST_PROFILE", (dir.path / "no-such-folder" / "p.tsv").c_str(), 1);
  EXPECT_EQ(ProfileSink::fromEnv("ZK_TEST_PROFILE"), nullptr);
  ::setenv("ZK_TEST_PROFILE", (dir.path / "p.tsv").c_str(), 1);
  EXPECT_NE(ProfileSink::fromEnv("ZK_TEST_PROFILE"), nullptr);
  ::unsetenv("ZK_TEST_PROFILE");
}

TEST(ProfileSink, OneLinePerFrameWithTheCompositorSplitOutOfTheFlush) {
  test::TempDir dir;
  auto path = dir.path / "p.tsv";
  {
    ProfileSink sink(std::fopen(path.c_str(), "w"));
    sink.note("first frame presented 120 ms after start");
    // The app's flush column held the compose and the present: 0.25 of it is the flush proper.
    sink.frame({1.5, 2.25, 0, 4.25}, 3, 1, 9.5, 130);
    sink.frame({0.5, 1, 0, 0.5}, 0.5, 0.125, 2, 146.75);  // a rounding-short flush never goes negative
  }
  EXPECT_EQ(readAll(path),
            "advance\trender\tplanet\tflush\tcompose\tpresent\tcpu\tat\n"
            "# first frame presented 120 ms after start\n"
            "1.500\t2.250\t0.000\t0.250\t3.000\t1.000\t9.500\t130.000\n"
            "0.500\t1.000\t0.000\t0.000\t0.500\t0.125\t2.000\t146.750\n");
}

}  // namespace
}  // namespace zk
