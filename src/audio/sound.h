// Sound: the single audio entry point of the game (effects, music routing, mute, music pause).
#pragma once
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audiograph/graph.h"
#include "game/sound_port.h"
#include "platform/timers.h"

namespace zk {

class Music;
class Random;

class Sound final : public SoundPort {
 public:
  Sound();
  Sound(Timers& timers, Random& random);
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // The game's timers (theme pause, music scheduler) and random source (noise); set once by the Game.
  void attach(Timers& timers, Random& random);
  // Makes init open an offline context at this rate instead of the audio device (tests, headless host);
  // the caller then renders it through context().
  void useOffline(double sampleRate);

  // Starts loading the recorded theme on a thread of its own, so that the first gesture finds it ready
  // (start-up; init starts it itself when nobody did).
  void preload();

  bool ready() const override { return ready_; }
  void init() override;
  bool muted() const override { return muted_; }
  bool toggle() override;
  void music(std::optional<std::string> name) override;
  void setView(View v) override;
  void pauseMusic(bool p) override;
  std::string_view trackName() const override;
  void setVolumes(int master, int music, int effects) override;

  void paddle() override;
  void wall() override;
  void brick(int row) override;
  void metal() override;
  void gold() override;
  void boom() override;
  void laser() override;
  void power(bool good) override;
  void lose() override;
  void clear() override;
  void launch() override;

  struct ThemeState {
    bool on;
    bool paused;  // the stream's own paused flag
    double time;  // playback position, two decimals
    double gain;  // present gain, two decimals
  };
  struct Debug {
    std::optional<ThemeState> theme;  // none before init
    std::optional<std::string> synth;  // the sequencer's track
    View view;
    std::optional<std::string> wanted;
  };
  Debug debug() const;

  ag::Context* context() { return ac_.get(); }
  Music* sequencer() { return seq_.get(); }

  // Observer for tests: each voice as it is created.
  struct Voice {
    const char* type;  // waveform, or "noise"
    double freq, to;   // start and end frequency (Hz); 0 for noise
    double dur, vol;
    double t;  // start on the audio clock
  };
  std::function<void(const Voice&)> voiceTap;

  // One oscillator voice and one noise voice, as the effects use them.
  void tone(double freq, double dur, ag::Wave type = ag::Wave::square, double vol = 0.5, double slide = 0,
            double delay = 0);
  void noise(double dur, double vol = 0.4, double delay = 0);

 private:
  struct Theme;
  void apply();
  double themeLevel() const { return muted_ || paused_ ? 0 : 0.5; }
  void done();  // hands the voices of one call to the renderer

  bool ready_ = false;
  bool muted_ = false;
  std::optional<std::string> wanted_;
  View musicView_ = View::hud;
  bool paused_ = false;
  double effectsLevel_ = 1, musicLevel_ = 1;  // the player's volumes as fractions, master folded in

  Timers* timers_ = nullptr;
  Random* random_ = nullptr;
  double offlineRate_ = 0;
  std::unique_ptr<ag::Context> ac_;
  ag::Gain master_;
  ag::Gain musicBus_;
  std::unique_ptr<Music> seq_;
  std::unique_ptr<Theme> theme_;
  std::shared_future<std::vector<uint8_t>> themeBytes_;
};

}  // namespace zk
