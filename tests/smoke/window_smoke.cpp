// Real-window smoke test: starts the game on an X display (Xvfb in CTest), finds its window, resizes it
// and reads the screen back to check the letter-boxing. Usage: window_smoke PATH_TO_ZENTHRAK
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

Window findByName(Display* d, Window w, const char* name) {
  char* n = nullptr;
  if (XFetchName(d, w, &n) && n) {
    bool match = std::strcmp(n, name) == 0;
    XFree(n);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = findByName(d, kids[i], name);
  if (kids) XFree(kids);
  return found;
}

bool waitForSize(Display* d, Window w, int width, int height) {
  for (int i = 0; i < 100; ++i) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    if (a.width == width && a.height == height) return true;
    sleepMs(50);
  }
  return false;
}

// Reads the window after giving the game a few frames to redraw at the new size.
XImage* grab(Display* d, Window w, int width, int height) {
  sleepMs(800);
  return XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
}

unsigned long rgb(XImage* im, int x, int y) { return XGetPixel(im, x, y) & 0xffffff; }

constexpr unsigned long PAGE = 0x040a11;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_smoke PATH_TO_ZENTHRAK\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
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
  for (int i = 0; i < 400 && !win; ++i, sleepMs(50)) win = findByName(d, DefaultRootWindow(d), "Zenthrak");
  CHECK(win != 0, "no window titled Zenthrak appeared");
  if (win) {
    CHECK(waitForSize(d, win, 1200, 800), "the window does not open at 1200 x 800");
    XSizeHints hints;
    long supplied = 0;
    CHECK(XGetWMNormalHints(d, win, &hints, &supplied) && (hints.flags & PMinSize) && hints.min_width == 900 &&
              hints.min_height == 600,
          "minimum size is not 900 x 600");

    XMoveResizeWindow(d, win, 0, 0, 1500, 800);  // fully on screen, as XGetImage needs
    XSync(d, False);
    CHECK(waitForSize(d, win, 1500, 800), "resize to 1500 x 800 did not take");
    if (XImage* im = grab(d, win, 1500, 800)) {
      for (int y : {0, 400, 799}) {
        for (int x : {0, 75, 149, 1350, 1425, 1499})
          CHECK(rgb(im, x, y) == PAGE, "at 1500x800, (%d,%d) is %06lx, not the letter-box colour", x, y, rgb(im, x, y));
      }
      XDestroyImage(im);
    }

    XMoveResizeWindow(d, win, 0, 0, 900, 900);
    XSync(d, False);
    CHECK(waitForSize(d, win, 900, 900), "resize to 900 x 900 did not take");
    if (XImage* im = grab(d, win, 900, 900)) {
      for (int x : {0, 450, 899}) {
        for (int y : {0, 75, 149, 750, 825, 899})
          CHECK(rgb(im, x, y) == PAGE, "at 900x900, (%d,%d) is %06lx, not the letter-box colour", x, y, rgb(im, x, y));
      }
      XDestroyImage(im);
    }
  }

  int status = 0;
  CHECK(waitpid(pid, &status, WNOHANG) == 0, "the game exited early (status %d)", status);
  kill(pid, SIGTERM);  // SDL turns it into a quit event: a clean close
  waitpid(pid, &status, 0);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the game did not close cleanly (status %d)", status);
  std::string rm = std::string("rm -rf ") + store;
  std::system(rm.c_str());
  XCloseDisplay(d);
  if (failures == 0) std::printf("window smoke test passed\n");
  return failures ? 1 : 0;
}
