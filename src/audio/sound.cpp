// Sound module: effect voices, the music routing between the sequencer and the recorded theme, mute and pause.
#include "audio/sound.h"

#include <algorithm>
#include <cmath>

#include "assets/assets.h"
#include "music/music.h"
#include "platform/background.h"
#include "platform/random.h"

namespace zk {

namespace {
// Semitone steps above 440 Hz, indexed by brick() with the row folded to 0 to 8. The count and the
// modulus there have to change together.
constexpr int PENTA[9] = {0, 2, 4, 7, 9, 12, 14, 16, 19};  // semitones
constexpr double MASTER_GAIN = 0.28;
constexpr double MUSIC_GAIN = 0.6;
constexpr double VOLUME_GLIDE = 0.03;  // seconds
// An exponential ramp cannot reach or cross zero, so a downward slide is held at this pitch. The
// slide in boom(), 90 - 60, lands exactly on it.
constexpr double SLIDE_FLOOR = 30;  // Hz

double round2(double v) { return std::round(v * 100) / 100; }

// Linear fade from the present value, replacing whatever was scheduled.
void fade(ag::Context& ac, const ag::Param& p, double target, double secs) {
  // The present value is pinned as an event at t because a ramp starts from the event before it.
  // Without the pin, a fade that interrupts another would jump.
  double t = ac.currentTime();
  p.cancelScheduledValues(t);
  p.setValueAtTime(p.value(), t);
  p.linearRampToValueAtTime(target, t + secs);
}
}  // namespace

// The recorded main theme: a looping stream into its own gain, faded in and out.
struct Sound::Theme {
  Sound& s;
  ag::Mp3Player el;
  ag::Gain gain;
  // Turns false as soon as a fade-out begins, while the player is still running.
  bool on = false;
  // Pauses still pending. Their callbacks hold a bare pointer to this object, so the destructor
  // has to clear them.
  std::vector<Timers::Id> timers;
  int stops = 0;

  Theme(Sound& owner, const ag::Node& out) : s(owner) {
    s.preload();
    el = s.ac_->createMp3Player(s.themeBytes_, true);
    gain = s.ac_->createGain(0);
    el.connect(gain);
    gain.connect(out);
  }
  ~Theme() {
    if (s.timers_)
      for (auto id : timers) s.timers_->clear(id);
  }

  // Does nothing when already on, so apply() may call it repeatedly. Called during a fade-out, it
  // climbs from the gain reached so far, and the pending pause sees `on` and leaves the player
  // alone.
  void play() {
    if (on) return;
    on = true;
    el.play();
    fade(*s.ac_, gain.gain(), s.themeLevel(), 1.2);
  }
  void stop(double secs = 1.2, bool rewind = true) {
    if (!on) return;
    on = false;
    fade(*s.ac_, gain.gain(), 0, secs);
    if (!s.timers_) return;
    // Only the latest stop acts: an older one firing during a newer fade would cut it short.
    int gen = ++stops;
    // The callback needs its own id, which exists only once setTimeout has returned, so both share
    // a slot that is filled afterwards. The delay runs 50 ms past the fade: 0.6 s gives 650 ms.
    auto id = std::make_shared<Timers::Id>(0);
    *id = s.timers_->setTimeout(
        [this, id, rewind, gen] {
          timers.erase(std::remove(timers.begin(), timers.end(), *id), timers.end());
          // For stop, play, stop in quick succession, the first timer finds `on` false but holds 1
          // while `stops` is 2, so it leaves the pause to the second.
          if (on || gen != stops) return;
          el.pause();
          if (rewind) el.seek(0);
        },
        secs * 1000 + 50);
    timers.push_back(*id);
  }
  void refresh() {
    if (on) fade(*s.ac_, gain.gain(), s.themeLevel(), 0.25);
  }
  ThemeState state() const { return {on, el.paused(), round2(el.position()), round2(gain.gain().value())}; }
};

Sound::Sound() = default;

Sound::Sound(Timers& timers, Random& random) { attach(timers, random); }

Sound::~Sound() {
  // Theme's destructor reads timers_ through its owner, so the Timers object must still exist
  // here.
  theme_.reset();
  seq_.reset();
}

// Only the pointers are kept. Call this before init(), which builds the sequencer only if there
// are timers and hands it the random source known at that moment.
void Sound::attach(Timers& timers, Random& random) {
  timers_ = &timers;
  random_ = &random;
}

// Read only when init() creates the context, so a later call changes nothing. Zero or less selects
// realtime output.
void Sound::useOffline(double sampleRate) { offlineRate_ = sampleRate; }

void Sound::preload() {
  if (themeBytes_.valid()) return;
  // Unpacking the recording takes a tenth of a second: never on the game's thread.
  themeBytes_ = std::async(std::launch::async, [] {
                  yieldToTheGame();
                  auto file = assets::get("/music/maintheme.mp3");
                  return file ? std::move(file.data) : std::vector<uint8_t>{};
                }).share();
}

// Acts once. The buses come first because the sequencer and the theme feed into one, and the
// closing apply() starts music that was requested earlier. Without timers there is no sequencer,
// and apply() then starts no music at all.
void Sound::init() {
  if (ac_) return;
  ac_ = offlineRate_ > 0 ? ag::Context::offline(offlineRate_) : ag::Context::realtime(48000);
  ready_ = true;
  master_ = ac_->createGain(MASTER_GAIN * effectsLevel_);
  master_.connect(ac_->destination());
  musicBus_ = ac_->createGain(MUSIC_GAIN * musicLevel_);
  musicBus_.connect(ac_->destination());
  if (timers_) {
    Random* rnd = random_;
    seq_ = createMusic(*ac_, musicBus_, *timers_, [rnd] { return rnd ? rnd->next() : 0.5; });
  }
  theme_ = std::make_unique<Theme>(*this, musicBus_);
  ac_->commit();
  apply();
}

// Percentages, clamped to 0 to 100, with master scaling both buses. Master 50 and music 80 give a
// level of 0.4 and a bus gain of 0.24.
void Sound::setVolumes(int master, int music, int effects) {
  auto level = [](int pct) { return std::clamp(pct, 0, 100) / 100.0; };
  effectsLevel_ = level(master) * level(effects);
  musicLevel_ = level(master) * level(music);
  if (!ac_) return;  // init makes the buses at these levels
  // A short glide: a step in gain mid-note would click.
  const double now = ac_->currentTime();
  for (auto [bus, to] : {std::pair{&master_, MASTER_GAIN * effectsLevel_}, std::pair{&musicBus_, MUSIC_GAIN * musicLevel_}}) {
    bus->gain().cancelScheduledValues(now);
    bus->gain().setValueAtTime(bus->gain().value(), now);
    bus->gain().linearRampToValueAtTime(to, now + VOLUME_GLIDE);
  }
  done();
}

// Effects have no gain to mute: tone() and noise() drop new voices while muted_ is set, and those
// already started ring out.
bool Sound::toggle() {
  muted_ = !muted_;
  if (seq_) seq_->mute(muted_);
  if (theme_) theme_->refresh();
  done();
  return muted_;
}

void Sound::music(std::optional<std::string> name) {
  wanted_ = std::move(name);
  apply();
}

void Sound::setView(View v) {
  musicView_ = v;
  apply();
}

void Sound::pauseMusic(bool p) {
  paused_ = p;
  if (seq_) seq_->pause(p);
  if (theme_) theme_->refresh();
  done();
}

std::string_view Sound::trackName() const {
  if (musicView_ == View::hud) return "MAIN THEME";
  return wanted_ == "title" ? "NEON HORIZON" : "BRICK RUNNER";
}

Sound::Debug Sound::debug() const {
  Debug d;
  if (theme_) d.theme = theme_->state();
  if (seq_) d.synth = seq_->track();
  d.view = musicView_;
  d.wanted = wanted_;
  return d;
}

// Brings both players in line with wanted_ and the view, crossfading over 0.6 s.
void Sound::apply() {
  if (!seq_ || !theme_) return;
  if (wanted_) {
    if (musicView_ == View::hud) {
      seq_->stop(0.6);
      theme_->play();
    } else {
      // No rewind, so the theme resumes where it left off when the view returns to hud.
      theme_->stop(0.6, false);
      seq_->play(*wanted_);
    }
  } else {
    seq_->stop();
    theme_->stop();
  }
  done();
}

void Sound::done() {
  if (ac_) ac_->commit();
}

// `slide` is the change in Hz over the whole duration, and `delay` is in seconds from now.
void Sound::tone(double freq, double dur, ag::Wave type, double vol, double slide, double delay) {
  if (!ac_ || muted_ || !ac_->live()) return;
  double t = ac_->currentTime() + delay;
  if (voiceTap) {
    // Indexed by the Wave value, so the order must match that enum.
    static const char* NAMES[] = {"sine", "square", "sawtooth", "triangle", "custom"};
    voiceTap({NAMES[int(type)], freq, slide != 0 ? std::max(SLIDE_FLOOR, freq + slide) : freq, dur, vol, t});
  }
  auto o = ac_->createOscillator(type);
  auto g = ac_->createGain();
  o.frequency().setValueAtTime(freq, t);
  if (slide != 0) o.frequency().exponentialRampToValueAtTime(std::max(SLIDE_FLOOR, freq + slide), t + dur);
  g.gain().setValueAtTime(vol, t);
  // The decay ends at 0.001 because an exponential ramp cannot end at zero. The oscillator stops
  // 0.02 s later, once the voice has faded.
  g.gain().exponentialRampToValueAtTime(0.001, t + dur);
  o.connect(g);
  g.connect(master_);
  o.start(t);
  o.stop(t + dur + 0.02);
}

void Sound::noise(double dur, double vol, double delay) {
  if (!ac_ || muted_ || !ac_->live()) return;
  double t = ac_->currentTime() + delay;
  if (voiceTap) voiceTap({"noise", 0, 0, dur, vol, t});
  auto buf = std::make_shared<ag::Buffer>();
  buf->sampleRate = ac_->sampleRate();
  size_t len = size_t(std::floor(ac_->sampleRate() * dur));
  buf->data.resize(len);
  for (size_t i = 0; i < len; i++) {
    // Maps 0..1 to -1..1 under a linear fade-out, so the gain node needs no envelope. Without a
    // random source, 0.5 maps to 0 and the burst is silent. One number is drawn per sample.
    double r = random_ ? random_->next() : 0.5;
    buf->data[i] = float((r * 2 - 1) * (1 - double(i) / double(len)));
  }
  auto src = ac_->createBufferSource(buf);
  auto f = ac_->createBiquadFilter(ag::FilterType::lowpass);
  f.frequency().setValueAtTime(1800, 0);
  auto g = ac_->createGain(vol);
  src.connect(f);
  f.connect(g);
  g.connect(master_);
  src.start(t);
}

using ag::Wave;

void Sound::paddle() {
  effect("paddle");
  tone(220, 0.09, Wave::square, 0.35, 110);
  tone(440, 0.06, Wave::triangle, 0.2);
  done();
}

void Sound::wall() {
  effect("wall");
  tone(330, 0.04, Wave::triangle, 0.2);
  done();
}

void Sound::brick(int row) {
  effect("brick", row);
  // The remainder keeps the sign of `row`, hence the second fold: row -1 gives 8, which is 19
  // semitones up, about 1319 Hz.
  int i = ((row % 9) + 9) % 9;
  tone(440 * std::pow(2.0, PENTA[i] / 12.0), 0.12, Wave::triangle, 0.45);
  done();
}

void Sound::metal() {
  effect("metal");
  tone(1320, 0.12, Wave::square, 0.18);
  tone(1980, 0.18, Wave::sine, 0.15);
  done();
}

void Sound::gold() {
  effect("gold");
  tone(1760, 0.08, Wave::sine, 0.18);
  done();
}

void Sound::boom() {
  effect("boom");
  noise(0.45, 0.6);
  tone(90, 0.4, Wave::sawtooth, 0.35, -60);
  done();
}

void Sound::laser() {
  effect("laser");
  tone(1400, 0.12, Wave::sawtooth, 0.14, -1100);
  done();
}

void Sound::power(bool good) {
  effect("power", good ? 1 : 0);
  static const int UP[4] = {0, 4, 7, 12}, DOWN[4] = {7, 3, 0, -5};
  // Notes start 0.06 s apart but last 0.14 s, so they overlap. Good climbs from 523 to 1046 Hz,
  // and bad falls from about 784 to 392 Hz.
  for (int i = 0; i < 4; i++) tone(523 * std::pow(2.0, (good ? UP : DOWN)[i] / 12.0), 0.14, Wave::square, 0.25, 0, 0.06 * i);
  done();
}

void Sound::lose() {
  effect("lose");
  static const int N[4] = {0, -3, -7, -12};
  // Falls an octave from 392 to 196 Hz, with each note also sagging by 40 Hz.
  for (int i = 0; i < 4; i++) tone(392 * std::pow(2.0, N[i] / 12.0), 0.22, Wave::sawtooth, 0.25, -40, 0.14 * i);
  done();
}

void Sound::clear() {
  effect("clear");
  static const int N[8] = {0, 4, 7, 12, 7, 12, 16, 19};
  // The last note starts at 0.56 s and peaks near 1567 Hz. All eight go out with the single commit
  // in done().
  for (int i = 0; i < 8; i++) tone(523 * std::pow(2.0, N[i] / 12.0), 0.16, Wave::square, 0.22, 0, 0.08 * i);
  done();
}

void Sound::launch() {
  effect("launch");
  tone(660, 0.1, Wave::square, 0.25, 440);
  done();
}

}  // namespace zk
