// Real-window smoke test: starts the game on an X display (Xvfb in CTest), finds its window, resizes it
// and reads the screen back to check the letter-boxing. With a window manager (which fullscreen needs)
// it also goes fullscreen and back by the keyboard. Usage: window_smoke PATH_TO_ZENTHRAK [WM [WM_ARGS...]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <initializer_list>
#include <thread>

#include "xwindow.h"

namespace {

int failures = 0;
#define CHECK(cond, ...)                           \
  do {                                             \
    if (!(cond)) {                                 \
      std::fprintf(stderr, "FAIL %s: ", #cond);    \
      std::fprintf(stderr, __VA_ARGS__);           \
      std::fprintf(stderr, "\n");                  \
      ++failures;                                  \
    }                                              \
  } while (0)

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }


bool waitForSize(Display* d, Window w, int width, int height) {
  for (int i = 0; i < 100; ++i) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    if (a.width == width && a.height == height) return true;
    sleepMs(50);
  }
  return false;
}

// SDL sets the minimum size just after the window appears, and resizes the window back to its own size
// as it does: a resize asked for before then is lost. A loaded machine can take seconds over it.
bool waitForMinSize(Display* d, Window w, XSizeHints& hints) {
  for (int i = 0; i < 200; ++i, sleepMs(50)) {
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize)) return true;
  }
  return false;
}

// Asks for a size until it takes (a window manager still taking the window in may undo the first ask),
// for at most ten seconds.
bool resizeTo(Display* d, Window w, int width, int height) {
  for (int ask = 0; ask < 10; ++ask) {
    XMoveResizeWindow(d, w, 0, 0, unsigned(width), unsigned(height));  // fully on screen, as XGetImage needs
    XSync(d, False);
    for (int i = 0; i < 20; ++i, sleepMs(50)) {
      XWindowAttributes a;
      XGetWindowAttributes(d, w, &a);
      if (a.width == width && a.height == height) return true;
    }
  }
  return false;
}

// Polls the window until every probe shows colour, or ten seconds pass (a loaded machine redraws late).
// Returns the probes that never matched.
struct Probe {
  int x, y;
};
std::string waitForColour(Display* d, Window w, int width, int height, std::initializer_list<Probe> probes,
                          unsigned long colour) {
  std::string bad;
  for (int attempt = 0; attempt < 100; ++attempt, sleepMs(100)) {
    XImage* im = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!im) continue;
    bad.clear();
    for (auto p : probes) {
      unsigned long c = XGetPixel(im, p.x, p.y) & 0xffffff;
      if (c != colour) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%d,%d)=%06lx", p.x, p.y, c);
        bad += buf;
      }
    }
    XDestroyImage(im);
    if (bad.empty()) return bad;
  }
  return bad.empty() ? " no image" : bad;
}

constexpr unsigned long PAGE = 0x040a11;

// Polls until some bright pixel (the title's lettering) shows inside the rectangle, or ten seconds pass.
bool waitForInk(Display* d, Window w, int width, int height, int x0, int y0, int x1, int y1) {
  for (int attempt = 0; attempt < 100; ++attempt, sleepMs(100)) {
    XImage* im = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!im) continue;
    bool found = false;
    for (int y = y0; y < y1 && !found; y += 2)
      for (int x = x0; x < x1 && !found; x += 2) {
        unsigned long c = XGetPixel(im, x, y);
        found = ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) > 600;
      }
    XDestroyImage(im);
    if (found) return true;
  }
  return false;
}

// A key press or release as the X server would deliver it to the window.
void sendKey(Display* d, Window w, KeySym sym, bool down, unsigned state = 0) {
  XKeyEvent k{};
  k.type = down ? KeyPress : KeyRelease;
  k.display = d;
  k.window = w;
  k.root = DefaultRootWindow(d);
  k.time = CurrentTime;
  k.same_screen = True;
  k.state = state;
  k.keycode = XKeysymToKeycode(d, sym);
  XSendEvent(d, w, True, down ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&k));
  XSync(d, False);
  sleepMs(30);
}

// F11 toggles; Escape pauses and leaves the window as it is; Alt+Enter toggles back.
void checkFullscreen(Display* d, Window win) {
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  XWindowAttributes before;
  XGetWindowAttributes(d, win, &before);
  sendKey(d, win, XK_F11, true);
  sendKey(d, win, XK_F11, false);
  CHECK(waitForSize(d, win, sw, sh), "F11 does not fill the %d x %d screen", sw, sh);
  // The screen is wider than 3:2: a stage of 1.5 sh, centred, with equal bars left and right.
  const int stageW = sh * 3 / 2, bar = (sw - stageW) / 2;
  std::string bad = waitForColour(d, win, sw, sh,
                                  {{0, 0}, {bar / 2, sh / 2}, {bar - 1, sh - 1}, {sw - bar, 0}, {sw - 1, sh - 1}}, PAGE);
  CHECK(bad.empty(), "fullscreen: these are not the letter-box colour:%s", bad.c_str());
  const double k = stageW / 1200.0;
  CHECK(waitForInk(d, win, sw, sh, bar + int(300 * k), int(200 * k), bar + int(900 * k), int(280 * k)),
        "fullscreen: the stage shows no title");

  sendKey(d, win, XK_Escape, true);
  sendKey(d, win, XK_Escape, false);
  sleepMs(500);
  XWindowAttributes a;
  XGetWindowAttributes(d, win, &a);
  CHECK(a.width == sw && a.height == sh, "Escape left fullscreen (%d x %d)", a.width, a.height);

  sendKey(d, win, XK_Alt_L, true);
  sendKey(d, win, XK_Return, true, Mod1Mask);
  sendKey(d, win, XK_Return, false, Mod1Mask);
  sendKey(d, win, XK_Alt_L, false, Mod1Mask);
  CHECK(waitForSize(d, win, before.width, before.height), "Alt+Enter does not return to %d x %d", before.width,
        before.height);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_smoke PATH_TO_ZENTHRAK [WM [WM_ARGS...]]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  // Windows come and go while the tree is walked (the window manager's frames): a vanished one is no error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }

  pid_t wm = 0;
  if (argc >= 3) {
    wm = fork();
    if (wm == 0) {
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    sleepMs(500);
  }

  char store[] = "/tmp/zk-smoke-XXXXXX";
  if (!mkdtemp(store)) return 1;
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", store, 1);  // never the player's own store
    execl(argv[1], argv[1], nullptr);
    _exit(127);
  }

  Window win = 0;
  for (int i = 0; i < 400 && !win; ++i, sleepMs(50)) win = zk::findWindowByName(d, DefaultRootWindow(d), "Zenthrak");
  CHECK(win != 0, "no window titled Zenthrak appeared");
  if (win) {
    CHECK(waitForSize(d, win, 1200, 800), "the window does not open at 1200 x 800");
    XSizeHints hints;
    CHECK(waitForMinSize(d, win, hints) && hints.min_width == 900 && hints.min_height == 600,
          "minimum size is not 900 x 600");

    CHECK(resizeTo(d, win, 1500, 800), "resize to 1500 x 800 did not take");
    std::string bad = waitForColour(d, win, 1500, 800,
                                    {{0, 0}, {75, 400}, {149, 799}, {1350, 0}, {1425, 400}, {1499, 799}}, PAGE);
    CHECK(bad.empty(), "at 1500x800 these are not the letter-box colour:%s", bad.c_str());
    // The title's name stands across the stage's middle, a third of the way down.
    CHECK(waitForInk(d, win, 1500, 800, 450, 200, 1050, 280), "at 1500x800 the stage shows no title");

    CHECK(resizeTo(d, win, 900, 900), "resize to 900 x 900 did not take");
    bad = waitForColour(d, win, 900, 900, {{0, 0}, {450, 75}, {899, 149}, {0, 750}, {450, 825}, {899, 899}}, PAGE);
    CHECK(bad.empty(), "at 900x900 these are not the letter-box colour:%s", bad.c_str());
    CHECK(waitForInk(d, win, 900, 900, 225, 300, 675, 360), "at 900x900 the stage shows no title");
    if (wm) checkFullscreen(d, win);
  }

  int status = 0;
  CHECK(waitpid(pid, &status, WNOHANG) == 0, "the game exited early (status %d)", status);
  kill(pid, SIGTERM);  // SDL turns it into a quit event: a clean close
  waitpid(pid, &status, 0);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the game did not close cleanly (status %d)", status);
  if (wm) {
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
  }
  std::string rm = std::string("rm -rf ") + store;
  std::system(rm.c_str());
  XCloseDisplay(d);
  if (failures == 0) std::printf("window smoke test passed\n");
  return failures ? 1 : 0;
}
