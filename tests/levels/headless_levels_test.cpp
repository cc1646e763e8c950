// zenthrak-headless levels: JSON lines for handcrafted and generated rounds, and argument checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the levels command of the headless program through a shell and checks what it prints and
// how it exits. runLevels gathers both into a Result, whose code stays -1 if the command could not
// be started.
struct Result {
  std::string out;
  int code = -1;
};

Result runLevels(const std::string& args) {
  Result res;
  // The arguments go in unquoted so that the shell splits them: "1 2 3" arrives as three, an empty
  // string as none. Error text is dropped, which leaves standard output alone in the result.
  const std::string cmd = std::string(ZK_HEADLESS) + " levels " + args + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return res;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) res.out.append(buf, n);
  const int status = ::pclose(p);
  res.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return res;
}

TEST(HeadlessLevels, PrintsOneLinePerRound) {
  const Result r = runLevels("7 8");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "{\"round\": 7, \"name\": \"MEGA CORE\", \"pattern\": null, \"seed\": null, \"map\": [\"?ssssssssss?\", "
            "\"s8888888888s\", \"s8777777778s\", \"s87?6666?78s\", \"s8766xx6678s\", \"s87?6666?78s\", "
            "\"s8777777778s\", \"s8888888888s\", \"............\", \"....gggg....\"]}\n"
            "{\"round\": 8, \"name\": \"QUANTUM HIVE\", \"pattern\": \"rings\", \"seed\": \"11C43E80\", \"map\": "
            "[\"4..545454..5\", \".5x5....4x4.\", \"x7?.6767.?6x\", \"s..767676..s\", \"8s8.8181.1s1\", "
            "\".1s1....8s8.\", \"2..323232..3\"]}\n");
}

TEST(HeadlessLevels, SeedHasNoLeadingZeros) {
  const Result r = runLevels("21 21");  // seed 0x06F30C8F
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("\"seed\": \"6F30C8F\""), std::string::npos) << r.out;
}

// A refusal has to come before the first line is printed, hence exit code 2 together with empty
// output, even for a reversed range such as 5 2.
TEST(HeadlessLevels, RejectsBadArguments) {
  for (const char* args : {"", "1", "1 2 3", "a 2", "1 b", "-1 3", "5 2", "0 2147483647", "1x 2", "0x10 20"}) {
    const Result r = runLevels(args);
    EXPECT_EQ(r.code, 2) << "args: " << args;
    EXPECT_EQ(r.out, "") << "args: " << args;
  }
}

}  // namespace
