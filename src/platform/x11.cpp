// X11 beyond SDL: the error trap, the window's size.
#include "platform/x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace zk {

namespace {

std::atomic<unsigned> errors{0};
char last[160] = "";

// Runs on whichever thread made the request; the trap is used on one thread at a time.
int count(Display* d, XErrorEvent* e) {
  char name[96] = "";
  XGetErrorText(d, e->error_code, name, sizeof name);
  std::snprintf(last, sizeof last, "%s in request %u.%u", name, unsigned(e->request_code), unsigned(e->minor_code));
  errors.fetch_add(1);
  return 0;
}

using Handler = int (*)(Display*, XErrorEvent*);

}  // namespace

XErrorTrap::XErrorTrap() : previous_(reinterpret_cast<void*>(XSetErrorHandler(count))), start_(errors.load()) {}

XErrorTrap::~XErrorTrap() { XSetErrorHandler(reinterpret_cast<Handler>(previous_)); }

bool XErrorTrap::caught(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) XSync(info.info.x11.display, False);
  return errors.load() != start_;
}

const char* XErrorTrap::lastError() { return last; }

bool x11WindowSize(SDL_Window* window, int& width, int& height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XWindowAttributes a;
  if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a)) return false;
  width = a.width, height = a.height;
  return true;
}

}  // namespace zk
