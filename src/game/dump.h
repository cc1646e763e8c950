// The game state as JSON (field names as the game uses them), for tools and tests.
#pragma once
#include <nlohmann/json.hpp>

namespace zk {
struct Game;
// {"S": {...}, "view": ..., "hiScore": ..., "scale": ..., "level": {name, procedural, seed}, "Sound": {ready,
// muted, trackName}, ...}; the host adds what the drawing keeps (the frame's shake).
nlohmann::json dumpState(const Game& g);
}  // namespace zk
