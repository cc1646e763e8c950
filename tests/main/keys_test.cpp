// SDL key codes become the key values the game matches on.
#include <gtest/gtest.h>

#include "platform/keys.h"

namespace zk {
namespace {

// Checks two functions that take an SDL key code with its modifier state: keyValue names the key
// for the game, and isFullscreenKey tells whether the combination is a fullscreen shortcut.
TEST(Keys, ValuesAsTheGameNamesThem) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    const char* value;
  } cases[] = {
      {SDLK_LEFT, 0, "ArrowLeft"}, {SDLK_RIGHT, 0, "ArrowRight"}, {SDLK_SPACE, 0, " "},
      {SDLK_RETURN, 0, "Enter"},   {SDLK_KP_ENTER, 0, "Enter"},   {SDLK_ESCAPE, 0, "Escape"},
      {SDLK_p, 0, "p"},            {SDLK_p, KMOD_LSHIFT, "P"},    {SDLK_a, KMOD_CAPS, "A"},
      {SDLK_a, KMOD_CAPS | KMOD_RSHIFT, "a"}, {SDLK_v, 0, "v"},   {SDLK_7, 0, "7"},
  };
  // Shift and Caps Lock cancel each other out for letters: either one alone gives a capital, both
  // together give "a" again.
  for (auto& c : cases) EXPECT_EQ(keyValue(c.sym, c.mod), c.value) << c.value;
}

TEST(Keys, FullscreenShortcutsBelongToTheWindow) {
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    bool fullscreen;
  } cases[] = {
      {SDLK_F11, 0, true},           {SDLK_F11, KMOD_NUM, true},           {SDLK_RETURN, KMOD_LALT, true},
      {SDLK_KP_ENTER, KMOD_RALT, true}, {SDLK_RETURN, KMOD_LALT | KMOD_SHIFT, true},
      {SDLK_RETURN, 0, false},       {SDLK_KP_ENTER, KMOD_NUM, false},     {SDLK_ESCAPE, 0, false},
      {SDLK_F11, KMOD_LCTRL, false}, {SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, false}, {SDLK_SPACE, KMOD_LALT, false},
      {SDLK_F10, 0, false},
  };
  // F11 and Alt with either Enter key count, and Num Lock or an added Shift does not spoil them.
  // Ctrl does, and Enter without Alt stays an ordinary key.
  for (auto& c : cases) EXPECT_EQ(isFullscreenKey(c.sym, c.mod), c.fullscreen) << SDL_GetKeyName(c.sym) << " " << c.mod;
}

}  // namespace
}  // namespace zk
