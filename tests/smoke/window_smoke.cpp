// Real-window smoke test: starts the game on an X display (Xvfb in CTest), finds its window, resizes it
// and reads the screen back to check the letter-boxing. With a window manager (which fullscreen needs)
// it also goes fullscreen and back by the keyboard, slowly and in quick bursts, and by the options.
// Usage: window_smoke [--env NAME=VALUE]... [--renderer NAME] [--startup-fails] PATH_TO_ZENTHRAK [WM [WM_ARGS...]]
//   --env            set for the game only (a GL driver variable would change the X server's own GL)
//   --renderer       the way the game must have drawn, as its profile names it ("cpu", "gles3")
//   --startup-fails  the game cannot start (a preloaded fault): the window must show the error box
//                    and the game end with a non-zero status
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
std::string waitForColour(Display* d, Window w, int width, int height, const std::vector<Probe>& probes,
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

// Whether some bright pixel (the title's lettering) shows inside the rectangle.
bool hasInk(XImage* im, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      unsigned long c = XGetPixel(im, x, y);
      if (((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) > 600) return true;
    }
  return false;
}

// Polls until some bright pixel shows inside the rectangle, or ten seconds pass.
bool waitForInk(Display* d, Window w, int width, int height, int x0, int y0, int x1, int y1) {
  for (int attempt = 0; attempt < 100; ++attempt, sleepMs(100)) {
    XImage* im = XGetImage(d, w, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!im) continue;
    bool found = hasInk(im, x0, y0, x1, y1);
    XDestroyImage(im);
    if (found) return true;
  }
  return false;
}

// A key press or release as the X server would deliver it to the window.
void sendKey(Display* d, Window w, KeySym sym, bool down, unsigned state = 0, int pauseMs = 30) {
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
  sleepMs(pauseMs);
}

// What is wrong with the stage in a window image of width x height, or nothing: the stage is the
// largest 3:2 rectangle centred in it, with the page colour in the bars beside or above and below it
// and the title's bright lettering across its middle a third of the way down.
std::string stageFaults(XImage* im, int width, int height) {
  const int stageW = std::min(width, height * 3 / 2), stageH = stageW * 2 / 3;
  const int x0 = (width - stageW) / 2, y0 = (height - stageH) / 2;
  std::vector<Probe> bars;
  if (x0 >= 2) bars = {{0, 0}, {x0 / 2, height / 2}, {x0 - 2, height - 1}, {width - x0 + 1, 0}, {width - 1, height - 1}};
  if (y0 >= 2) bars = {{0, 0}, {width / 2, y0 / 2}, {width - 1, y0 - 2}, {0, height - y0 + 1}, {width - 1, height - 1}};
  std::string bad;
  for (auto p : bars)
    if (unsigned long c = XGetPixel(im, p.x, p.y) & 0xffffff; c != PAGE) {
      char buf[64];
      std::snprintf(buf, sizeof buf, " (%d,%d)=%06lx", p.x, p.y, c);
      bad += buf;
    }
  if (!bad.empty()) bad = " not the letter-box colour:" + bad;
  const double k = stageW / 1200.0;
  if (!hasInk(im, x0 + int(300 * k), y0 + int(200 * k), x0 + int(900 * k), y0 + int(280 * k))) bad += " no title";
  return bad;
}

// Polls the window, at whatever size it has at each look, until the stage fits it, for at most fifteen
// seconds (on a loaded machine the game and the window manager work through a burst of keys late).
void checkStage(Display* d, Window win, const char* when) {
  std::string bad = " no image";
  int width = 0, height = 0;
  for (int attempt = 0; attempt < 150 && !bad.empty(); ++attempt, sleepMs(100)) {
    XWindowAttributes a;
    XGetWindowAttributes(d, win, &a);
    width = a.width, height = a.height;
    XImage* im = XGetImage(d, win, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!im) continue;
    bad = stageFaults(im, width, height);
    XDestroyImage(im);
  }
  CHECK(bad.empty(), "%s (%d x %d):%s", when, width, height, bad.c_str());
}

void pressFullscreenKey(Display* d, Window win, bool altEnter, int pauseMs) {
  if (altEnter) {
    sendKey(d, win, XK_Alt_L, true, 0, pauseMs);
    sendKey(d, win, XK_Return, true, Mod1Mask, pauseMs);
    sendKey(d, win, XK_Return, false, Mod1Mask, pauseMs);
    sendKey(d, win, XK_Alt_L, false, Mod1Mask, pauseMs);
  } else {
    sendKey(d, win, XK_F11, true, 0, pauseMs);
    sendKey(d, win, XK_F11, false, 0, pauseMs);
  }
}

// F11 toggles; Escape pauses and leaves the window as it is; Alt+Enter toggles back.
void checkFullscreen(Display* d, Window win) {
  const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  XWindowAttributes before;
  XGetWindowAttributes(d, win, &before);
  pressFullscreenKey(d, win, false, 30);
  CHECK(waitForSize(d, win, sw, sh), "F11 does not fill the %d x %d screen", sw, sh);
  checkStage(d, win, "fullscreen");

  sendKey(d, win, XK_Escape, true);
  sendKey(d, win, XK_Escape, false);
  sleepMs(500);
  XWindowAttributes a;
  XGetWindowAttributes(d, win, &a);
  CHECK(a.width == sw && a.height == sh, "Escape left fullscreen (%d x %d)", a.width, a.height);

  pressFullscreenKey(d, win, true, 30);
  CHECK(waitForSize(d, win, before.width, before.height), "Alt+Enter does not return to %d x %d", before.width,
        before.height);

  // The options' fullscreen row (O, three rows down, Enter) does what F11 does, both ways.
  auto tap = [&](KeySym k) {
    sendKey(d, win, k, true, 0, 30);
    sendKey(d, win, k, false, 0, 30);
  };
  tap(XK_o);
  for (int i = 0; i < 3; ++i) tap(XK_Down);
  tap(XK_Return);
  CHECK(waitForSize(d, win, sw, sh), "the options' fullscreen row does not fill the %d x %d screen", sw, sh);
  checkStage(d, win, "fullscreen from the options");
  tap(XK_Return);
  CHECK(waitForSize(d, win, before.width, before.height), "the options' fullscreen row does not return to %d x %d",
        before.width, before.height);
  tap(XK_Escape);

  // Bursts of toggles faster than the window manager follows: whatever size events a burst brought or
  // lost, the stage must come to fit the size the window ends at. (F11 only: an Enter that lost its Alt
  // on the way would start a game, and the title is what shows where the stage is.)
  for (int burst = 0; burst < 4; ++burst) {
    for (int i = 0; i < 7 + burst % 2; ++i) pressFullscreenKey(d, win, false, i % 3 == 0 ? 0 : 5 * i);
    char when[64];
    std::snprintf(when, sizeof when, "after burst %d of quick toggles", burst + 1);
    checkStage(d, win, when);
  }
}

// The game could not start: the error box stands along the stage's bottom (a width x height window,
// 3:2), its border in the box's rose and its text in the box's coral.
void checkErrorBox(Display* d, Window win, int width, int height) {
  constexpr unsigned long BORDER = 0xd54173, TEXT = 0xfea198;
  bool border = false, text = false;
  for (int attempt = 0; attempt < 100 && !(border && text); ++attempt, sleepMs(100)) {
    XImage* im = XGetImage(d, win, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!im) continue;
    // The box's left border runs up from 16 px above the bottom; its text starts 14 px inside it.
    for (int y = height - 100; y < height - 16; ++y)
      for (int x = 0; x < width / 2; ++x) {
        unsigned long c = XGetPixel(im, x, y) & 0xffffff;
        border = border || (c == BORDER && x >= 15 && x <= 17);
        text = text || c == TEXT;
      }
    XDestroyImage(im);
  }
  CHECK(border, "no error box border along the stage's bottom");
  CHECK(text, "no error text in the box");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> gameEnv;
  std::string renderer;
  bool startupFails = false;
  int arg = 1;
  for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
    if (std::strcmp(argv[arg], "--env") == 0 && arg + 1 < argc) gameEnv.push_back(argv[++arg]);
    else if (std::strcmp(argv[arg], "--renderer") == 0 && arg + 1 < argc) renderer = argv[++arg];
    else if (std::strcmp(argv[arg], "--startup-fails") == 0) startupFails = true;
    else break;
  }
  if (arg >= argc || std::strncmp(argv[arg], "--", 2) == 0) {
    std::fprintf(stderr, "usage: window_smoke [--env NAME=VALUE]... [--renderer NAME] [--startup-fails] PATH_TO_ZENTHRAK [WM [WM_ARGS...]]\n");
    return 2;
  }
  const char* game = argv[arg];
  char** wmArgs = arg + 1 < argc ? argv + arg + 1 : nullptr;
  Display* d = XOpenDisplay(nullptr);
  // Windows come and go while the tree is walked (the window manager's frames): a vanished one is no error.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  if (!d) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }

  pid_t wm = 0;
  if (wmArgs) {
    wm = fork();
    if (wm == 0) {
      execvp(wmArgs[0], wmArgs);
      _exit(127);
    }
    sleepMs(500);
  }

  char store[] = "/tmp/zk-smoke-XXXXXX";
  if (!mkdtemp(store)) return 1;
  const std::string log = std::string(store) + "/game.log", profile = std::string(store) + "/profile.tsv";
  pid_t pid = fork();
  if (pid == 0) {
    setenv("XDG_CONFIG_HOME", store, 1);  // never the player's own store
    if (!renderer.empty()) setenv("ZENTHRAK_PROFILE", profile.c_str(), 1);  // which names the renderer
    for (std::string& e : gameEnv) putenv(e.data());
    if (!freopen(log.c_str(), "w", stderr)) _exit(126);
    execl(game, game, nullptr);
    _exit(127);
  }

  Window win = 0;
  for (int i = 0; i < 400 && !win; ++i, sleepMs(50)) win = zk::findWindowByName(d, DefaultRootWindow(d), "Zenthrak", true);
  CHECK(win != 0, "no window titled Zenthrak appeared");
  if (win && startupFails) {
    CHECK(waitForSize(d, win, 1200, 800), "the window does not open at 1200 x 800");
    checkErrorBox(d, win, 1200, 800);
  } else if (win) {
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
  std::string said;
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, f)) said.append(buf, n);
    std::fclose(f);
  }
  if (startupFails) {
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) != 0, "a game that could not start closed with status %d", status);
    CHECK(said.find("start-up stopped while ") != std::string::npos, "the console does not say why:\n%s", said.c_str());
  } else {
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the game did not close cleanly (status %d)", status);
  }
  if (!renderer.empty()) {
    std::string took;
    if (FILE* f = std::fopen(profile.c_str(), "r")) {
      char line[512];
      while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "# renderer ", 11) == 0) took = line + 11;
      std::fclose(f);
    }
    CHECK(took.compare(0, renderer.size() + 1, renderer + " ") == 0, "the game drew with \"%s\", not %s",
          took.c_str(), renderer.c_str());
  }
  if (failures) std::fprintf(stderr, "the game's console:\n%s", said.c_str());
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
