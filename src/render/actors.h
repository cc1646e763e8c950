// The game's animation actors: RiveActor (one artboard with one state machine) and the actors built
// from the six animation files (backdrop, orbit overlays, paddles, banners, legend chips, title).
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "anim/anim.h"
#include "game/capsules.h"

namespace zk {

// The six animation files, loaded once.
struct AnimFiles {
  std::shared_ptr<const anim::File> backdrop, title, paddle, capsules, banner, hud;
};

// Loads rive/backdrop.riv ... rive/hud.riv from the embedded assets; throws on a missing or bad file.
AnimFiles loadAnimFiles();

// One artboard instance with one state machine instance. A missing artboard, machine, input or text run
// throws std::logic_error: the names are a contract with the files.
class RiveActor {
 public:
  RiveActor(std::shared_ptr<const anim::File> file, std::string_view artboard, std::string_view stateMachine);

  void num(std::string_view input, double v);       // every call
  void boolean(std::string_view input, bool v);     // only when v differs from the present value
  void fire(std::string_view trigger);
  void text(std::string_view run, std::string_view value);
  void advance(double dt);                          // seconds
  // Top-left at (x, y) in the canvas's current units (stage units), scaled by k.
  void draw(Canvas& ctx, double x, double y, double k = 1) const;
  void dispose();                                   // the machine, then the artboard; unusable afterwards
  bool disposed() const { return !ab; }

  double w = 0, h = 0;  // the artboard's bounds

  anim::Artboard& artboard() { return *ab; }
  anim::StateMachine& machine() { return *sm; }
  const anim::StateMachine& machine() const { return *sm; }

 private:
  int inputIndex(std::string_view name) const;
  void live() const;

  std::unique_ptr<anim::Artboard> ab;
  std::unique_ptr<anim::StateMachine> sm;
};

// The two actors of one thing, one per view; `hud` picks which one draws.
struct ActorPair {
  std::unique_ptr<RiveActor> arcade, hud;
  RiveActor& of(bool hudView) { return hudView ? *hud : *arcade; }
  const RiveActor& of(bool hudView) const { return hudView ? *hud : *arcade; }
  void advance(double dt) {
    arcade->advance(dt);
    hud->advance(dt);
  }
  void dispose() {
    if (arcade) arcade->dispose();
    if (hud) hud->dispose();
  }
};

// The paddle in both views: inputs go to both, only the current view's one draws.
struct PaddleActor {
  ActorPair pair;
  void num(std::string_view input, double v) { pair.arcade->num(input, v), pair.hud->num(input, v); }
  void boolean(std::string_view input, bool v) { pair.arcade->boolean(input, v), pair.hud->boolean(input, v); }
  void fire(std::string_view trigger) { pair.arcade->fire(trigger), pair.hud->fire(trigger); }
  void advance(double dt) { pair.advance(dt); }
  void draw(Canvas& ctx, bool hudView, double x, double y) const { pair.of(hudView).draw(ctx, x, y); }
};

// The message banner in both views.
struct BannerActor {
  ActorPair pair;
  void text(std::string_view run, std::string_view value) { pair.arcade->text(run, value), pair.hud->text(run, value); }
  void fire(std::string_view trigger) { pair.arcade->fire(trigger), pair.hud->fire(trigger); }
  void boolean(std::string_view input, bool v) { pair.arcade->boolean(input, v), pair.hud->boolean(input, v); }
  void advance(double dt) { pair.advance(dt); }
  void draw(Canvas& ctx, bool hudView, double x, double y) const { pair.of(hudView).draw(ctx, x, y); }
};

// Every actor that lives for the whole run, and the factories of the short-lived ones.
struct Actors {
  explicit Actors(AnimFiles files);

  AnimFiles files;
  RiveActor backdrop;
  RiveActor orbitBack, orbitFront;
  PaddleActor paddleActor;
  BannerActor banner;
  std::array<ActorPair, std::size(KINDS)> legend;  // KINDS order
  std::unique_ptr<RiveActor> title;  // only while the title screen shows

  // Sets "headline" and "sub" on both banners, then fires `how` ("flash" or "enter") on both; calm
  // (reduced motion) makes them only fade.
  void showBanner(std::string_view head, std::string_view sub, std::string_view how, bool calm = false);
  // A new pair for capsule kind k: "Cap" + k and "Hud" + k with "CapSM".
  ActorPair capActors(char k) const;
  // A new title actor for the view: "TitleHUD" of hud.riv or "Title" of title.riv, machine "TitleSM".
  std::unique_ptr<RiveActor> newTitle(bool hudView) const;
};

}  // namespace zk
