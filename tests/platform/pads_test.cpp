// Controllers through SDL, with a virtual pad: plugged in, pressed, moved and pulled out again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/pads.h"

namespace zk {
namespace {

// Fixture for tests that feed real SDL events to the pads and keep, in order, the ones the pads
// turn into an event.
struct VirtualPad : testing::Test {
  Pads pads;
  std::vector<PadEvent> got;

  void SetUp() override {
    // Where SDL cannot start controllers at all, the test is skipped rather than failed.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

  // Lets SDL see the virtual device's new state, then hands every event to the pads.
  void pump() {
    // State set on a virtual device turns into events only on an update, so this comes before the
    // queue is drained.
    SDL_GameControllerUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (auto p = pads.handle(e)) got.push_back(*p);
  }
};

TEST_F(VirtualPad, HotPlugButtonsAndStick) {
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  pump();
  ASSERT_EQ(pads.count(), 1u) << "the pad was opened on its arrival";
  // SDL finds a joystick by instance id only while it is open, so this relies on the pads having
  // opened it during the pump above.
  SDL_Joystick* js = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_NE(js, nullptr);
  int id = SDL_JoystickInstanceID(js);

  struct Case {
    int button;
    PadButton as;
  } buttons[] = {{SDL_CONTROLLER_BUTTON_A, PadButton::South},     {SDL_CONTROLLER_BUTTON_B, PadButton::East},
                 {SDL_CONTROLLER_BUTTON_Y, PadButton::North},     {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
                 {SDL_CONTROLLER_BUTTON_START, PadButton::Start}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DpadLeft}};
  for (auto c : buttons) {
    got.clear();
    // Press and release each get their own pump: the virtual device holds just its latest state,
    // so both before one update would cancel out.
    SDL_JoystickSetVirtualButton(js, c.button, 1);
    pump();
    SDL_JoystickSetVirtualButton(js, c.button, 0);
    pump();
    ASSERT_EQ(got.size(), 2u) << c.button;
    EXPECT_EQ(got[0].type, PadEvent::Down);
    EXPECT_EQ(got[1].type, PadEvent::Up);
    EXPECT_EQ(got[0].button, c.as) << c.button;
    EXPECT_EQ(got[0].pad, id);
  }

  got.clear();
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTY, 32767);  // not ours
  SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  pump();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, PadEvent::StickX);
  EXPECT_DOUBLE_EQ(got[0].x, -1.0);

  got.clear();
  SDL_JoystickDetachVirtual(index);
  pump();
  // SDL recentres what was held before it reports the pad gone.
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().type, PadEvent::Removed);
  EXPECT_EQ(got.back().pad, id);
  // The bound stops one short of the end, leaving out the Removed event. The stick was left at -1,
  // so a StickX of 0 may come first.
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_TRUE(got[i].type == PadEvent::StickX && got[i].x == 0) << i;
  EXPECT_EQ(pads.count(), 0u);
}

}  // namespace
}  // namespace zk
