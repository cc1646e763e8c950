// Keyboard and pointer: the held-key set, the pointer target, the view tabs and the one player action.
#pragma once
#include <string>

#include "game/modes.h"

namespace zk {

struct Game;

// A view tab's hit rectangle in stage units, edges included.
struct Tab {
  View view;
  double x, y, w, h;
  bool contains(double px, double py) const { return px >= x && px <= x + w && py >= y && py <= y + h; }
};
inline constexpr Tab TABS[] = {
    {View::hud, 540, 14, 62, 30},
    {View::arcade, 612, 14, 84, 30},
};

// Start a game, launch, fire, or close the Hall of Fame; the first one also starts the audio.
void action(Game& g);

// Key values as the platform names them (" ", "Enter", "ArrowLeft", "p", "P", ...).
void keyDown(Game& g, const std::string& key, bool repeat);
void keyUp(Game& g, const std::string& key);
// M: the first press starts the sound (and the title music), later ones mute and unmute.
void soundKey(Game& g);
// Pointer positions in stage units.
void pointerMove(Game& g, double x, double y);
void pointerDown(Game& g, double x, double y);

}  // namespace zk
