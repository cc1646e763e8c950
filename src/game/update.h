// The simulation step.
#pragma once

namespace zk {
struct Game;
void update(Game& g, double dt);  // dt in seconds, already clamped by the frame loop
}  // namespace zk
