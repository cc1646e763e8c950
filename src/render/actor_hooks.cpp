// Actor hooks: what the simulation records becomes inputs, triggers and advances of the actors.
#include "render/actor_hooks.h"

#include "game/capsules.h"
#include "game/game.h"
#include "render/actors.h"

namespace zk {

void installActorHooks(Game& g, Actors& A) {
  g.actors.makeCapsule = [&A](char k, View view) -> std::shared_ptr<RiveActor> {
    std::string key(1, k);
    if (view == View::hud) return std::make_shared<RiveActor>(A.files.hud, "Hud" + key, "CapSM");
    return std::make_shared<RiveActor>(A.files.capsules, "Cap" + key, "CapSM");
  };
  g.actors.makeTitle = [&A](View view) -> std::shared_ptr<RiveActor> {
    return A.newTitle(view == View::hud);
  };
  g.actors.advance = [](RiveActor& a, double dt) { a.advance(dt); };
  g.actors.banner = [&A, &g](const Banner& b) { A.showBanner(b.head, b.sub, b.trigger, g.settings.reduceMotion); };
  g.actors.bannerText = [&A](const Banner& b) {
    A.banner.text("headline", b.head);
    A.banner.text("sub", b.sub);
  };

  // Paddle inputs are plain values the paddle step keeps current; a hit is a count to turn into triggers.
  g.actors.advancePlay = [&g, &A, hitsSeen = g.paddleActors.hits](double dt) mutable {
    const PaddleActors& p = g.paddleActors;
    A.paddleActor.num("size", p.size);
    A.paddleActor.boolean("laser", p.laser);
    A.paddleActor.boolean("magnet", p.magnet);
    A.paddleActor.boolean("gentle", g.settings.reduceFlashing);
    if (p.hits != hitsSeen) {
      hitsSeen = p.hits;
      A.paddleActor.fire("hit");
    }
    A.paddleActor.advance(dt);
    bool hud = g.view == View::hud;
    for (auto& chip : A.legend) chip.of(hud).advance(dt);
  };
  g.actors.advanceAlways = [&g, &A](double dt) {
    if (g.view == View::hud) {
      A.orbitBack.advance(dt);
      A.orbitFront.advance(dt);
    } else {
      A.backdrop.advance(dt);
    }
    A.banner.advance(dt);
  };
}

}  // namespace zk
