// Sound: the single audio entry point of the game (effects, music routing, mute, music pause).
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace zk {

class Sound {
 public:
  bool ready() const { return ready_; }
  void init();
  bool muted() const { return muted_; }
  bool toggle();
  void music(std::optional<std::string> name);
  void setView(const std::string& v);
  void pauseMusic(bool p);
  std::string trackName() const;

  void paddle();
  void wall();
  void brick(int row);
  void metal();
  void gold();
  void boom();
  void laser();
  void power(bool good);
  void lose();
  void clear();
  void launch();

  // Observer for tests and tools: called with each effect's name and argument as it is asked for.
  std::function<void(const char* name, double arg)> tap;

 private:
  void effect(const char* name, double arg = 0) {
    if (tap) tap(name, arg);
  }
  bool ready_ = false;
  bool muted_ = false;
  std::optional<std::string> wanted_;
  std::string musicView_ = "hud";
  bool paused_ = false;
};

}  // namespace zk
