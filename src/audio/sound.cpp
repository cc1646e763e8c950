// Sound module: routing state; voices are made by the audio engine once it exists.
#include "audio/sound.h"

namespace zk {

void Sound::init() { ready_ = true; }
bool Sound::toggle() { return muted_ = !muted_; }
void Sound::music(std::optional<std::string> name) { wanted_ = std::move(name); }
void Sound::setView(const std::string& v) { musicView_ = v; }
void Sound::pauseMusic(bool p) { paused_ = p; }

std::string Sound::trackName() const {
  if (musicView_ == "hud") return "MAIN THEME";
  return wanted_ == "title" ? "NEON HORIZON" : "BRICK RUNNER";
}

void Sound::paddle() { effect("paddle"); }
void Sound::wall() { effect("wall"); }
void Sound::brick(int row) { effect("brick", row); }
void Sound::metal() { effect("metal"); }
void Sound::gold() { effect("gold"); }
void Sound::boom() { effect("boom"); }
void Sound::laser() { effect("laser"); }
void Sound::power(bool good) { effect("power", good ? 1 : 0); }
void Sound::lose() { effect("lose"); }
void Sound::clear() { effect("clear"); }
void Sound::launch() { effect("launch"); }

}  // namespace zk
