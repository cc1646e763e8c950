// Game controllers: their buttons and stick become the same key values and actions as the keyboard.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/pad_events.h"

namespace zk {

struct Game;

// What one controller event means to the game: a key value pressed or released, or closing the board.
struct PadOut {
  enum Type { KeyDown, KeyUp, CloseBoard } type;
  std::string key;  // KeyDown, KeyUp
  bool operator==(const PadOut&) const = default;
};

// The stick counts as held past PRESS and lets go inside RELEASE: a stick resting near the edge of
// the dead zone does not flutter.
inline constexpr double STICK_PRESS = 0.5;
inline constexpr double STICK_RELEASE = 0.3;

// Turns controller events into key presses. Several controls (the D-pad and the stick, or two pads) may
// hold the same key value: it goes down with the first and up with the last.
class PadMapper {
 public:
  std::vector<PadOut> map(const PadEvent& e);

 private:
  // The key value each (pad, control) holds now; the stick is control -1.
  std::map<std::pair<int, int>, std::string> held_;
  void hold(std::pair<int, int> source, const std::string& key, std::vector<PadOut>& out);
  void release(std::pair<int, int> source, std::vector<PadOut>& out);
};

// Applies one controller event to the game, as the keyboard handlers would.
void padEvent(Game& g, PadMapper& pads, const PadEvent& e);

}  // namespace zk
