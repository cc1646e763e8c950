// What a game controller did, in terms of no particular input library: the game maps these.
#pragma once

namespace zk {

// Buttons named by their place on the pad (the game-controller layout), not by their printed labels.
enum class PadButton { South, East, West, North, Back, Guide, Start, DpadUp, DpadDown, DpadLeft, DpadRight, Other };

struct PadEvent {
  enum Type { Down, Up, StickX, Removed } type;
  int pad = 0;                          // the controller's instance id
  PadButton button = PadButton::Other;  // Down, Up
  double x = 0;                         // StickX: the left stick's x, -1 (left) .. 1 (right)
};

}  // namespace zk
