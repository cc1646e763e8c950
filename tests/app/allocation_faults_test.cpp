// Images that cannot be allocated (memory running out): the frame says so in the error box instead of
// leaving parts of the picture out, and once memory is there again the picture is whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/app.h"
#include "cairo_faults.h"
#include "render/busy_scene.h"
#include "support.h"

namespace zk {
namespace {

struct AppWorld : test::World {
  App app{Services{timers, store, random, clock.fn()}};
  AppWorld() { random.setSource([] { return 0.5; }); }
};

bool samePixels(const Surface& a, const Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.data() + size_t(y) * a.stride(), b.data() + size_t(y) * b.stride(), size_t(a.width()) * 4) != 0)
      return false;
  return true;
}

// Two games draw the same frames of a busy scene, whose caches (static art, brick images, ball sprites,
// the ledger, the animations' images) are all made on its first frame; one of them can have no image
// for that frame.
TEST(AllocationFaults, AnImageThatCannotBeMadeIsReportedAndMadeOnALaterFrame) {
  for (View view : {View::hud, View::arcade}) {
    SCOPED_TRACE(name(view));
    AppWorld whole, starved;
    for (AppWorld* w : {&whole, &starved}) {
      ASSERT_TRUE(w->app.startup(600, 1));
      w->app.frame(0);  // the title, with caches of its own
      test::busyScene(w->app.game(), view);
      // The fuse's sparks take a number each as drawn: the frame that failed took fewer.
      w->app.game().looks.setSource([] { return 0.5; });
      w->app.game().S.paused = true;  // the scene stands still; the animations go on, alike in both
    }
    test::refuseSurfaces = true;
    starved.app.frame(16);
    test::refuseSurfaces = false;
    EXPECT_NE(starved.app.errorText().find("cannot allocate"), std::string::npos) << starved.app.errorText();
    whole.app.frame(16);
    EXPECT_EQ(whole.app.errorText(), "");

    for (double t : {33.0, 50.0}) {
      whole.app.frame(t);
      starved.app.frame(t);
    }
    Layers &a = whole.app.layers(), &b = starved.app.layers();
    EXPECT_TRUE(samePixels(a.game, b.game));
    EXPECT_TRUE(samePixels(a.fx, b.fx));
    EXPECT_TRUE(samePixels(a.bg, b.bg));
    EXPECT_TRUE(samePixels(a.orbit, b.orbit));
  }
}

}  // namespace
}  // namespace zk
