// The window host: SDL window, compositor, event loop and display-paced frames.
#include <SDL.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "leaderboard/hall_of_fame.h"
#include "main/context.h"
#include "main/profile_sink.h"
#include "main/script.h"
#include "platform/clock.h"
#include "platform/compositor.h"
#include "platform/keys.h"
#include "platform/pacing.h"
#include "platform/pads.h"
#include "platform/pointer.h"
#include "platform/renderer_choice.h"
#include "platform/x11.h"
#include "render/errorbox.h"
#include "render/loading.h"

namespace zk {

namespace {

const double processStart = monotonicMs();  // as early as this program's own code runs

struct Geometry {
  int winW = 0, winH = 0;    // logical window size
  int pixW = 0, pixH = 0;    // drawable size in device pixels
  double dpr = 1;            // device pixels per logical pixel
  StageRect stage;           // logical
  PixelRect stagePx;         // device pixels
};

Geometry measure(SDL_Window* w) {
  Geometry g;
  SDL_GetWindowSize(w, &g.winW, &g.winH);
  SDL_GetWindowSizeInPixels(w, &g.pixW, &g.pixH);
  g.dpr = g.winW > 0 ? double(g.pixW) / g.winW : 1;
  g.stage = stageRect(g.winW, g.winH);
  g.stagePx = snap(stagePixels(g.stage, g.dpr));
  return g;
}

// Sets the PNG as the window's icon; a damaged image leaves the system's default.
void setIcon(SDL_Window* w, std::span<const unsigned char> png) {
  if (png.empty()) return;
  struct Reader {
    std::span<const unsigned char> rest;
  } reader{png};
  auto read = [](void* closure, unsigned char* data, unsigned length) {
    auto* r = static_cast<Reader*>(closure);
    if (length > r->rest.size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->rest.data(), length);
    r->rest = r->rest.subspan(length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(read, &reader);
  if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_format(img) == CAIRO_FORMAT_ARGB32) {
    cairo_surface_flush(img);
    int width = cairo_image_surface_get_width(img), height = cairo_image_surface_get_height(img);
    // Cairo keeps premultiplied pixels; SDL wants them straight.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; s && y < height; ++y) {
      auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(img) + y * cairo_image_surface_get_stride(img));
      auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < width; ++x) {
        uint32_t p = src[x], a = p >> 24;
        auto straight = [a](uint32_t c) { return a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
        dst[x] = a << 24 | straight(p >> 16 & 255) << 16 | straight(p >> 8 & 255) << 8 | straight(p & 255);
      }
    }
    if (s) SDL_SetWindowIcon(w, s);
    SDL_FreeSurface(s);
  }
  cairo_surface_destroy(img);
}

// Video drivers that put a window in front of the player.
bool shows(const char* driver) {
  if (!driver) return false;
  std::string d = driver;
  return d != "offscreen" && d != "dummy" && d != "evdev";
}

// Hidden until it has what it draws with: a GL window that fails is never seen.
SDL_Window* openWindow(const AppContext& ctx, bool gl) {
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (gl ? SDL_WINDOW_OPENGL : 0);
  SDL_Window* w = SDL_CreateWindow(ctx.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   ctx.width, ctx.height, flags);
  if (w) SDL_SetWindowMinimumSize(w, ctx.minWidth, ctx.minHeight);
  if (w) setIcon(w, ctx.icon);
  return w;
}

// Borderless fullscreen on the window's display, or back to the window it was.
bool isFullscreen(SDL_Window* w) { return (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0; }
void setFullscreen(SDL_Window* w, bool on) { SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }

// The options overlay's fullscreen row switches the window as F11 does. The drawing (maybe on another
// thread) reads the flag, which the event loop keeps current: SDL's window calls stay on this thread.
class WindowDisplay final : public DisplayPort {
 public:
  explicit WindowDisplay(SDL_Window* w) : w_(w) { on_ = isFullscreen(w); }
  void setFullscreen(bool on) override {
    zk::setFullscreen(w_, on);
    update();
  }
  void update() { on_ = isFullscreen(w_); }

 private:
  SDL_Window* w_;
};

// CPU time of every thread of this process, in ms.
double processCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

bool hidden(SDL_Window* w) { return (SDL_GetWindowFlags(w) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0; }

double displayInterval(SDL_Window* w) {
  SDL_DisplayMode mode;
  return refreshInterval(SDL_GetWindowDisplayMode(w, &mode) == 0 ? mode.refresh_rate : 0);
}

// ZENTHRAK_SCRIPT names a headless-style script of input events, played by the window from its first
// frame on: for measuring the real window on scripted scenes. Not for players.
std::vector<headless::ScriptEvent> scriptFromEnv() {
  const char* path = std::getenv("ZENTHRAK_SCRIPT");
  if (!path || !*path) return {};
  return headless::readScript(path);
}

// The window and what draws into it: OpenGL ES on a GPU; without GL, on a software renderer, or when
// ZENTHRAK_RENDERER=cpu asks for it, composition on the CPU through the window surface
// (ZENTHRAK_RENDERER=gl takes any GL there is). SDL's video is up.
struct Display {
  SDL_Window* window = nullptr;
  std::unique_ptr<Compositor> compositor;
  std::string glDevice = "none";

  Display() = default;
  Display(Display&& o) noexcept
      : window(std::exchange(o.window, nullptr)), compositor(std::move(o.compositor)), glDevice(std::move(o.glDevice)) {}
  Display& operator=(Display&&) = delete;
  ~Display() {
    compositor.reset();  // its GL context goes with the window
    if (window) SDL_DestroyWindow(window);
  }
};

// SDL ends after everything that holds its objects (window, controllers, GL context): declared first.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

Display openDisplay(const AppContext& ctx) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  const char* asked = std::getenv("ZENTHRAK_RENDERER");
  Display d;
  // A driver that fails with an X error falls back like a missing one.
  XErrorTrap trap;
  if (wantsGlContext(asked, gpuDevicePresent())) {
    d.window = openWindow(ctx, true);
    if (d.window) d.compositor = createGlCompositor(d.window);
    if (trap.caught(d.window)) {
      std::fprintf(stderr, "[zenthrak] OpenGL unavailable (%s): drawing without it\n", XErrorTrap::lastError());
      d.compositor.reset();
    }
    if (d.compositor) d.glDevice = d.compositor->device();
  }
  if (chooseRenderer(asked, d.compositor ? d.compositor->device() : nullptr) == Renderer::cpu) {
    d.compositor.reset();
    if (d.window) SDL_DestroyWindow(d.window);
    d.window = openWindow(ctx, false);
    if (!d.window) throw std::runtime_error(SDL_GetError());
    d.compositor = createCpuCompositor(d.window);
    trap.caught(d.window);  // whatever the GL window still had in flight is answered while trapped
  }
  return d;
}

// The window's events to the game: keys, text, pointer, wheel, controllers, and what the window itself
// went through. Also keeps the pointer's look and SDL's text input in step with the game.
class EventPump {
 public:
  EventPump(App& app, Display& d, FramePacer& pacer, const Geometry& geo)
      : app_(app), window_(d.window), compositor_(*d.compositor), pacer_(pacer), geo_(geo) {}  // text input starts off

  // Every waiting event; false once the window was closed.
  bool pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (!handle(e)) return false;
    SDL_ShowCursor(pointer_.visible(monotonicMs(), pointerOver_, app_.cursorShown()) ? SDL_ENABLE : SDL_DISABLE);
    setSystemCursor(app_.started() ? app_.cursor() : Cursor::arrow);
    followTextField();
    return true;
  }

 private:
  std::pair<double, double> toStage(int x, int y) const {
    return {(x - geo_.stage.x) * W / geo_.stage.w, (y - geo_.stage.y) * H / geo_.stage.h};
  }

  bool handle(const SDL_Event& e) {
    const bool on = app_.started();
    switch (e.type) {
      case SDL_QUIT: return false;
      case SDL_WINDOWEVENT:
        // The window manager may change fullscreen too.
        if (auto* shown = dynamic_cast<WindowDisplay*>(app_.game().display.get())) shown->update();
        if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED || e.window.event == SDL_WINDOWEVENT_MOVED) {
          pacer_.setInterval(displayInterval(window_));  // another display may refresh at another rate
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          compositor_.invalidate();  // the screen lost what the window showed
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          if (on) app_.onBlur();
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
          pointerOver_ = false;
        }
        break;
      case SDL_TEXTINPUT:
        if (on) app_.onText(e.text.text);
        break;
      case SDL_MOUSEWHEEL: {
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        auto [x, y] = toStage(mx, my);
        double dy = e.wheel.preciseY * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? 1 : -1);
        if (on) app_.onWheel(x, y, dy);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (textInput_ && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) {
          // Paste into the field: the clipboard's text, as if typed.
          if (char* clip = SDL_GetClipboardText()) {
            app_.onText(clip);
            SDL_free(clip);
          }
          break;
        }
        if (isFullscreenKey(e.key.keysym.sym, e.key.keysym.mod)) {
          if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            DisplayPort& display = *app_.game().display;
            display.setFullscreen(!display.fullscreen());
          }
        } else if (on) {
          app_.onKey(keyValue(e.key.keysym.sym, e.key.keysym.mod), e.type == SDL_KEYDOWN, e.key.repeat != 0);
        }
        break;
      case SDL_MOUSEMOTION: {
        auto [x, y] = toStage(e.motion.x, e.motion.y);
        pointerOver_ = x >= 0 && x < W && y >= 0 && y < H;
        pointer_.moved(monotonicMs());
        if (on) app_.onPointerMove(x, y);
        break;
      }
      case SDL_MOUSEBUTTONDOWN: {
        auto [x, y] = toStage(e.button.x, e.button.y);
        if (on) app_.onPointerDown(x, y);
        break;
      }
      default:
        if (auto pad = pads_.handle(e); pad && on) app_.onPad(*pad);
        break;
    }
    return true;
  }

  // SDL's text input is on while a field has the keyboard; input-method windows open beside the field.
  void followTextField() {
    const bool want = app_.started() && app_.wantsText();
    if (want == textInput_) return;
    textInput_ = want;
    if (want && app_.hallOfFame())
      if (auto r = app_.hallOfFame()->fieldRect()) {
        double k = geo_.stage.w / W;
        SDL_Rect at{int(geo_.stage.x + r->x * k), int(geo_.stage.y + r->y * k), int(r->w * k), int(r->h * k)};
        SDL_SetTextInputRect(&at);
      }
    want ? SDL_StartTextInput() : SDL_StopTextInput();
  }

  App& app_;
  SDL_Window* window_;
  Compositor& compositor_;
  FramePacer& pacer_;
  const Geometry& geo_;
  Pads pads_;
  PointerShow pointer_;
  bool pointerOver_ = false, textInput_ = false;
};

// ZENTHRAK_SCRIPT's input events, played into the window's game at their times from its first frame.
class ScriptFeed {
 public:
  ScriptFeed() : script_(scriptFromEnv()) {}
  void play(App& app) {
    if (!app.started() || next_ >= script_.size()) return;
    double now = monotonicMs();
    if (start_ < 0) start_ = now;
    for (; next_ < script_.size() && script_[next_].ms <= now - start_; ++next_)
      if (!headless::playInput(app, script_[next_]))
        throw std::runtime_error("script line " + std::to_string(script_[next_].line) + ": " + script_[next_].name +
                                 " is for the headless host only");
  }

 private:
  std::vector<headless::ScriptEvent> script_;
  size_t next_ = 0;
  double start_ = -1;
};

}  // namespace

int runWindow(const AppContext& ctx) {
  std::unique_ptr<ProfileSink> sink = ProfileSink::fromEnv();
  ScriptFeed script;
  auto milestone = [&](const char* what) {
    if (sink) sink->note(std::string(what) + " " + std::to_string(monotonicMs() - processStart) + " ms after start");
  };

  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The window surface goes to the screen through the windowing system itself, never through a GL
  // renderer of SDL's: it is the path taken when GL failed.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw std::runtime_error(SDL_GetError());
  SdlSession sdl;
  // SDL falls back to drivers that draw nowhere; a game nobody can see must not run on for ever.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!shows(driver)) {
    std::string name = driver ? driver : "none";
    throw std::runtime_error("no display to open a window on (video driver \"" + name + "\")");
  }
  // Controllers are a bonus: without them the keyboard and the pointer still play.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    std::fprintf(stderr, "[zenthrak] game controllers unavailable: %s\n", SDL_GetError());

  Display display = openDisplay(ctx);
  SDL_Window* window = display.window;
  Compositor& compositor = *display.compositor;
  SDL_ShowWindow(window);
  milestone("window open");
  if (sink) sink->note(std::string("renderer ") + compositor.name() + " (GL: " + display.glDevice + ")");

  Timers timers(monotonicMs);
  Store store(Store::defaultDir());
  Random random;
  App app(Services{timers, store, random, monotonicMs});
  app.boardOrigin = ctx.boardOrigin;
  app.game().display = std::make_unique<WindowDisplay>(window);
  SDL_StopTextInput();  // on only while a text field has the keyboard
  // The planet draws on the GL compositor's context, or on the CPU where there is none.
  app.gpu = compositor.planetTarget();
  app.cpuPlanet = !app.gpu;
  app.planetInBackground = true;  // the first frame need not wait for three large maps
  app.planetDrawsAhead = true;    // a new globe is drawn beside the frames, not inside one

  Geometry geo = measure(window);
  Surface overlay(geo.pixW, geo.pixH);
  bool overlayShown = true;
  std::string shownError;
  auto redrawOverlay = [&] {
    if (overlay.width() != geo.pixW || overlay.height() != geo.pixH) overlay.resize(geo.pixW, geo.pixH);
    else overlay.clear();
    overlayShown = app.loading() || !app.errorText().empty();
    if (app.loading()) drawLoading(overlay, geo.stagePx, geo.dpr);
    drawErrorBox(overlay, geo.stagePx, geo.dpr, app.errorText());
    shownError = app.errorText();
  };
  redrawOverlay();
  compositor.present(app.layers(), geo.stagePx, &overlay);

  milestone("loading screen presented");

  // A start-up that stopped leaves the error box on the stage until the window is closed.
  const bool started = app.startup(geo.stage.w, geo.dpr);
  redrawOverlay();
  milestone(started ? "start-up done" : "start-up failed");

  FramePacer pacer(displayInterval(window));
  EventPump events(app, display, pacer, geo);
  bool firstFrame = true;
  double lastCpu = 0;  // the process's CPU time at the last profiled frame
  std::vector<FrameProfile> prof;
  if (sink) app.prof = &prof;

  for (;;) {
    if (hidden(window)) {
      // Nothing to show: sleep until an event, or until a timer (music, delayed effects) is due.
      double wait = std::clamp(timers.nextDue() - monotonicMs(), 0.0, 1000.0);
      SDL_WaitEventTimeout(nullptr, int(std::ceil(wait)));
      pacer.reset();
    } else if (!started) {
      SDL_WaitEventTimeout(nullptr, 1000);  // nothing moves: only the window's own events matter
    }
    if (!events.pump()) return started ? 0 : 1;  // the controllers, the app, the window, then SDL go
    script.play(app);
    timers.run();
    if (hidden(window)) continue;
    // Measured every frame, not on size events: quick fullscreen toggles can end without one.
    if (Geometry now = measure(window); now.winW != geo.winW || now.winH != geo.winH || now.pixW != geo.pixW || now.pixH != geo.pixH) {
      geo = now;
      if (app.started()) app.onResize(geo.stage.w, geo.dpr);
      redrawOverlay();
    }
    if (overlayShown != (app.loading() || !app.errorText().empty()) || shownError != app.errorText()) redrawOverlay();
    double frameStart = monotonicMs(), presentStart = 0, composeMs = 0;
    auto present = [&] {
      double t0 = monotonicMs();
      compositor.compose(app.layers(), geo.stagePx, overlayShown ? &overlay : nullptr);
      presentStart = monotonicMs();
      composeMs = presentStart - t0;
      compositor.swap();
    };
    if (app.started()) app.frame(frameStart, present);
    else present();
    double now = monotonicMs();
    if (presentStart == 0) presentStart = now;
    if (sink) {
      double cpu = processCpuMs();
      if (!prof.empty()) sink->frame(prof.back(), composeMs, now - presentStart, cpu - lastCpu, frameStart - processStart);
      lastCpu = cpu;
      prof.clear();
      if (firstFrame) milestone("first frame presented");
    }
    firstFrame = false;
    // Some drivers return from the swap at once (software GL, hidden or covered windows): keep to
    // the display's rate by hand there, and add nothing where the swap waits for the display.
    sleepMs(pacer.afterPresent(frameStart, presentStart, now));
  }
}

}  // namespace zk
