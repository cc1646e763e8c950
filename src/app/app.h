// The application: the game wired to its drawing, sound and actors. Start-up sequence, frame loop,
// input entry points, automation hook; hosts (window, headless, tests) see the game through it.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "game/game.h"
#include "game/gamepad.h"
#include "planet/planet.h"
#include "render/layers.h"

namespace zk {

struct Actors;
class HallOfFame;
class GpuTarget;
class PlanetRenderer;
struct PlanetSources;
class Worker;

// One frame's durations in milliseconds, as the profiling sink records them.
struct FrameProfile {
  double advance, render, planet, flush;
  double game = 0, back = 0, fx = 0;  // render's parts: the game layer, bg and orbit, fx (two threads share them)
};

// A member of the automation hook: a value to read or an operation to call with text arguments.
struct HookMember {
  std::string name;
  std::function<nlohmann::json(const std::vector<std::string>& args)> call;
};

class App {
 public:
  explicit App(Services sv);
  ~App();

  // Runs the start-up sequence for a stage cssW layout pixels wide. Returns false when a step failed:
  // the reason went to stderr and to the error box, which replaces "LOADING…".
  bool startup(double cssW, double dpr);

  // One display refresh at time stamp now (ms, same clock as the timers). flush puts the frame on
  // screen; it runs once per frame, also after an error.
  void frame(double now, const std::function<void()>& flush = {});

  // Host events, between frames.
  // Layers that cannot be allocated at the new size keep the previous size; the failure is reported once.
  void onResize(double cssW, double dpr);
  void onKey(const std::string& key, bool down, bool repeat);
  void onPointerMove(double x, double y);  // stage units
  void onPointerDown(double x, double y);
  void onBlur();
  void onPad(const PadEvent& e);  // a game controller, mapped onto the keyboard
  void onText(const std::string& text);                // typed or pasted text (SDL text input)
  void onWheel(double x, double y, double dy);         // stage units; dy in notches, down positive
  bool wantsText() const;                              // a text field has the keyboard: text input on
  void settleHallOfFame(double ms);                    // waits (real time) for the service's answers; tools only
  HallOfFame* hallOfFame() { return hof_; }            // null until start-up has built it
  std::string boardOrigin;  // the leaderboard service; empty: none (the board reads offline)

  Game& game() { return game_; }
  Sound& sound() { return sound_; }  // the game's audio module, for hosts that render it offline
  Layers& layers() { return layers_; }
  Actors* actors() { return actors_.get(); }  // null until start-up has built them
  bool loading() const { return loading_; }
  bool started() const { return started_; }
  bool cursorShown() const;  // over the stage: title and over modes, and while paused
  Cursor cursor() const;     // the pointer's shape the game asks for (a hand over the board's buttons)
  const std::string& errorText() const { return errorText_; }

  std::vector<FrameProfile>* prof = nullptr;  // profiling sink; only outside tools set it
  GpuTarget* gpu = nullptr;  // the host's OpenGL ES 3.0 target for the planet; null: no GPU planet
  // Draw the planet on the CPU into its layer instead (no GL, or a software one): gpu is not used.
  bool cpuPlanet = false;
  const PlanetSources* planetSources = nullptr;  // null: the game's own shaders and maps
  // The planet's maps load while the first frames show (the window), and the globe fades in once they
  // are in; false waits for them in start-up.
  bool planetInBackground = false;
  bool planetDrawsAhead = false;  // see PlanetOptions::drawAhead
  PlanetRenderer* planet() { return planet_.get(); }  // null when there is none
  // What the last frame's planet drawing did to its layer (nothing in ARCADE or between redraws).
  const PlanetDraw& planetDrawn() const { return planetDrawn_; }
  bool drawing = true;  // false skips render(): long simulation runs that nobody watches
  // The animation layers are drawn on a second thread while this one draws the game layer (see split);
  // false draws them one after the other. The pixels are the same either way.
  bool twoThreads = true;
  // Three jobs on two threads: the game layer always on this one, the back layers (bg, orbit) and the fx
  // layer wherever the last frames' times say the slower thread finishes soonest (the HUD's game layer
  // outweighs its orbits; in ARCADE the backdrop, the legend and the game layer are close), or where told.
  enum class Split : uint8_t { balanced, backAndFxOnDrawer, fxWithGame, backWithGame } split = Split::balanced;
  const std::vector<HookMember>& hook() const { return hook_; }
  const HookMember* hookMember(const std::string& name) const;

 private:
  std::unique_ptr<Actors> actors_;  // every long-lived animation actor; null until start-up step 9
  HallOfFame* hof_ = nullptr;       // the board the game holds, once start-up has made it
  std::unique_ptr<PlanetRenderer> planet_;
  PlanetDraw planetDrawn_;
  std::unique_ptr<Worker> drawer_;  // the second drawing thread, made on the first frame that uses it
  void draw();
  void drawBack();
  void drawFx();
  void drawOnDrawer();          // this frame's share of the second thread
  Split share_ = Split::backAndFxOnDrawer;  // this frame's split, never `balanced`
  double gameMs_ = 0, backMs_ = 0, fxMs_ = 0;    // the last draw's parts, for the profile
  double gameAvg_ = 0, backAvg_ = 0, fxAvg_ = 0;  // their recent averages, to split the next frame
  void showError(const std::string& text);
  void uncaught(const std::exception& e);  // an error outside the frame: console line and error box
  void reportFrameError(const std::string& text);
  void flushAfterError(const std::function<void()>& flush);
  template <class F>
  void guarded(F&& handler);
  void publishHook();

  Random soundRandom_{0x50f7};  // the sound's own numbers; before sound_
  Sound sound_;  // before game_, which holds it
  Game game_;
  Layers layers_;
  bool loading_ = true;   // "LOADING…" until start-up step 7
  bool started_ = false;  // the frame loop runs only after step 16
  double last_ = 0;       // previous frame's time stamp
  std::string lastError_;
  bool resizeFailed_ = false;  // a failed resize is reported once until one succeeds
  std::string errorText_;
  std::vector<HookMember> hook_;
  PadMapper pads_;  // what the controllers hold
};

// Text form of an exception: its type name, a colon and its message.
std::string describeError(const std::exception& e);

}  // namespace zk
