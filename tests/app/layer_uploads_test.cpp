// The compositors' dirty-layer rule: a layer nobody drew into this frame is not uploaded again.
#include <gtest/gtest.h>

#include "app/app.h"
#include "game/flow.h"
#include "platform/compositor.h"
#include "support.h"

namespace zk {
namespace {

TEST(UploadTracker, TakesALayerOnlyWhenItsPixelsMayHaveChanged) {
  struct Case {
    const char* what;
    void (*change)(Surface&);
    bool upload;
  } cases[] = {
      {"nothing", [](Surface&) {}, false},
      {"clear", [](Surface& s) { s.clear(); }, true},
      {"drawn over without a clear", [](Surface& s) { s.markDrawn(); }, true},
      {"direct pixel writes", [](Surface& s) { s.markDirty(); }, true},
      {"resize to the same size", [](Surface& s) { s.resize(s.width(), s.height()); }, true},
      {"resize", [](Surface& s) { s.resize(20, 10); }, true},
      {"replaced by another surface", [](Surface& s) { s = Surface(s.width(), s.height()); }, true},
  };
  for (const Case& c : cases) {
    UploadTracker tracker;
    Surface layer(30, 20);
    ASSERT_TRUE(tracker.take(0, layer)) << "the first frame uploads";
    EXPECT_FALSE(tracker.take(0, layer)) << "the same pixels twice";
    c.change(layer);
    EXPECT_EQ(tracker.take(0, layer), c.upload) << c.what;
    EXPECT_FALSE(tracker.take(0, layer)) << c.what << ", then nothing";
  }
}

TEST(UploadTracker, SlotsAreIndependentAndForgetUploadsAllAgain) {
  UploadTracker tracker;
  Surface a(4, 4), b(4, 4);
  tracker.take(0, a);
  EXPECT_TRUE(tracker.take(1, a)) << "another slot holds other pixels";
  b.clear();
  EXPECT_FALSE(tracker.take(0, a)) << "another surface changed, not this one";
  EXPECT_EQ(tracker.uploads(), 2u);
  tracker.forget();
  EXPECT_TRUE(tracker.take(0, a));
}

// Real frames of the game: which layers each view's render() draws into.
struct Frames : testing::Test {
  test::World w;
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  UploadTracker tracker;
  double t = 0;
  void SetUp() override { ASSERT_TRUE(app.startup(120, 1)); }
  // Runs one frame and says which of bg, planet, orbit, game, fx a compositor would upload.
  std::string frame() {
    t += 16;
    w.clock.ms = t;
    app.frame(t);
    Layers& L = app.layers();
    std::string up;
    int slot = 0;
    for (const Surface* s : {&L.bg, &L.planet, &L.orbit, &L.game, &L.fx}) up += tracker.take(slot++, *s) ? '1' : '0';
    return up;
  }
};

TEST_F(Frames, AFrameThatDrawsNothingIntoALayerUploadsNothingForIt) {
  struct Case {
    View view;
    bool playing;
    const char* uploads;  // bg planet orbit game fx
  } cases[] = {
      {View::arcade, false, "10011"},  // title: the orbit layer stays as it was, no planet here
      {View::arcade, true, "10011"},   // play: the field's art is copied over the game layer, no clear
      {View::hud, false, "10111"},
      {View::hud, true, "10111"},
  };
  for (const Case& c : cases) {
    setView(app.game(), c.view);
    if (c.playing) newGame(app.game());
    frame();
    EXPECT_EQ(frame(), c.uploads) << c.view << (c.playing ? " play" : " title");
    EXPECT_EQ(frame(), c.uploads) << c.view << (c.playing ? " play" : " title") << ", a frame later";
  }
}

}  // namespace
}  // namespace zk
