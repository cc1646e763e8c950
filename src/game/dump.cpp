// State dump.
#include "game/dump.h"

#include "game/game.h"

namespace zk {

nlohmann::json dumpState(const Game& g) {
  const State& S = g.S;
  nlohmann::json s = {{"mode", S.mode}, {"paused", S.paused}};
  return {{"S", s}, {"view", g.view}, {"hiScore", g.hiScore}, {"scale", g.scale}};
}

}  // namespace zk
