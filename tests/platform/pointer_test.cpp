// The pointer over the stage: out of the way in play, back when it moves or the game wants it.
#include <gtest/gtest.h>

#include "platform/pointer.h"

namespace zk {
namespace {

TEST(Pointer, HiddenInPlayOnlyOverTheStageAndAtRest) {
  PointerShow p;
  EXPECT_FALSE(p.visible(5000, true, false)) << "never moved: hidden in play from the start";
  EXPECT_TRUE(p.visible(5000, false, false)) << "outside the stage it always shows";
  EXPECT_TRUE(p.visible(5000, true, true)) << "title, game over, pause";
  p.moved(10000);
  struct Case {
    double now;
    bool visible;
  } cases[] = {{10000, true}, {10999, true}, {11000, false}, {60000, false}};
  for (auto c : cases) EXPECT_EQ(p.visible(c.now, true, false), c.visible) << c.now;
  p.moved(60000);
  EXPECT_TRUE(p.visible(60500, true, false)) << "each move brings it back";
}

}  // namespace
}  // namespace zk
