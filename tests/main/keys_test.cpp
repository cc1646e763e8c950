// SDL key codes become the key values the game matches on.
#include <gtest/gtest.h>

#include "platform/keys.h"

namespace zk {
namespace {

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
  for (auto& c : cases) EXPECT_EQ(keyValue(c.sym, c.mod), c.value) << c.value;
}

}  // namespace
}  // namespace zk
