// The simulation step: grows with the physics, capsules and scoring.
#include "game/update.h"

#include "game/game.h"

namespace zk {

void update(Game& g, double dt) { (void)g, (void)dt; }

}  // namespace zk
