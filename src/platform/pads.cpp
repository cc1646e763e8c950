// Game controllers: hot-plugging and event translation.
#include "platform/pads.h"

namespace zk {

namespace {

// Keeps a map of open controllers by instance id and translates SDL events one at a time. SDL
// sends button and axis events only for opened controllers, so the device-added events must reach
// handle() first. Button events are passed on without consulting the map.
PadButton buttonOf(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::East;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::West;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::Guide;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DpadRight;
    default: return PadButton::Other;
  }
}

}  // namespace

Pads::~Pads() {
  // Closing needs SDL's controller subsystem, so this object must be destroyed before SDL shuts
  // down.
  for (auto& [id, c] : open_) SDL_GameControllerClose(c);
}

std::optional<PadEvent> Pads::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // which is a device index here; the controller is known by its instance id from now on.
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (open_.count(id)) SDL_GameControllerClose(c);  // opened twice: the first handle stays
        else open_[id] = c;
      }
      return std::nullopt;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // For a removal, which is the instance id, the same key the map uses. An id not held gives
      // no event, so a Removed is reported once per open pad.
      auto it = open_.find(e.cdevice.which);
      if (it == open_.end()) return std::nullopt;
      SDL_GameControllerClose(it->second);
      open_.erase(it);
      return PadEvent{PadEvent::Removed, int(e.cdevice.which)};
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      return PadEvent{e.type == SDL_CONTROLLERBUTTONDOWN ? PadEvent::Down : PadEvent::Up, int(e.cbutton.which),
                      buttonOf(e.cbutton.button)};
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) return std::nullopt;
      // The raw range is lopsided, so each side has its own divisor: -32768 gives exactly -1 and
      // 32767 exactly 1. No dead zone is applied; a resting stick's small values pass through.
      return PadEvent{PadEvent::StickX, int(e.caxis.which), PadButton::Other,
                      e.caxis.value < 0 ? e.caxis.value / 32768.0 : e.caxis.value / 32767.0};
    default: return std::nullopt;
  }
}

}  // namespace zk
