// Start-up sequence and frame loop.
#include "app/app.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <memory>
#include <typeinfo>
#include <utility>

#include "game/capsules.h"
#include "game/dump.h"
#include "game/flow.h"
#include "game/input.h"
#include "game/scoring.h"
#include "game/update.h"
#include "render/actor_hooks.h"
#include "render/actors.h"
#include "render/tokens.h"
#include "game/bricks.h"
#include "levels/level.h"
#include "leaderboard/hall_of_fame.h"
#include "planet/cpu_planet.h"
#include "planet/planet.h"
#include "platform/clock.h"
#include "platform/worker.h"
#include "render/render.h"

namespace zk {

std::string describeError(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return std::string(status == 0 ? name.get() : typeid(e).name()) + ": " + e.what();
}

namespace {
// The sound's noise and the songs' choices take their own numbers, like the drawing's (Game::looks).
Services withSound(Services sv, Sound& sound, Random& soundRandom) {
  sound.attach(sv.timers, soundRandom);
  sv.sound = &sound;
  return sv;
}
}  // namespace

App::App(Services sv) : game_(withSound(std::move(sv), sound_, soundRandom_)) {}

App::~App() = default;

bool App::startup(double cssW, double dpr) {
  const char* step = "reading the design tokens and typefaces";  // what was under way, for the error
  try {
    // The layers exist already; the design tokens and the typefaces the game draws with.
    std::string error;
    if (!loadTokens(error) || !loadTypefaces(error)) throw std::runtime_error(error);

    // The six animation files, parsed once; they draw straight onto the layers' canvases.
    step = "reading the animation files";
    AnimFiles files = loadAnimFiles();

    // The planet; without it the game runs on, over an empty planet layer.
    try {
      PlanetOptions opts{.center = {PLANET.x, PLANET.y}, .radius = PLANET.r, .periodSeconds = 240,
                         .mapsInBackground = planetInBackground, .drawAhead = planetDrawsAhead};
      const PlanetSources& sources = planetSources ? *planetSources : defaultPlanetSources();
      if (cpuPlanet) planet_ = createCpuPlanet(layers_.planet, opts, sources);
      else planet_ = createPlanet(gpu, layers_.planet, opts, sources);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "[zenthrak] planet disabled: %s\n", e.what());
    }
    loading_ = false;

    // The stored view: exactly "arcade" selects ARCADE.
    step = "reading the stored view";
    game_.view = readView(game_.store);

    // The actors: backdrop, orbits, paddles, banners and the legend chips of each view; the Hall of Fame.
    step = "making the actors";
    actors_ = std::make_unique<Actors>(std::move(files));
    installActorHooks(game_, *actors_);
    {
      auto board = createHallOfFame(game_.timers, game_.store, game_.clock, game_.view, boardOrigin);
      hof_ = board.get();
      game_.hallOfFame = std::move(board);
    }

    // Sound module (silent until the first gesture), hi-score, state in the title mode.
    step = "preparing the sound";
    sound_.preload();
    game_.hiScore = readHiScore(game_);
    step = "reading the settings";
    applySettings(game_, readSettings(game_.store), false);
    game_.S = State{};

    // Size the layers; layer visibility and the music follow the view.
    step = "sizing the layers";
    onResize(cssW, dpr);
    layers_.planetVisible = layers_.orbitVisible = game_.view == View::hud;
    game_.sound.setView(game_.view);

    step = "showing the title";
    toTitle(game_);

    // Frame loop time base; timer errors reach the error box; the automation hook.
    step = "starting the frame loop";
    last_ = game_.clock();
    game_.timers.onError = [this](const std::exception& e) { uncaught(e); };
    publishHook();
    started_ = true;
    return true;
  } catch (const std::exception& e) {
    // The game will not come: the reason goes on the stage too, in place of "LOADING…".
    std::string text = std::string("start-up stopped while ") + step + ": " + describeError(e);
    std::fprintf(stderr, "[zenthrak] %s\n", text.c_str());
    showError(text);
    loading_ = false;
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
    if (hof_) hof_->poll();  // the leaderboard's answers arrive between frames
    if (!g.S.paused && !g.options.open) {  // the options overlay holds the title screen still
      update(g, dt);
      if (g.actors.advancePlay) g.actors.advancePlay(dt);
      if (g.title && g.actors.advance) g.actors.advance(*g.title, dt);
    }
    if (g.actors.advanceAlways) g.actors.advanceAlways(dt);
    double t1 = monotonicMs();
    if (drawing) draw();
    if (drawing && hof_ && hof_->isOpen()) {
      hof_->draw(layers_.fx, g.scale);  // the panel sits above every layer
      layers_.fxPaintedElsewhere = true;
    }
    double t2 = monotonicMs();
    planetDrawn_ = {};
    if (drawing && planet_ && g.view == View::hud) {
      planetDrawn_ = planet_->render(dt, double(layers_.planet.width()) / W);
      if (const PlanetDraw& d = planetDrawn_; d.changed)  // for a compositor that updates only what changed
        layers_.planet.changedOnlyWithin({d.x, d.y, d.x + d.w, d.y + d.h});
      if (prof) planet_->finish();
    } else if (planet_) {
      planet_->mapsIn();  // ready before the player turns to the HUD
    }
    double t3 = monotonicMs();
    if (flush) flush();
    double t4 = monotonicMs();
    if (prof) prof->push_back({t1 - start, t2 - t1, t3 - t2, t4 - t3, gameMs_, backMs_, fxMs_});
  } catch (const std::exception& e) {
    reportFrameError(describeError(e));
    flushAfterError(flush);
  } catch (...) {
    reportFrameError("unknown error");
    flushAfterError(flush);
  }
}

void App::flushAfterError(const std::function<void()>& flush) {
  // The frame is put on screen all the same, with the error box; a flush that fails again (a texture
  // the compositor cannot allocate, say) is that frame's error too.
  if (!flush) return;
  try {
    flush();
  } catch (const std::exception& e) {
    reportFrameError(describeError(e));
  }
}

namespace {

template <class F>
void timed(double& ms, F&& f) {
  double t = monotonicMs();
  f();
  ms = monotonicMs() - t;
}

}  // namespace

void App::drawBack() {
  timed(backMs_, [this] { renderBackLayers(game_, layers_, *actors_); });
}

void App::drawFx() {
  timed(fxMs_, [this] { renderFxLayer(game_, layers_, *actors_); });
}

void App::drawOnDrawer() {
  if (share_ != Split::backWithGame) drawBack();
  if (share_ == Split::backAndFxOnDrawer || share_ == Split::backWithGame) drawFx();
}

void App::draw() {
  beginFrame(game_, layers_, actors_.get());
  backMs_ = fxMs_ = 0;
  auto drawGame = [this] { timed(gameMs_, [this] { renderGame(game_, layers_); }); };
  if (!actors_) {
    drawGame();
    return;
  }
  if (!twoThreads) {
    drawGame();
    drawBack();
    drawFx();
    return;
  }

  if (split != Split::balanced) share_ = split;
  else {
    // The split whose busier thread had the least to do, by recent averages.
    const double g = gameAvg_, b = backAvg_, f = fxAvg_;
    const double cost[] = {0, std::max(g, b + f), std::max(g + f, b), std::max(g + b, f)};  // by Split
    const Split now = share_;
    Split best = Split::backAndFxOnDrawer;
    for (Split s : {Split::fxWithGame, Split::backWithGame})
      if (cost[int(s)] < cost[int(best)]) best = s;
    // A clear gain only: a job that changes threads warms that thread's text and colour caches anew.
    share_ = cost[int(best)] < 0.9 * cost[int(now)] ? best : now;
  }
  if (!drawer_) drawer_ = std::make_unique<Worker>();
  drawer_->start([this] { drawOnDrawer(); });  // captures one pointer: no allocation
  try {
    drawGame();
    if (share_ == Split::fxWithGame) drawFx();
    if (share_ == Split::backWithGame) drawBack();
  } catch (...) {
    drawer_->wait();  // the other thread still draws into the layers
    throw;
  }
  drawer_->wait();
  gameAvg_ += (gameMs_ - gameAvg_) * 0.1;
  backAvg_ += (backMs_ - backAvg_) * 0.1;
  fxAvg_ += (fxMs_ - fxAvg_) * 0.1;
}

void App::reportFrameError(const std::string& text) {
  // The same error every frame is reported once; a different one replaces it.
  if (text == lastError_) return;
  lastError_ = text;
  std::fprintf(stderr, "[zenthrak] frame error: %s\n", text.c_str());
  showError(text);
}

void App::showError(const std::string& text) {
  // The heading, then at most four lines of the error's text.
  std::string body;
  size_t at = 0;
  for (int line = 0; line < 4 && at <= text.size(); ++line) {
    size_t end = text.find('\n', at);
    if (line > 0) body += '\n';
    body += text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  errorText_ = "Something went wrong \u2014 please report this:\n" + body;
}

template <class F>
void App::guarded(F&& handler) {
  // Errors outside the frame reach the error box without the console line or the repeat filter.
  try {
    handler();
  } catch (const std::exception& e) {
    uncaught(e);
  }
}

void App::uncaught(const std::exception& e) {
  const std::string text = describeError(e);
  std::fprintf(stderr, "Uncaught %s\n", text.c_str());
  showError(text);
}


void App::onResize(double cssW, double dpr) {
  // Set the layers aside so a size that cannot be allocated leaves them as they were.
  Surface* live[] = {&layers_.bg, &layers_.planet, &layers_.orbit, &layers_.game, &layers_.fx};
  Surface kept[5];
  for (int i = 0; i < 5; ++i) kept[i] = std::move(*live[i]);
  try {
    resize(game_, layers_, cssW, dpr);
    resizeFailed_ = false;
    if (hof_) hof_->setStageWidth(cssW);
  } catch (const std::exception& e) {
    for (int i = 0; i < 5; ++i) *live[i] = std::move(kept[i]);
    if (!started_) throw;  // start-up reports its own failure
    if (std::exchange(resizeFailed_, true)) return;
    std::string text = describeError(e);
    std::fprintf(stderr, "Uncaught %s\n", text.c_str());
    showError(text);
  }
}

namespace {
bool onStage(double x, double y) { return x >= 0 && x <= W && y >= 0 && y <= H; }
}  // namespace

void App::onKey(const std::string& key, bool down, bool repeat) {
  guarded([&] { down ? keyDown(game_, key, repeat) : keyUp(game_, key); });
}
void App::onPointerMove(double x, double y) {
  if (onStage(x, y)) guarded([&] { pointerMove(game_, x, y); });
}
void App::onPointerDown(double x, double y) {
  if (onStage(x, y)) guarded([&] { pointerDown(game_, x, y); });
}
void App::onBlur() {
  // Focus loss pauses a round in progress, also one whose ball still waits on the paddle: the
  // auto-launch would otherwise play it away while the player is in another window.
  guarded([&] {
    if (!game_.S.paused && inRound(game_.S.mode)) togglePause(game_);
  });
}

void App::onPad(const PadEvent& e) {
  guarded([&] { padEvent(game_, pads_, e); });
}

void App::onText(const std::string& text) {
  guarded([&] {
    if (game_.hallOfFame->typing()) game_.hallOfFame->text(text);
  });
}
void App::onWheel(double x, double y, double dy) {
  if (onStage(x, y) && !game_.options.open) guarded([&] { game_.hallOfFame->wheel(x, y, dy); });
}
bool App::wantsText() const { return game_.hallOfFame->typing(); }
void App::settleHallOfFame(double ms) {
  if (hof_) hof_->settle(ms);
}

bool App::cursorShown() const { return game_.S.mode == Mode::title || game_.S.mode == Mode::over || game_.S.paused; }
Cursor App::cursor() const { return game_.options.open ? game_.options.cursor : game_.hallOfFame->cursor(); }

namespace {

nlohmann::json levelJson(const Level& lv) {
  nlohmann::json j = {{"name", lv.name}, {"map", lv.map}};
  if (lv.procedural) {
    j["procedural"] = true;
    j["pattern"] = lv.pattern;
    j["seed"] = lv.seed;
  }
  return j;
}

// Argument i read whole by parse (one of std::stoi, stoll, stod); "bad what: text" when it is not.
template <class Parse>
auto parsedArg(const std::vector<std::string>& args, size_t i, const char* what, Parse parse) {
  if (i >= args.size()) throw std::invalid_argument(std::string("missing ") + what);
  size_t used = 0;
  decltype(parse(args[i], &used)) v{};
  try {
    v = parse(args[i], &used);
  } catch (const std::logic_error&) {
    used = 0;  // the library's own message names only the function
  }
  if (used == 0 || used != args[i].size()) throw std::invalid_argument(std::string("bad ") + what + ": " + args[i]);
  return v;
}

int intArg(const std::vector<std::string>& args, size_t i, const char* what) {
  return parsedArg(args, i, what, [](const std::string& s, size_t* n) { return std::stoi(s, n); });
}

long long wholeArg(const std::vector<std::string>& args, size_t i, const char* what) {
  return parsedArg(args, i, what, [](const std::string& s, size_t* n) { return std::stoll(s, n); });
}

double numArg(const std::vector<std::string>& args, size_t i, const char* what) {
  double v = parsedArg(args, i, what, [](const std::string& s, size_t* n) { return std::stod(s, n); });
  if (!std::isfinite(v)) throw std::invalid_argument(std::string("bad ") + what + ": " + args[i]);
  return v;
}

bool flagArg(const std::vector<std::string>& args, size_t i) {
  return i < args.size() && (args[i] == "1" || args[i] == "true");
}

}  // namespace

void App::publishHook() {
  using Args = std::vector<std::string>;
  using json = nlohmann::json;
  Game& g = game_;
  hook_ = {
      {"S", [&g](const Args&) { return dumpState(g)["S"]; }},
      {"LEVELS", [](const Args&) {
         json all = json::array();
         for (const Level& lv : LEVELS) all.push_back(levelJson(lv));
         return all;
       }},
      {"levelFor", [](const Args& a) { return levelJson(levelFor(intArg(a, 0, "round index"))); }},
      {"newGame", [&g](const Args&) { newGame(g); return json(); }},
      {"loadRound", [&g](const Args& a) { loadRound(g, intArg(a, 0, "round index")); return json(); }},
      {"startRound", [&g](const Args& a) { startRound(g, flagArg(a, 0)); return json(); }},
      {"applyCapsule", [&g](const Args& a) {
         if (a.empty() || a[0].size() != 1 || !kindOf(a[0][0])) throw std::invalid_argument("applyCapsule needs a kind key");
         applyCapsule(g, a[0][0]);
         return json();
       }},
      {"dropCapsule", [&g](const Args& a) {
         dropCapsule(g, numArg(a, 0, "x"), numArg(a, 1, "y"), flagArg(a, 2));
         return json();
       }},
      {"title", [&g](const Args&) { return g.title ? json("actor") : json(); }},
      {"view", [&g](const Args&) { return json(std::string(name(g.view))); }},
      {"planet", [this](const Args& a) {
         // With an argument, sets the rotation in turns.
         if (!planet_) return json();
         if (!a.empty()) {
           double v = numArg(a, 0, "spin");
           if (!std::isfinite(v)) throw std::invalid_argument("spin must be a finite number");
           planet_->spin = v;
         }
         return json{{"spin", planet_->spin}, {"cloud", planet_->cloud},
                     {"size", {layers_.planet.width(), layers_.planet.height()}}};
       }},
      {"Sound", [&g](const Args&) {
         return json{{"ready", g.sound.ready()}, {"muted", g.sound.muted()}, {"trackName", g.sound.trackName()}};
       }},
      {"setScore", [&g](const Args& a) { g.S.score = std::max(0LL, wholeArg(a, 0, "score")); return json(); }},
      {"setLives", [&g](const Args& a) { g.S.lives = std::max(0, intArg(a, 0, "lives")); return json(); }},
      {"setRound", [&g](const Args& a) { g.S.round = std::max(0, intArg(a, 0, "round index")); return json(); }},
      {"board", [&g](const Args&) { return g.hallOfFame->dump(); }},
  };
}

const HookMember* App::hookMember(const std::string& name) const {
  for (auto& m : hook_)
    if (m.name == name) return &m;
  return nullptr;
}

}  // namespace zk
