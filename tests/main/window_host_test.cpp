// The window host without a display: it ends with its fatal message instead of running unseen.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support.h"

namespace zk {
namespace {

TEST(WindowHost, WithoutADisplayEndsWithTheFatalMessage) {
  struct Case {
    const char* what;
    const char* env;  // set on top of an environment with no display
  } cases[] = {
      {"no display at all", ""},
      {"the offscreen driver asked for", "SDL_VIDEODRIVER=offscreen"},
      {"the dummy driver asked for", "SDL_VIDEODRIVER=dummy"},
  };
  for (auto& c : cases) {
    test::TempDir d;
    // timeout bounds a host that would run for ever; 124 is its status then.
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=zk-silent XDG_CONFIG_HOME=" +
                      d.path.string() + " " + c.env + " timeout 60 " + ZK_WINDOW + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    int st = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(st)) << c.what;
    EXPECT_EQ(WEXITSTATUS(st), 101) << c.what << "\n" << out;
    EXPECT_NE(out.find("zenthrak: error while running Zenthrak: no display"), std::string::npos) << c.what << "\n" << out;
  }
}

}  // namespace
}  // namespace zk
