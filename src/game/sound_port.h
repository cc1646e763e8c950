// What the game asks of the sound: effects for its events, music by mode and view, mute and pause.
// The audio module implements it; the game never sees the audio graph.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/modes.h"

namespace zk {

class SoundPort {
 public:
  virtual ~SoundPort() = default;

  virtual bool ready() const = 0;  // the output has opened (after the first gesture)
  virtual void init() = 0;
  virtual bool muted() const = 0;
  virtual bool toggle() = 0;  // flips mute; returns the new state
  virtual void music(std::optional<std::string> name) = 0;  // "title", "game" or none
  virtual void setView(View v) = 0;
  virtual void pauseMusic(bool p) = 0;
  virtual std::string_view trackName() const = 0;
  // Whole percentages of full loudness for everything, the music and the effects.
  virtual void setVolumes(int master, int music, int effects) {}

  virtual void paddle() = 0;
  virtual void wall() = 0;
  virtual void brick(int row) = 0;
  virtual void metal() = 0;
  virtual void gold() = 0;
  virtual void boom() = 0;
  virtual void laser() = 0;
  virtual void power(bool good) = 0;
  virtual void lose() = 0;
  virtual void clear() = 0;
  virtual void launch() = 0;

  // Observer for tests and tools: called with each effect's name and argument as it is asked for.
  std::function<void(const char* name, double arg)> tap;

 protected:
  void effect(const char* name, double arg = 0) {
    if (tap) tap(name, arg);
  }
};

// The sound of a game that has no audio module (simulation runs, benchmarks): effects reach only the tap.
class SilentSound final : public SoundPort {
 public:
  bool ready() const override { return ready_; }
  void init() override { ready_ = true; }
  bool muted() const override { return muted_; }
  bool toggle() override { return muted_ = !muted_; }
  void music(std::optional<std::string>) override {}
  void setView(View) override {}
  void pauseMusic(bool) override {}
  std::string_view trackName() const override { return {}; }

  void paddle() override { effect("paddle"); }
  void wall() override { effect("wall"); }
  void brick(int row) override { effect("brick", row); }
  void metal() override { effect("metal"); }
  void gold() override { effect("gold"); }
  void boom() override { effect("boom"); }
  void laser() override { effect("laser"); }
  void power(bool good) override { effect("power", good); }
  void lose() override { effect("lose"); }
  void clear() override { effect("clear"); }
  void launch() override { effect("launch"); }

 private:
  bool ready_ = false;
  bool muted_ = false;
};

}  // namespace zk
