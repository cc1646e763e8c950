// The window's pointer shapes: SDL's system cursors, made when first asked for and kept.
#include "platform/pointer.h"

#include <SDL.h>

namespace zk {

void setSystemCursor(Cursor c) {
  static Cursor shown = Cursor::arrow;
  static SDL_Cursor* made[3] = {};
  static constexpr SDL_SystemCursor kinds[3] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_IBEAM};
  if (c == shown) return;
  SDL_Cursor*& m = made[int(c)];
  if (!m) m = SDL_CreateSystemCursor(kinds[int(c)]);
  if (!m) return;  // no such cursor here: keep the one shown
  SDL_SetCursor(m);
  shown = c;
}

}  // namespace zk
