// zenthrak-headless run: the game on offscreen layers and a virtual clock, driven by a script.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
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
#include "platform/gpu_target.h"
#include "render/errorbox.h"
#include "render/loading.h"

namespace zk::headless {

namespace {

constexpr double AUDIO_RATE = 48000;
constexpr double MAX_SIDE = 16384;  // window pixels; layers past this cannot be allocated anyway

using Event = ScriptEvent;

// A temporary store folder that goes with the run, however the run ends.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zenthrak-store-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary store");
    path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

struct Window {
  double w, h, dpr;
  StageRect stage() const { return stageRect(w, h); }
  PixelRect stagePx() const {
    return snap(stagePixels(stage(), dpr));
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

// One layer's own pixels, before composition, as a PNG with straight alpha.
void writeLayer(const Layers& layers, const std::string& name, const std::string& path) {
  const Surface* s = name == "bg"       ? &layers.bg
                     : name == "planet" ? &layers.planet
                     : name == "orbit"  ? &layers.orbit
                     : name == "game"   ? &layers.game
                     : name == "fx"     ? &layers.fx
                                        : nullptr;
  if (!s) throw std::runtime_error("no layer " + name + " (bg, planet, orbit, game, fx)");
  if (!s->cairo()) throw std::runtime_error("layer " + name + " has no pixels");
  if (!s->writePng(path.c_str())) throw std::runtime_error("cannot write " + path);
}

void writeJson(const nlohmann::json& j, const std::string& path) {
  std::ofstream out(path);
  out << j.dump(2) << "\n";
  if (!out) throw std::runtime_error("cannot write " + path);
}

void runEvent(App& app, Window& win, const Event& e) {
  auto need = [&](size_t n) { needArgs(e, n); };
  const std::string& n = e.name;
  if (playInput(app, e)) {
    return;
  } else if (n == "settle") {
    // Real time: until every leaderboard answer is in, at most the given ms (default 5000).
    app.settleHallOfFame(e.args.empty() ? 5000 : number(e.args[0], "ms", 0, 600000));
  } else if (n == "resize") {
    need(2);
    win.w = number(e.args[0], "width", 1, MAX_SIDE), win.h = number(e.args[1], "height", 1, MAX_SIDE);
    app.onResize(win.stage().w, win.dpr);
  } else if (n == "png") {
    need(1);
    writePng(app, win, e.args[0]);
  } else if (n == "dump") {
    need(1);
    nlohmann::json j = dumpState(app.game());
    j["shake"] = {{"x", app.layers().shakeX}, {"y", app.layers().shakeY}};
    writeJson(j, e.args[0]);
  } else if (n == "layer") {
    need(2);
    writeLayer(app.layers(), e.args[0], e.args[1]);
  } else {
    throw std::runtime_error("script line " + std::to_string(e.line) + ": unknown event " + n);
  }
}

// Ctrl+C, SIGTERM and SIGHUP end the frames early so the run's temporary store still goes.
volatile std::sig_atomic_t stopSignal = 0;

void stopOnSignals() {
  struct sigaction sa{};
  sa.sa_handler = [](int s) { stopSignal = s; };
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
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
  std::string script, storeDir, board;
  bool profile = false, oneThread = false;
  std::optional<uint64_t> seed;  // none: a different game every run
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::runtime_error(a + " needs a value");
      return args[++i];
    };
    if (a == "--width") win.w = number(value(), "--width", 1, MAX_SIDE);
    else if (a == "--height") win.h = number(value(), "--height", 1, MAX_SIDE);
    else if (a == "--dpr") win.dpr = number(value(), "--dpr", 0.25, 8);
    else if (a == "--frames") frames = int(integer(value(), "--frames", 0, 10000000));
    else if (a == "--dt") dt = number(value(), "--dt", 0, 1000);
    else if (a == "--script") script = value();
    else if (a == "--store") storeDir = value();
    else if (a == "--board") board = value();
    else if (a == "--profile") profile = true;
    else if (a == "--one-thread") oneThread = true;
    else if (a == "--seed") seed = uint64_t(integer(value(), "--seed", 0, 9007199254740991LL));
    else throw std::runtime_error("unknown option " + a);
  }

  std::vector<Event> events = script.empty() ? std::vector<Event>{} : readScript(script);
  stopOnSignals();
  // A private store unless one is named, so runs never touch the player's own.
  std::optional<TempFolder> tempStore;
  if (storeDir.empty()) storeDir = tempStore.emplace().path;

  VirtualClock clock;
  Timers timers(clock.fn());
  Store store(storeDir);
  Random random = seed ? Random(*seed) : Random();
  // The planet draws on a windowless GL ES context, read back into its layer for the PNGs, or on the CPU
  // where there is none. ZENTHRAK_RENDERER=cpu asks for the CPU, =gl for GL only.
  const char* renderer = std::getenv("ZENTHRAK_RENDERER");
  const std::string wanted = renderer ? renderer : "";
  std::unique_ptr<GpuTarget> gpu = wanted == "cpu" ? nullptr : createEglTarget();
  App app(Services{timers, store, random, clock.fn()});
  app.boardOrigin = board;  // none unless named: runs stay off the network
  app.gpu = gpu.get();
  app.cpuPlanet = !gpu && wanted != "gl";
  std::vector<FrameProfile> prof;
  if (profile) app.prof = &prof;
  app.twoThreads = !oneThread;
  // A seeded run is repeatable to the pixel: the console's clock follows the virtual one from a fixed instant.
  if (seed) app.game().utc = [&clock] { return 1.798761600e12 + clock.ms; };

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
  for (int f = 0; f < frames && !stopSignal; ++f) {
    double t = f * dt;
    eventsUpTo(t);
    clock.ms = t;
    timers.run();
    // The planet is the costliest part of a frame: draw it only for the frames that something looks at,
    // those followed by an event, the profiled ones and the last.
    if (PlanetRenderer* planet = app.planet())
      planet->unobserved = !profile && f + 1 < frames && !(next < events.size() && events[next].ms <= (f + 1) * dt);
    app.frame(t);
    if (ag::Context* ac = app.sound().context()) {
      audioDue += dt * AUDIO_RATE / 1000;
      size_t frames = size_t(audioDue);
      audioDue -= double(frames);
      ac->render(nullptr, frames);
    }
  }
  if (stopSignal) {
    std::fprintf(stderr, "zenthrak-headless run: stopped by signal %d\n", int(stopSignal));
    return 128 + stopSignal;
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
    std::printf("%-8s %10s %10s %10s   (ms over %zu frames)\n", "", "median", "p95", "max", prof.size());
    for (auto [name, m] : {std::pair{"advance", &FrameProfile::advance}, {"render", &FrameProfile::render},
                           {"  game", &FrameProfile::game}, {"  back", &FrameProfile::back}, {"  fx", &FrameProfile::fx},
                           {"planet", &FrameProfile::planet}, {"flush", &FrameProfile::flush}})
      std::printf("%-8s %10.3f %10.3f %10.3f\n", name, percentile(column(m), 0.5), percentile(column(m), 0.95),
                  percentile(column(m), 1));
    std::printf("%-8s %10.3f %10.3f %10.3f\n", "frame", percentile(total, 0.5), percentile(total, 0.95),
                percentile(total, 1));
  }
  return status;
}

}  // namespace

ZK_HEADLESS_COMMAND(run,
                    "run [--width W] [--height H] [--dpr D] [--frames N] [--dt MS] [--script FILE] [--store DIR] [--board ORIGIN] [--profile] [--one-thread] [--seed N]",
                    run);

}  // namespace zk::headless
