// When the pointer shows over the stage: where the game wants it, and otherwise for a short while after
// it last moved, so that it keeps out of the way of a ball in play but is there when reached for.
#pragma once

namespace zk {

// The pointer's shape: an arrow, a hand over a button, a text caret over a text field.
enum class Cursor { arrow, hand, text };

// Gives the window's pointer that shape (SDL's system cursors); cheap when it already has it.
void setSystemCursor(Cursor c);

class PointerShow {
 public:
  static constexpr double IDLE_MS = 1000;  // a resting pointer hides after this long

  void moved(double nowMs) { lastMotion_ = nowMs; }
  // overStage: the pointer lies on the stage; gameShows: the game wants it (title, game over, pause).
  bool visible(double nowMs, bool overStage, bool gameShows) const {
    return !overStage || gameShows || nowMs - lastMotion_ < IDLE_MS;
  }

 private:
  double lastMotion_ = -1e18;  // a pointer that never moved stays hidden in play
};

}  // namespace zk
