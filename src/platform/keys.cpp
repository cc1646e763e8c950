// SDL key codes to key values: letters follow Shift and Caps Lock, as a typed character would.
#include "platform/keys.h"

namespace zk {

// Looks a key up in a table of names first, then takes letters and digits from their character
// codes, and leaves the rest to SDL's own key name.
std::string keyValue(SDL_Keycode sym, Uint16 mod) {
  switch (sym) {
    case SDLK_LEFT: return "ArrowLeft";
    case SDLK_RIGHT: return "ArrowRight";
    case SDLK_UP: return "ArrowUp";
    case SDLK_DOWN: return "ArrowDown";
    case SDLK_SPACE: return " ";
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return "Enter";
    case SDLK_ESCAPE: return "Escape";
    case SDLK_BACKSPACE: return "Backspace";
    case SDLK_TAB: return "Tab";
    case SDLK_DELETE: return "Delete";
    case SDLK_HOME: return "Home";
    case SDLK_END: return "End";
    default: break;
  }
  if (sym >= SDLK_a && sym <= SDLK_z) {
    // Shift and Caps Lock cancel out: either alone turns 97 into 65, "A", while both together
    // leave "a".
    bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
    return std::string(1, char(upper ? sym - 32 : sym));
  }
  if (sym >= SDLK_0 && sym <= SDLK_9) return std::string(1, char(sym));
  const char* name = SDL_GetKeyName(sym);
  return name ? name : "";
}

bool isFullscreenKey(SDL_Keycode sym, Uint16 mod) {
  // Caps Lock and Num Lock are not in the mask, so they don't block F11.
  if (sym == SDLK_F11) return (mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT | KMOD_GUI)) == 0;
  bool enter = sym == SDLK_RETURN || sym == SDLK_RETURN2 || sym == SDLK_KP_ENTER;
  // Shift isn't tested, so Alt+Shift+Enter counts too.
  return enter && (mod & KMOD_ALT) != 0 && (mod & (KMOD_CTRL | KMOD_GUI)) == 0;
}

}  // namespace zk
