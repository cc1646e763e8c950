// The window host: SDL window, compositor, event loop and display-paced frames.
#include <SDL.h>

#include <cstdio>
#include <stdexcept>

#include "game/app.h"
#include "main/context.h"
#include "platform/clock.h"
#include "platform/compositor.h"
#include "platform/keys.h"
#include "render/errorbox.h"
#include "render/loading.h"

namespace zk {

namespace {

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

SDL_Window* openWindow(const AppContext& ctx, bool gl) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (gl ? SDL_WINDOW_OPENGL : 0);
  SDL_Window* w = SDL_CreateWindow(ctx.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   ctx.width, ctx.height, flags);
  if (w) SDL_SetWindowMinimumSize(w, ctx.minWidth, ctx.minHeight);
  return w;
}

}  // namespace

int runWindow(const AppContext& ctx) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) throw std::runtime_error(SDL_GetError());

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

  std::unique_ptr<Compositor> compositor;
  SDL_Window* window = openWindow(ctx, true);
  if (window) compositor = createGlCompositor(window);
  if (!compositor) {
    // No GL: draw through the window surface instead, and the planet stays away.
    if (window) SDL_DestroyWindow(window);
    window = openWindow(ctx, false);
    if (!window) throw std::runtime_error(SDL_GetError());
    compositor = createCpuCompositor(window);
  }

  Timers timers(monotonicMs);
  Store store(Store::defaultDir());
  Random random;
  App app(Services{timers, store, random, monotonicMs});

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
  compositor->present(app.layers(), geo.stagePx, &overlay);

  app.startup(geo.stage.w, geo.dpr);
  redrawOverlay();

  SDL_DisplayMode mode;
  double refresh = (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) ? mode.refresh_rate : 60;
  bool paced = std::string(compositor->name()) != "cpu";  // GL swaps wait for the display
  double nextFrame = monotonicMs();
  bool pointerOver = false;

  auto toStage = [&](int x, int y) {
    return std::pair{(x - geo.stage.x) * W / geo.stage.w, (y - geo.stage.y) * H / geo.stage.h};
  };

  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: SDL_DestroyWindow(window); SDL_Quit(); return 0;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            geo = measure(window);
            if (app.started()) app.onResize(geo.stage.w, geo.dpr);
            redrawOverlay();
          } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            if (app.started()) app.onBlur();
          } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            pointerOver = false;
          }
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (app.started()) app.onKey(keyValue(e.key.keysym.sym, e.key.keysym.mod), e.type == SDL_KEYDOWN, e.key.repeat != 0);
          break;
        case SDL_MOUSEMOTION: {
          auto [x, y] = toStage(e.motion.x, e.motion.y);
          pointerOver = x >= 0 && x < W && y >= 0 && y < H;
          if (app.started()) app.onPointerMove(x, y);
          break;
        }
        case SDL_MOUSEBUTTONDOWN: {
          auto [x, y] = toStage(e.button.x, e.button.y);
          if (app.started()) app.onPointerDown(x, y);
          break;
        }
        default: break;
      }
    }
    SDL_ShowCursor(pointerOver && !app.cursorShown() ? SDL_DISABLE : SDL_ENABLE);

    timers.run();
    if (overlayShown != (app.loading() || !app.errorText().empty()) || shownError != app.errorText()) redrawOverlay();
    auto present = [&] { compositor->present(app.layers(), geo.stagePx, overlayShown ? &overlay : nullptr); };
    if (app.started()) app.frame(monotonicMs(), present);
    else present();

    if (!paced) {
      // Software path: no swap to wait on, so keep to the display's rate by hand.
      nextFrame += 1000 / refresh;
      double now = monotonicMs();
      if (nextFrame > now) SDL_Delay(Uint32(nextFrame - now));
      else nextFrame = now;
    }
  }
}

}  // namespace zk
