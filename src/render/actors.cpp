// The game's animation actors and the factories that make them from the six files.
#include "render/actors.h"

#include <stdexcept>

#include "game/capsules.h"

namespace zk {

// Filled by position, so the order here must match that of AnimFiles.
AnimFiles loadAnimFiles() {
  return {anim::File::fromAsset("rive/backdrop.riv"), anim::File::fromAsset("rive/title.riv"),
          anim::File::fromAsset("rive/paddle.riv"),   anim::File::fromAsset("rive/capsules.riv"),
          anim::File::fromAsset("rive/banner.riv"),   anim::File::fromAsset("rive/hud.riv")};
}

// ---- RiveActor ----

RiveActor::RiveActor(std::shared_ptr<const anim::File> file, std::string_view artboard, std::string_view stateMachine)
    : ab(std::make_unique<anim::Artboard>(std::move(file), artboard)),
      sm(std::make_unique<anim::StateMachine>(*ab, stateMachine)) {
  anim::Bounds b = ab->bounds();
  w = b.maxX - b.minX;
  h = b.maxY - b.minY;
}

// dispose() resets sm and ab together, so testing ab covers both. The methods that use either
// pointer come through here first.
void RiveActor::live() const {
  if (!ab) throw std::logic_error("animation actor used after dispose");
}

int RiveActor::inputIndex(std::string_view name) const {
  live();
  return sm->input(name);
}

void RiveActor::num(std::string_view input, double v) { sm->setNumber(inputIndex(input), v); }

void RiveActor::boolean(std::string_view input, bool v) {
  int i = inputIndex(input);
  // Writes only a change, so calls that repeat the same value leave the input alone.
  if (sm->boolean(i) != v) sm->setBool(i, v);
}

void RiveActor::fire(std::string_view trigger) { sm->fire(inputIndex(trigger)); }

void RiveActor::text(std::string_view run, std::string_view value) {
  live();
  ab->setText(ab->textRun(run), value);
}

void RiveActor::advance(double dt) {
  live();
  sm->advance(dt);
}

void RiveActor::draw(Canvas& ctx, double x, double y, double k) const {
  live();
  // k scales the artboard's own size: one of 100 by 40 at k 2 is drawn into 200 by 80.
  ab->draw(ctx, x, y, w * k, h * k);
}

void RiveActor::dispose() {
  // The state machine was built on the artboard, so it goes first.
  sm.reset();
  ab.reset();
}

// ---- the actors of the game ----

namespace {

// The arcade board's name picks its file: "Paddle" and "Banner" have their own, and any other name
// is looked up in the capsules file. The HUD board comes from the hud file, and both boards must
// have a state machine named sm.
ActorPair pair(const AnimFiles& f, const std::string& arcadeBoard, const std::string& hudBoard, const char* sm) {
  ActorPair p;
  p.arcade = std::make_unique<RiveActor>(arcadeBoard == "Paddle"   ? f.paddle
                                         : arcadeBoard == "Banner" ? f.banner
                                                                   : f.capsules,
                                         arcadeBoard, sm);
  p.hud = std::make_unique<RiveActor>(f.hud, hudBoard, sm);
  return p;
}

}  // namespace

// f is moved from at once, so the other initialisers read files, which must be declared ahead of
// those actors.
Actors::Actors(AnimFiles f)
    : files(std::move(f)),
      backdrop(files.backdrop, "Backdrop", "BackdropSM"),
      orbitBack(files.hud, "OrbitBack", "OrbitSM"),
      orbitFront(files.hud, "OrbitFront", "OrbitSM") {
  paddleActor.pair = pair(files, "Paddle", "PaddleHUD", "PaddleSM");
  banner.pair = pair(files, "Banner", "BannerHUD", "BannerSM");
  // Legend entry i is made from KINDS[i], so KINDS needs at least as many entries as legend.
  for (size_t i = 0; i < legend.size(); i++) legend[i] = capActors(KINDS[i].key);
}

void Actors::showBanner(std::string_view head, std::string_view sub, std::string_view how, bool calm) {
  banner.boolean("calm", calm);
  banner.text("headline", head);
  banner.text("sub", sub);
  // Fired last, so that calm and both texts are in place before the trigger takes effect.
  banner.fire(how);
}

ActorPair Actors::capActors(char k) const {
  // For k 'S' the boards are "CapS" and "HudS".
  std::string key(1, k);
  return pair(files, "Cap" + key, "Hud" + key, "CapSM");
}

std::unique_ptr<RiveActor> Actors::newTitle(bool hudView) const {
  if (hudView) return std::make_unique<RiveActor>(files.hud, "TitleHUD", "TitleSM");
  return std::make_unique<RiveActor>(files.title, "Title", "TitleSM");
}

}  // namespace zk
