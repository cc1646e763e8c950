// Input handlers: they run between frames and reach the game only through a few operations.
#include "game/input.h"

#include <cctype>

#include "game/flow.h"
#include "game/game.h"
#include "game/physics.h"

namespace zk {

void action(Game& g) {
  State& S = g.S;
  g.sound.init();
  if (S.paused) return;
  if (g.hallOfFame->isOpen()) {
    if (!g.hallOfFame->isEntering()) g.hallOfFame->close();
    return;
  }
  if (S.mode == Mode::title) {
    newGame(g);
    return;
  }
  if (S.mode == Mode::over) return;
  bool launched = false;
  for (size_t i = 0; i < S.balls.size(); ++i)
    if (S.balls[i].stuck) {
      launch(g, S.balls[i]);
      launched = true;
    }
  if (!launched && S.effects.laser > 0) fireLaser(g);
}

void keyDown(Game& g, const std::string& key, bool repeat) {
  if (g.hallOfFame->typing()) {  // the name field has the keyboard
    g.hallOfFame->key(key);
    return;
  }
  if (g.options.open) {  // so has the options overlay
    optionsKey(g, key, repeat);
    return;
  }
  if ((key == "h" || key == "H") && g.S.mode == Mode::title) {
    // Before the repeat filter: a held H keeps toggling, as the platform repeats it.
    g.hallOfFame->isOpen() ? g.hallOfFame->close() : g.hallOfFame->show();
    return;
  }
  if (repeat) return;
  if ((key == "o" || key == "O" || key == "F1") && openOptions(g)) return;
  g.keys.insert(key);
  if (key == "Enter" || isControlKey(g.settings, Control::action, key))
    action(g);
  else if (key == "Escape" || isControlKey(g.settings, Control::pause, key))
    togglePause(g);
  else if (key == "v" || key == "V")
    setView(g, g.view == View::hud ? View::arcade : View::hud);
  else if (key == "m" || key == "M")
    soundKey(g);
}

void soundKey(Game& g) {
  if (!g.sound.ready())
    g.sound.init();
  else
    g.sound.toggle();
}

void keyUp(Game& g, const std::string& key) {
  g.keys.erase(key);
  // A letter may come up in the other case than it went down (Shift or Caps Lock changed while it was
  // held); it is the same key, and a held "a" left behind would drift the paddle for good.
  if (key.size() == 1 && std::isalpha(static_cast<unsigned char>(key[0]))) {
    const char c = key[0];
    g.keys.erase(std::string(1, char(std::islower(static_cast<unsigned char>(c)) ? std::toupper(c) : std::tolower(c))));
  }
}

void pointerMove(Game& g, double x, double y) {
  if (g.options.open) return optionsPointerMove(g, x, y);
  g.pointerX = x;
  g.hallOfFame->hover(x, y);
}

void pointerDown(Game& g, double x, double y) {
  if (g.options.open) return optionsPointerDown(g, x, y);
  if (g.hallOfFame->press(x, y)) return;
  for (const Tab& t : TABS)
    if (t.contains(x, y)) {
      setView(g, t.view);
      return;
    }
  g.pointerX = x;
  action(g);
}

}  // namespace zk
