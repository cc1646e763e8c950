// Game controllers through SDL's game-controller layer: plugged in and out at any time, their events
// reduced to the few the game maps.
#pragma once
#include <SDL_events.h>
#include <SDL_gamecontroller.h>

#include <map>
#include <optional>

#include "platform/pad_events.h"

namespace zk {

// The open controllers. SDL_INIT_GAMECONTROLLER must be up; pads present at start arrive as
// device-added events as well.
class Pads {
 public:
  Pads() = default;
  ~Pads();
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Opens and closes controllers on hot-plug events and turns controller events into a PadEvent;
  // nothing for every other event.
  std::optional<PadEvent> handle(const SDL_Event& e);
  size_t count() const { return open_.size(); }

 private:
  std::map<SDL_JoystickID, SDL_GameController*> open_;
};

}  // namespace zk
