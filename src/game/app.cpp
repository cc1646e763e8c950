// Start-up sequence and frame loop.
#include "game/app.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "assets/assets.h"
#include "game/dump.h"
#include "platform/clock.h"
#include "game/update.h"
#include "render/render.h"

namespace zk {

namespace {

// Every face the game draws with must be in the table before anything starts.
const char* const FONT_ASSETS[] = {
    "fonts/Audiowide-Regular.ttf", "fonts/inter.ttf", "fonts/inter-semibold.ttf", "fonts/Michroma-Regular.ttf",
    "fonts/Rajdhani-SemiBold.ttf", "fonts/Rajdhani-Medium.ttf", "fonts/DejaVuSans.ttf",
};

}  // namespace

std::string describeError(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return std::string(status == 0 ? name.get() : typeid(e).name()) + ": " + e.what();
}

App::App(Services sv) : game_(std::move(sv)) {}

bool App::startup(double cssW, double dpr) {
  int step = 1;
  try {
    // 1-2. Layers exist; load what the game draws with.
    step = 2;
    for (const char* path : FONT_ASSETS)
      if (auto r = assets::get(path); !r) throw std::runtime_error(r.error);

    // 6. No planet yet on this host.
    // 7. Hide the loading screen.
    step = 7;
    loading_ = false;

    // 8. The stored view: exactly "arcade" selects ARCADE.
    step = 8;
    game_.view = game_.store.get("zenthrak-view").value_or("") == "arcade" ? "arcade" : "hud";

    // 11. Sound module (silent until the first gesture), hi-score, state in the title mode.
    step = 11;
    game_.hiScore = 0;
    if (auto hi = game_.store.get("zenthrak-hi")) {
      char* end = nullptr;
      long long v = std::strtoll(hi->c_str(), &end, 10);
      if (end && *end == '\0' && v > 0) game_.hiScore = v;
    }
    game_.S = State{};

    // 13. Size the layers; layer visibility and the music follow the view.
    step = 13;
    onResize(cssW, dpr);
    layers_.planetVisible = layers_.orbitVisible = game_.view == "hud";
    game_.sound.setView(game_.view);

    // 14. The title screen.
    step = 14;
    game_.sound.music("title");

    // 15-16. Frame loop time base; timer errors reach the error box; the automation hook.
    step = 15;
    last_ = game_.clock();
    game_.timers.onError = [this](const std::string& text) { showError(text); };
    publishHook();
    started_ = true;
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[zenthrak] start-up stopped at step %d: %s\n", step, describeError(e).c_str());
    return false;
  }
}

void App::frame(double now, const std::function<void()>& flush) {
  if (!started_) return;
  const double start = monotonicMs();  // profiles read the real clock, also on a virtual one
  double dt = std::clamp((now - last_) / 1000, 0.0, 0.033);
  last_ = now;
  try {
    Game& g = game_;
    if (!g.S.paused) update(g, dt);
    double t1 = monotonicMs();
    render(g, layers_);
    double t2 = monotonicMs();
    double t3 = monotonicMs();  // the planet draws here once it exists
    if (flush) flush();
    double t4 = monotonicMs();
    if (prof) prof->push_back({t1 - start, t2 - t1, t3 - t2, t4 - t3});
  } catch (const std::exception& e) {
    std::string text = describeError(e);
    if (text != lastError_) {
      lastError_ = text;
      std::fprintf(stderr, "[zenthrak] frame error: %s\n", text.c_str());
      showError(text);
    }
    if (flush) flush();
  }
}

void App::showError(const std::string& text) {
  errorText_ = "Something went wrong \u2014 please report this:\n" + text;
}

void App::onResize(double cssW, double dpr) { resize(game_, layers_, cssW, dpr); }

void App::onKey(const std::string& key, bool down, bool repeat) { (void)key, (void)down, (void)repeat; }
void App::onPointerMove(double x, double y) { (void)x, (void)y; }
void App::onPointerDown(double x, double y) { (void)x, (void)y; }
void App::onBlur() {}

bool App::cursorShown() const { return game_.S.mode == "title" || game_.S.mode == "over"; }

void App::publishHook() {
  using Args = std::vector<std::string>;
  hook_ = {
      {"S", [this](const Args&) { return dumpState(game_)["S"]; }},
      {"view", [this](const Args&) { return nlohmann::json(game_.view); }},
      {"Sound", [this](const Args&) {
         return nlohmann::json{{"ready", game_.sound.ready()}, {"muted", game_.sound.muted()},
                               {"trackName", game_.sound.trackName()}};
       }},
  };
}

const HookMember* App::hookMember(const std::string& name) const {
  for (auto& m : hook_)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace zk
