// zenthrak-headless run: the game on offscreen layers and a virtual clock, driven by a script.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "audiograph/graph.h"
#include "game/dump.h"
#include "main/headless_commands.h"
#include "main/script.h"
#include "platform/clock.h"
#include "platform/compositor.h"
#include "render/errorbox.h"
#include "render/loading.h"

namespace zk::headless {

namespace {

constexpr double AUDIO_RATE = 48000;

using Event = ScriptEvent;

double number(const std::string& s, const char* what) {
  try {
    size_t used = 0;
    double v = std::stod(s, &used);
    if (used == s.size() && std::isfinite(v)) return v;
  } catch (...) {
  }
  throw std::runtime_error(std::string("bad ") + what + ": " + s);
}

// The spec's key names in scripts, with "Space" for " ".
std::string keyArg(const std::string& k) { return k == "Space" ? " " : k; }

struct Window {
  double w, h, dpr;
  StageRect stage() const { return stageRect(w, h); }
  PixelRect stagePx() const {
    StageRect s = stage();
    return snap({s.x * dpr, s.y * dpr, s.w * dpr, s.h * dpr});
  }
};

void writePng(App& app, const Window& win, const std::string& path) {
  int pw = int(std::lround(win.w * win.dpr)), ph = int(std::lround(win.h * win.dpr));
  Surface out(pw, ph), overlay(pw, ph);
  if (app.loading()) drawLoading(overlay, win.stagePx(), win.dpr);
  drawErrorBox(overlay, win.stagePx(), win.dpr, app.errorText());
  composeTo(out, app.layers(), win.stagePx(), &overlay);
  if (!out.writePng(path.c_str())) throw std::runtime_error("cannot write " + path);
}

void writeJson(const nlohmann::json& j, const std::string& path) {
  std::ofstream out(path);
  out << j.dump(2) << "\n";
  if (!out) throw std::runtime_error("cannot write " + path);
}

void runEvent(App& app, Window& win, const Event& e) {
  auto need = [&](size_t n) {
    if (e.args.size() < n)
      throw std::runtime_error("script line " + std::to_string(e.line) + ": " + e.name + " needs " + std::to_string(n) + " argument(s)");
  };
  const std::string& n = e.name;
  if (n == "keydown" || n == "keyup") {
    need(1);
    app.onKey(keyArg(e.args[0]), n == "keydown", e.args.size() > 1 && e.args[1] == "repeat");
  } else if (n == "pointermove" || n == "pointerdown") {
    need(2);
    double x = number(e.args[0], "x"), y = number(e.args[1], "y");
    n == "pointermove" ? app.onPointerMove(x, y) : app.onPointerDown(x, y);
  } else if (n == "blur") {
    app.onBlur();
  } else if (n == "resize") {
    need(2);
    win.w = number(e.args[0], "width"), win.h = number(e.args[1], "height");
    if (win.w < 1 || win.h < 1) throw std::runtime_error("resize to an empty window");
    app.onResize(win.stage().w, win.dpr);
  } else if (n == "png") {
    need(1);
    writePng(app, win, e.args[0]);
  } else if (n == "dump") {
    need(1);
    writeJson(dumpState(app.game()), e.args[0]);
  } else if (n == "hook") {
    need(1);
    const HookMember* m = app.hookMember(e.args[0]);
    if (!m) throw std::runtime_error("script line " + std::to_string(e.line) + ": no hook member " + e.args[0]);
    nlohmann::json r = m->call({e.args.begin() + 1, e.args.end()});
    if (!r.is_null()) std::printf("%s\n", r.dump().c_str());
  } else {
    throw std::runtime_error("script line " + std::to_string(e.line) + ": unknown event " + n);
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = size_t(std::ceil(p * v.size())) - (p > 0 ? 1 : 0);
  return v[std::min(i, v.size() - 1)];
}

int run(const Args& args) {
  Window win{1200, 800, 1};
  int frames = 60;
  double dt = 1000.0 / 60;
  std::string script, storeDir;
  bool profile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
      return args[++i];
    };
    if (a == "--width") win.w = number(value(), "width");
    else if (a == "--height") win.h = number(value(), "height");
    else if (a == "--dpr") win.dpr = number(value(), "dpr");
    else if (a == "--frames") frames = int(number(value(), "frame count"));
    else if (a == "--dt") dt = number(value(), "dt");
    else if (a == "--script") script = value();
    else if (a == "--store") storeDir = value();
    else if (a == "--profile") profile = true;
    else throw std::runtime_error("unknown option " + a);
  }
  if (win.w < 1 || win.h < 1 || !(win.dpr > 0) || frames < 0 || !(dt >= 0))
    throw std::runtime_error("sizes, dpr, frames and dt must be positive");

  // A private store unless one is named, so runs never touch the player's own.
  std::filesystem::path tempStore;
  if (storeDir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zenthrak-store-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary store");
    storeDir = tempStore = tmpl;
  }

  std::vector<Event> events = script.empty() ? std::vector<Event>{} : readScript(script);
  VirtualClock clock;
  Timers timers(clock.fn());
  Store store(storeDir);
  Random random;
  App app(Services{timers, store, random, clock.fn()});
  std::vector<FrameProfile> prof;
  if (profile) app.prof = &prof;

  // Audio renders offline alongside the frames, so voices end and are released as they would live.
  app.sound().useOffline(AUDIO_RATE);
  int status = app.startup(win.stage().w, win.dpr) ? 0 : 1;
  size_t next = 0;
  double audioDue = 0;  // audio frames owed to the offline context
  auto eventsUpTo = [&](double t) {
    while (next < events.size() && events[next].ms <= t) {
      clock.ms = std::max(clock.ms, events[next].ms);
      timers.run();
      runEvent(app, win, events[next++]);
    }
  };
  for (int f = 0; f < frames; ++f) {
    double t = f * dt;
    eventsUpTo(t);
    clock.ms = t;
    timers.run();
    app.frame(t);
    if (ag::Context* ac = app.sound().context()) {
      audioDue += dt * AUDIO_RATE / 1000;
      size_t frames = size_t(audioDue);
      audioDue -= double(frames);
      ac->render(nullptr, frames);
    }
  }
  eventsUpTo(1e300);

  if (profile) {
    auto column = [&](double FrameProfile::*m) {
      std::vector<double> v;
      for (auto& p : prof) v.push_back(p.*m);
      return v;
    };
    std::vector<double> total;
    for (auto& p : prof) total.push_back(p.advance + p.render + p.planet + p.flush);
    std::printf("%-8s %10s %10s   (ms over %zu frames)\n", "", "median", "p95", prof.size());
    for (auto [name, m] : {std::pair{"advance", &FrameProfile::advance}, {"render", &FrameProfile::render},
                           {"planet", &FrameProfile::planet}, {"flush", &FrameProfile::flush}})
      std::printf("%-8s %10.3f %10.3f\n", name, percentile(column(m), 0.5), percentile(column(m), 0.95));
    std::printf("%-8s %10.3f %10.3f\n", "frame", percentile(total, 0.5), percentile(total, 0.95));
  }
  if (!tempStore.empty()) std::filesystem::remove_all(tempStore);
  return status;
}

}  // namespace

ZK_HEADLESS_COMMAND(run,
                    "run [--width W] [--height H] [--dpr D] [--frames N] [--dt MS] [--script FILE] [--store DIR] [--profile]",
                    run);

}  // namespace zk::headless
