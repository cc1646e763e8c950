// The simulation step: one unpaused frame of the whole game, in a fixed order.
#include "game/update.h"

#include <algorithm>

#include "game/capsules.h"
#include "game/flow.h"
#include "game/game.h"
#include "game/physics.h"
#include "game/scoring.h"

namespace zk {

namespace {

bool breakableLeft(const State& S) {
  for (const Brick& b : S.bricks)
    if (b.alive && b.type != 'g') return true;
  return false;
}

}  // namespace

void update(Game& g, double dt) {
  State& S = g.S;
  // 1-2. Clocks, shake and flash.
  S.time += dt;
  S.modeT += dt;
  advanceMissionClock(g, dt);
  S.shake = std::max(0.0, S.shake - 40 * dt);
  S.flash = std::max(0.0, S.flash - dt);
  // 3-4. Effect timers and the laser cooldown.
  countdownEffects(g, dt);
  S.laserCd = std::max(0.0, S.laserCd - dt);
  // 5-6. The paddle moves in every mode; a served ball left alone leaves by itself.
  const double half = stepPaddle(g, dt);
  if (S.mode == Mode::ready && S.modeT > AUTO_LAUNCH_AFTER)
    for (Ball& b : S.balls)
      if (b.stuck) launch(g, b);
  // 7-8. Balls, then the lost ones.
  stepBalls(g, dt, half);
  removeDeadBalls(g);
  // 9-10. Capsules, then what they queued.
  stepCapsules(g, dt, half);
  runPending(g);
  // 11-12. Quicksand and the bricks' places.
  stepSink(g, dt);
  placeBricks(g);
  // 13-14. Bolts, particles, popups, flashes.
  stepBolts(g, dt);
  stepParticles(g, dt);
  // 15-16. Round end and the next round.
  if (S.mode == Mode::play && !breakableLeft(S)) roundClear(g);
  if (S.mode == Mode::clear && S.modeT > CLEAR_PAUSE) startRound(g);
}

}  // namespace zk
