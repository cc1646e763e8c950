// The CPU path's window updates: a frame sends the window surface what changed and nothing else, and
// the window then holds the very pixels a whole composition gives. The window is SDL's own, on its
// offscreen video driver, presented as the real one is.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "platform/compositor.h"

namespace zk {
namespace {

std::string str(const std::vector<PixelBox>& boxes) {
  std::string s;
  for (const PixelBox& b : boxes)
    s += "[" + std::to_string(b.x0) + "," + std::to_string(b.y0) + " - " + std::to_string(b.x1) + "," + std::to_string(b.y1) + ")";
  return s.empty() ? "none" : s;
}

class CpuCompositorTest : public testing::Test {
 protected:
  // A 400 x 200 window with a 300 x 200 stage: bars of 50 pixels left and right.
  static constexpr int WW = 400, WH = 200;
  const PixelRect stage{50, 0, 300, 200};

  void SetUp() override {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as the window host has it
    ASSERT_EQ(SDL_VideoInit("offscreen"), 0) << SDL_GetError();
    window = SDL_CreateWindow("test", 0, 0, WW, WH, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    compositor = std::make_unique<CpuCompositor>(window);
    for (Surface* s : {&layers.bg, &layers.planet, &layers.orbit, &layers.game, &layers.fx}) s->resize(300, 200);
    // Something on every layer but fx, drawn once.
    Canvas bg(layers.bg.cairo()), game(layers.game.cairo());
    bg.fillStyle = rgba(20, 40, 90, 1);
    bg.fillRect(0, 0, 300, 200);
    game.fillStyle = rgba(250, 200, 40, 0.5);
    game.fillRect(100, 20, 120, 160);
    layers.bg.markDrawn(), layers.game.markDrawn();
    fx = std::make_unique<Canvas>(layers.fx.cairo());
  }
  void TearDown() override {
    fx.reset();
    compositor.reset();
    if (window) SDL_DestroyWindow(window);
    SDL_VideoQuit();
  }

  // One frame: fx holds one 10 x 10 square at (x, y) (none for x < 0), drawn as the game draws its
  // layers; then composition and presentation. Returns what reached the window.
  std::vector<PixelBox> frame(double x, double y) {
    fx->clearDrawn();
    if (x >= 0) {
      fx->fillStyle = rgba(255, 255, 255, 1);
      fx->fillRect(x, y, 10, 10);
    }
    fx->settle();
    layers.fx.markDrawn(fx->changed());
    fx->forgetChanged();
    return present();
  }
  std::vector<PixelBox> present() {
    compositor->compose(layers, stage, nullptr);
    std::vector<PixelBox> sent = compositor->updated();
    compositor->swap();
    return sent;
  }

  // Where the window surface differs from the whole stack composed anew.
  std::string differences() {
    Surface want(WW, WH);
    composeTo(want, layers, stage, nullptr);
    SDL_Surface* ws = SDL_GetWindowSurface(window);
    if (!ws) return "no window surface";
    int n = 0;
    std::string first;
    for (int y = 0; y < WH; ++y)
      for (int x = 0; x < WW; ++x) {
        uint32_t a, b;
        std::memcpy(&a, static_cast<uint8_t*>(ws->pixels) + size_t(y) * ws->pitch + size_t(x) * 4, 4);
        std::memcpy(&b, want.data() + size_t(y) * want.stride() + size_t(x) * 4, 4);
        if ((a & 0xffffff) != (b & 0xffffff) && n++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    return n ? std::to_string(n) + " pixels, the first at " + first : "";
  }

  SDL_Window* window = nullptr;
  std::unique_ptr<CpuCompositor> compositor;
  LayerStack layers;
  std::unique_ptr<Canvas> fx;  // draws on the fx layer
};

TEST_F(CpuCompositorTest, AFrameSendsWhereOneLayerChangedAndNothingElse) {
  // The first frame is the whole window, whatever changed.
  EXPECT_EQ(str(frame(40, 60)), str({{0, 0, WW, WH}}));
  EXPECT_EQ(differences(), "");

  // The square drawn again where it was: its pixels, two more on each side for antialiasing, moved onto
  // the stage.
  const PixelBox there{50 + 38, 58, 50 + 52, 72};
  EXPECT_EQ(str(frame(40, 60)), str({there}));
  EXPECT_EQ(differences(), "");

  // Moved: where it was (cleared) and where it is.
  const PixelBox moved{50 + 238, 118, 50 + 252, 132};
  EXPECT_EQ(str(frame(240, 120)), str({there, moved}));
  EXPECT_EQ(differences(), "");

  // Gone: only where it was.
  EXPECT_EQ(str(frame(-1, 0)), str({moved}));
  EXPECT_EQ(differences(), "");

  // Nothing drawn anywhere: nothing sent.
  EXPECT_EQ(str(present()), "none");
  EXPECT_EQ(differences(), "");
}

TEST_F(CpuCompositorTest, WhatSaysNotWhereSendsTheStageOrTheWindowWhole) {
  frame(40, 60);
  const PixelBox window{0, 0, WW, WH}, stageBox{50, 0, 350, 200};
  struct Case {
    const char* what;
    std::function<void()> change;
    PixelBox want;
  } cases[] = {
      {"a layer drawn without saying where", [&] { layers.game.markDrawn(); }, stageBox},
      {"a layer resized", [&] { layers.orbit.resize(300, 200); }, stageBox},
      {"the orbit layer hidden", [&] { layers.orbitVisible = false; }, window},
      {"the window uncovered", [&] { compositor->invalidate(); }, window},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(str(present()), str({c.want})) << c.what;
    EXPECT_EQ(differences(), "") << c.what;
  }
}

TEST_F(CpuCompositorTest, ALayerAtAnotherDensitySendsWhatItsFilteringReaches) {
  frame(40, 60);
  // The planet layer at half the stage's density, one square drawn on it.
  layers.planet.resize(150, 100);
  Canvas planet(layers.planet.cairo());
  for (bool square : {false, true}) {  // a new canvas knows nothing of its layer: its first frame is whole
    planet.clearDrawn();
    planet.fillStyle = rgba(90, 200, 255, 1);
    if (square) planet.fillRect(20, 30, 10, 10);
    planet.settle();
    layers.planet.markDrawn(planet.changed());
    planet.forgetChanged();
    if (!square) present();
  }
  // Layer pixels 18..32 x 28..42 are twice as large on the stage, and reach one pixel further.
  EXPECT_EQ(str(present()), str({{50 + 35, 55, 50 + 65, 85}}));
  EXPECT_EQ(differences(), "");
}

TEST(RowSpans, BoxesJoinOverlappingRowsAndStayFew) {
  struct Case {
    const char* what;
    std::vector<PixelBox> noted;
    size_t most;
    std::vector<PixelBox> want;
  } cases[] = {
      {"nothing", {}, 4, {}},
      {"one box", {{10, 5, 20, 9}}, 4, {{10, 5, 20, 9}}},
      {"rows that overlap join", {{10, 5, 20, 9}, {15, 9, 30, 12}}, 4, {{10, 5, 30, 12}}},
      {"rows side by side stay apart", {{10, 5, 20, 9}, {20, 9, 30, 12}}, 4, {{10, 5, 20, 9}, {20, 9, 30, 12}}},
      {"an empty row parts them", {{10, 5, 20, 9}, {10, 10, 20, 12}}, 4, {{10, 5, 20, 9}, {10, 10, 20, 12}}},
      {"too many: one around them all", {{0, 0, 2, 1}, {4, 2, 6, 3}, {8, 4, 10, 5}}, 2, {{0, 0, 10, 5}}},
  };
  for (const Case& c : cases) {
    RowSpans r;
    r.forget();
    for (const PixelBox& b : c.noted) r.add(b, 20);
    std::vector<PixelBox> out;
    out.reserve(c.most);
    r.boxes(out, 40, 20, c.most);
    EXPECT_EQ(str(out), str(c.want)) << c.what;
  }
  RowSpans everywhere;
  std::vector<PixelBox> out;
  everywhere.boxes(out, 40, 20, 4);
  EXPECT_EQ(str(out), str({{0, 0, 40, 20}}));
}

}  // namespace
}  // namespace zk
