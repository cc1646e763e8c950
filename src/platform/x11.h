// What the window host asks of X11 itself, beyond SDL.
#pragma once

struct SDL_Window;

namespace zk {

// X protocol errors while the window's OpenGL is set up. A driver that cannot load falls back to
// indirect rendering, which the X server refuses with an error, and Xlib's default handler ends the
// process for it: inside a trap those errors are counted instead, and the caller draws without GL.
class XErrorTrap {
 public:
  XErrorTrap();   // from here on, X errors are counted, not fatal
  ~XErrorTrap();  // the handler before it again
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits until the X server has answered everything sent on window's display so far (the errors come
  // with the answers; null or a window of another system: nothing to wait for), then tells whether any
  // request since the trap was set failed.
  bool caught(SDL_Window* window);
  // The last error as text ("BadValue in request 150.3"), for the console.
  static const char* lastError();

 private:
  void* previous_;  // Xlib's handler type, kept out of this header
  unsigned start_;
};

// The size of window as the X server has it, in pixels; false when window is not an X11 one. One
// round trip to the server.
bool x11WindowSize(SDL_Window* window, int& width, int& height);

}  // namespace zk
