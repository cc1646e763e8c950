// The one mutable game-state record S and its sub-records.
#pragma once
#include <string>

namespace zk {

struct State {
  std::string mode = "title";  // "title", "ready", "play", "clear", "over"
  bool paused = false;         // only togglePause changes it
};

}  // namespace zk
