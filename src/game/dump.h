// The game state as JSON (field names as the game uses them), for tools and tests.
#pragma once
#include <nlohmann/json.hpp>

namespace zk {
struct Game;
// {"S": {...}, "view": ..., "hiScore": ..., "scale": ...}
nlohmann::json dumpState(const Game& g);
}  // namespace zk
