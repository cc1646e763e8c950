// The options overlay as drawn on the fx layer, in both looks and at both pixel ratios: the dimmed stage,
// the panel, the selected row, a volume's steps and a switched-on value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/app.h"
#include "game/flow.h"
#include "game/input.h"
#include "render/render.h"
#include "support.h"

namespace zk {
namespace {

using L = OptionsLayout;
using Px = Surface::RGBA;

// Every test runs once per pairing of view and pixel ratio, on an app brought to the title with
// the options already open. A test sends keys through keyDown or changes a setting directly, calls
// draw to render a frame, then samples the fx layer at points worked out from OptionsLayout.
// Samples show the state as of the last draw, so each change needs a new one before it is probed.
// Most checks use brightness or channel-spread thresholds, which lets both views share them.
struct Look {
  View view;
  double dpr;
};

class OptionsOverlay : public testing::TestWithParam<Look> {
 protected:
  // Declaration order matters: app's services are built from w, and g refers into app.
  test::World w;
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  Game& g = app.game();

  void SetUp() override {
    // The view reaches the app only through the store, so it must be written before startup.
    w.store.set("zenthrak-view", std::string(name(GetParam().view)));
    ASSERT_TRUE(app.startup(1200, GetParam().dpr));
    toTitle(g);
    keyDown(g, "o", false);
    ASSERT_TRUE(g.options.open);
  }
  void draw() {
    render(g, app.layers(), app.actors());
    if (const char* dir = std::getenv("ZK_TEST_PNG_DIR"))
      app.layers().fx.writePng((std::string(dir) + "/options-" + std::string(name(GetParam().view)) + "-" +
                                std::to_string(int(GetParam().dpr)) + ".png").c_str());
  }
  // Takes stage units and truncates to a layer pixel: at scale 2, (6, 794) reads pixel (12, 1588).
  Px at(double x, double y) { return app.layers().fx.at(int(x * g.scale), int(y * g.scale)); }
  static int light(Px p) { return (p.r + p.g + p.b) / 3; }
  // The brightest pixel of a stage box, by mean channel, among pixels that show.
  int brightest(double x0, double y0, double x1, double y1) {
    int best = 0;
    // Steps of half a layer pixel, 0.25 stage units at scale 2, skip no pixel. The alpha test
    // leaves out the half-dark backdrop, and a box with nothing opaque gives 0.
    for (double y = y0; y < y1; y += 0.5 / g.scale)
      for (double x = x0; x < x1; x += 0.5 / g.scale)
        if (Px p = at(x, y); p.a > 200) best = std::max(best, light(p));
    return best;
  }
  // The middle of volume step i (0..9) of row r.
  static std::pair<double, double> stepAt(OptionRow r, int i) {
    // One STEP_W is taken off each end of the value column and the rest is split into ten cells;
    // step 5 is centred 5.5 cells in.
    const double cell = (L::VALUE_W - 2 * L::STEP_W) / 10;
    return {L::VALUE_X + L::STEP_W + (i + 0.5) * cell, L::rowTop(int(r)) + L::ROW / 2 - 5};
  }
};

TEST_P(OptionsOverlay, DimsTheStageAndShowsEveryRow) {
  draw();
  const Px outside = at(6, 794);
  EXPECT_NEAR(outside.a, 128, 4) << "half-dark over the stage";
  EXPECT_LT(light(outside), 10);
  const Px body = at(L::X + L::WIDTH - 40, L::Y + L::HEIGHT - 12);
  EXPECT_GT(body.a, 200) << "the panel is nearly opaque";
  EXPECT_LT(light(body), 40);
  for (int i = 0; i < OPTION_ROWS; ++i)
    EXPECT_GT(brightest(L::X + L::PAD, L::rowTop(i) + 8, L::X + 200, L::rowTop(i) + L::ROW - 8), 120)
        << "row " << OptionRow(i) << " has its label";
}

// The same spot of one row, selected and not: the highlight follows the selection.
TEST_P(OptionsOverlay, TheSelectedRowStandsOut) {
  // Row 1 is probed throughout: unselected, selected after one ArrowDown, then left behind after
  // the second, when its exact colour must return.
  auto ground = [&](int row) { return at(L::X + L::PAD / 2 + 12, L::rowTop(row) + 4); };
  draw();
  const Px first = ground(1);
  keyDown(g, "ArrowDown", false);
  draw();
  const Px selected = ground(1);
  EXPECT_GT(std::abs(selected.r - first.r) + std::abs(selected.g - first.g) + std::abs(selected.b - first.b), 20);
  keyDown(g, "ArrowDown", false);
  draw();
  const Px after = ground(1);
  EXPECT_EQ(std::make_tuple(after.r, after.g, after.b), std::make_tuple(first.r, first.g, first.b));
}

TEST_P(OptionsOverlay, AVolumeShowsItsStepsAndASwitchItsState) {
  keyDown(g, "ArrowDown", false);  // music
  for (int i = 0; i < 4; ++i) keyDown(g, "ArrowLeft", true);
  ASSERT_EQ(g.settings.music, 60);
  draw();
  // At 60 steps 0 to 5 are lit, so 5 and 6 lie on either side of the edge.
  auto [x5, y5] = stepAt(OptionRow::music, 5);
  auto [x6, y6] = stepAt(OptionRow::music, 6);
  EXPECT_GT(light(at(x5, y5)), 120) << "the sixth step is lit at 60 %";
  EXPECT_LT(light(at(x6, y6)), light(at(x5, y5)) - 60) << "the seventh is not";
  auto [xm, ym] = stepAt(OptionRow::master, 9);
  EXPECT_GT(light(at(xm, ym)), 120) << "master at 100 % lights the last step";

  // OFF, then ON in the look's switched-on colour.
  const double y = L::rowTop(int(OptionRow::flashing)), right = L::X + L::WIDTH - L::PAD;
  // Measures the widest gap between channels, so any grey scores 0 whatever its brightness, while
  // (22, 189, 250) scores 228.
  auto colourful = [&] {
    int most = 0;
    for (double yy = y + 8; yy < y + L::ROW - 8; yy += 0.5)
      for (double xx = right - 40; xx < right; xx += 0.5)
        if (Px p = at(xx, yy); p.a > 200) most = std::max(most, std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}));
    return most;
  };
  EXPECT_LT(colourful(), 60) << "OFF is grey";
  g.settings.reduceFlashing = true;
  draw();
  EXPECT_GT(colourful(), 80) << "ON is coloured";
}

INSTANTIATE_TEST_SUITE_P(Looks, OptionsOverlay,
                         testing::Values(Look{View::hud, 1}, Look{View::hud, 2}, Look{View::arcade, 1},
                                         Look{View::arcade, 2}),
                         [](const testing::TestParamInfo<Look>& i) {
                           // The ratio is cut to an integer, giving names like hud_2x; adding 1.5
                           // beside 1 for the same view would produce a duplicate name.
                           return std::string(name(i.param.view)) + "_" + std::to_string(int(i.param.dpr)) + "x";
                         });

}  // namespace
}  // namespace zk
