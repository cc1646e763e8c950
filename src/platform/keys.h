// Key values as the game names them ("ArrowLeft", " ", "Enter", "Escape", "p", "P", ...).
#pragma once
#include <SDL_keyboard.h>

#include <string>

namespace zk {
std::string keyValue(SDL_Keycode sym, Uint16 mod);

// F11 and Alt+Enter belong to the window (fullscreen on and off); the game never sees them.
bool isFullscreenKey(SDL_Keycode sym, Uint16 mod);
}  // namespace zk
