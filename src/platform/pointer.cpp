// The window's pointer shapes: SDL's system cursors, made when first asked for and kept (SDL_Quit frees them).
#include "platform/pointer.h"

#include <SDL.h>

namespace zk {

void setSystemCursor(Cursor c) {
  static Cursor shown = Cursor::arrow;
  static SDL_Cursor* made[3] = {};
  static constexpr SDL_SystemCursor kinds[3] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_IBEAM};
  if (c == shown) return;
  SDL_Cursor*& m = made[int(c)];
  // The arrow is the window's own pointer, as it was before any other shape.
  if (!m) m = c == Cursor::arrow ? SDL_GetDefaultCursor() : SDL_CreateSystemCursor(kinds[int(c)]);
  if (!m) return;  // no such cursor here: keep the one shown
  SDL_SetCursor(m);
  shown = c;
}

}  // namespace zk
