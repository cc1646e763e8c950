// Controller events to key values: the game sees a pad as one more keyboard.
#include "game/gamepad.h"

#include "game/game.h"
#include "game/input.h"

namespace zk {

namespace {

constexpr int STICK = -1;  // the left stick's control number in the held map

// The key value a button stands for; empty for buttons the game ignores or handles apart.
const char* keyFor(PadButton b) {
  switch (b) {
    // The fixed keys of action and pause, which no rebinding takes away.
    case PadButton::South: return "Enter";
    case PadButton::Start: return "Escape";
    case PadButton::West: return "o";
    case PadButton::Back: return "v";
    case PadButton::North: return "m";
    case PadButton::DpadLeft: return "ArrowLeft";
    case PadButton::DpadRight: return "ArrowRight";
    case PadButton::DpadUp: return "ArrowUp";
    case PadButton::DpadDown: return "ArrowDown";
    default: return "";
  }
}

}  // namespace

void PadMapper::hold(std::pair<int, int> source, const std::string& key, std::vector<PadOut>& out) {
  if (held_.count(source)) return;
  bool first = true;
  for (auto& [s, k] : held_)
    if (k == key) first = false;
  held_[source] = key;
  if (first) out.push_back({PadOut::KeyDown, key});
}

void PadMapper::release(std::pair<int, int> source, std::vector<PadOut>& out) {
  auto it = held_.find(source);
  if (it == held_.end()) return;
  std::string key = std::move(it->second);
  held_.erase(it);
  for (auto& [s, k] : held_)
    if (k == key) return;
  out.push_back({PadOut::KeyUp, key});
}

std::vector<PadOut> PadMapper::map(const PadEvent& e) {
  std::vector<PadOut> out;
  switch (e.type) {
    case PadEvent::Down:
      if (e.button == PadButton::East) out.push_back({PadOut::CloseBoard, {}});
      else if (*keyFor(e.button)) hold({e.pad, int(e.button)}, keyFor(e.button), out);
      break;
    case PadEvent::Up: release({e.pad, int(e.button)}, out); break;
    case PadEvent::StickX: {
      auto it = held_.find({e.pad, STICK});
      std::string now = it == held_.end() ? "" : it->second;
      std::string want;
      if (now == "ArrowLeft" && e.x <= -STICK_RELEASE) want = now;
      else if (now == "ArrowRight" && e.x >= STICK_RELEASE) want = now;
      else if (e.x <= -STICK_PRESS) want = "ArrowLeft";
      else if (e.x >= STICK_PRESS) want = "ArrowRight";
      if (want != now) {
        release({e.pad, STICK}, out);
        if (!want.empty()) hold({e.pad, STICK}, want, out);
      }
      break;
    }
    case PadEvent::Removed: {
      // An unplugged pad lets go of everything it held, or the paddle would drift on.
      std::vector<std::pair<int, int>> gone;
      for (auto& [s, k] : held_)
        if (s.first == e.pad) gone.push_back(s);
      for (auto& s : gone) release(s, out);
      break;
    }
  }
  return out;
}

void padEvent(Game& g, PadMapper& pads, const PadEvent& e) {
  // A name entry takes the accept buttons (South, Start) and East as the field takes Enter and Escape:
  // a player with only a controller can send the offered name or leave.
  if (e.type == PadEvent::Down && g.hallOfFame->isEntering()) {
    if (e.button == PadButton::South || e.button == PadButton::Start) return g.hallOfFame->confirm();
    if (e.button == PadButton::East) return g.hallOfFame->back();
  }
  for (const PadOut& o : pads.map(e)) {
    switch (o.type) {
      case PadOut::KeyDown: keyDown(g, o.key, false); break;
      case PadOut::KeyUp: keyUp(g, o.key); break;
      case PadOut::CloseBoard:
        if (g.options.open) keyDown(g, "Escape", false);  // leaves a rebinding, else the overlay
        else if (g.hallOfFame->isOpen() && !g.hallOfFame->isEntering()) g.hallOfFame->close();
        break;
    }
  }
}

}  // namespace zk
