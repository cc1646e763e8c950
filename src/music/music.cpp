// The sequencer: song tables, instruments, the mix graph with the lead echo, and the look-ahead scheduler.
#include "music/music.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

namespace zk {

namespace {
// Plays note tables by scheduling audio nodes ahead of the audio clock. A repeating timer calls
// tick, which makes rows until they reach SCHEDULE_AHEAD; playRow turns a row into drums, bass,
// arpeggio and lead according to the pattern and the chord of the bar. The sources made are kept
// with their row, so a change of song can still cancel them. Voices go through four panned
// channels into one low-pass filter and one bus, whose gain does the fading for play, stop, pause
// and mute. Changes to the graph are scheduled first and then committed together.
constexpr double PI = 3.14159265358979323846;
constexpr double LOOKAHEAD = 0.15;  // seconds of an old song still heard after a change of song
// Rows are made this far ahead of the audio clock, so a game thread stalled for less than this leaves no
// gap; rows beyond LOOKAHEAD are taken back when the song changes or is dropped.
constexpr double SCHEDULE_AHEAD = 1.0;
constexpr double TICK_MS = 25;
constexpr double VOLUME = 0.55;
}  // namespace

// Equal temperament around note 69 = 440 Hz: twelve steps double the frequency, so 81 gives 880
// and 57 gives 220.
double midiHz(double m) { return 440 * std::pow(2.0, (m - 69) / 12); }

// Semitones above the chord's root. An unknown type counts as major; the reference stays valid
// because the map is static.
const std::vector<int>& chordIntervals(const std::string& type) {
  static const std::map<std::string, std::vector<int>> CHORD = {
      {"m", {0, 3, 7}},
      {"M", {0, 4, 7}},
      {"7", {0, 4, 10}},
      {"sus", {0, 5, 7}},
  };
  auto it = CHORD.find(type);
  return it != CHORD.end() ? it->second : CHORD.at("M");
}

// One character per row of a 16-row bar: k kick, s snare, h closed hat, o open hat, anything else
// a rest. Lines must hold 16 characters, as playRow indexes them up to 15. An unknown key is
// silent.
const char* drumLine(const std::string& key) {
  static const std::map<std::string, const char*> DRUMS = {
      {"four", "k...k...k...k..."},
      {"beat", "k.h.s.hkk.h.s.ho"},
      {"half", "k.h.h.h.s.h.h.hh"},
      {"soft", "k.......s......."},
      {"none", "................"},
  };
  auto it = DRUMS.find(key);
  return it != DRUMS.end() ? it->second : DRUMS.at("none");
}

// An unknown name gives the first pattern, so a song needs at least one.
const Pattern& Song::pattern(const std::string& n) const {
  for (auto& p : patterns)
    if (n == p.name) return p;
  return patterns.front();
}

// Lead notes are row, MIDI note and length in rows, counted over the pattern's 64 rows: {56, 71,
// 8} ends exactly at the pattern's end. At 132 bpm a row lasts 60 / 132 / 4 = 0.114 s. The final 1
// is the place in the order to loop to, so the intro is heard once.
const Song GAME = {
    "BRICK RUNNER",
    132,
    {
        {"intro", {{45, "m"}, {41, "M"}, {48, "M"}, {43, "M"}}, "four", "pulse", -1, {}},
        {"A", {{45, "m"}, {41, "M"}, {48, "M"}, {43, "M"}}, "beat", "octave", -1,
         {{0, 76, 3}, {3, 74, 1}, {4, 72, 2}, {6, 74, 2}, {8, 76, 4}, {12, 81, 4}, {16, 77, 3}, {19, 76, 1},
          {20, 74, 2}, {22, 72, 2}, {24, 74, 6}, {30, 72, 2}, {32, 72, 3}, {35, 74, 1}, {36, 76, 2}, {38, 79, 2},
          {40, 76, 4}, {44, 72, 4}, {48, 74, 3}, {51, 72, 1}, {52, 71, 2}, {54, 67, 2}, {56, 71, 8}}},
        {"B", {{38, "m"}, {41, "M"}, {45, "m"}, {40, "M"}}, "beat", "octave", -1,
         {{0, 77, 4}, {4, 76, 2}, {6, 74, 2}, {8, 77, 2}, {10, 81, 2}, {12, 79, 4}, {16, 77, 4}, {20, 76, 2},
          {22, 72, 2}, {24, 77, 4}, {28, 79, 4}, {32, 81, 6}, {38, 79, 2}, {40, 76, 4}, {44, 72, 4}, {48, 76, 4},
          {52, 80, 4}, {56, 83, 4}, {60, 80, 4}}},
        {"C", {{41, "M"}, {43, "M"}, {40, "m"}, {45, "m"}}, "half", "walk", -1,
         {{0, 84, 8}, {8, 83, 4}, {12, 81, 4}, {16, 79, 12}, {28, 76, 4}, {32, 79, 8}, {40, 76, 4}, {44, 74, 4},
          {48, 76, 16}}},
    },
    {"intro", "A", "B", "A", "B", "C", "C", "A", "B"},
    1,
};

// An arpeggio offset of 36 instead of -1 selects the slower form in playRow: one four-row arpeggio
// per beat, three octaves above the root.
const Song TITLE = {
    "NEON HORIZON",
    112,
    {
        {"T0", {{41, "M"}, {43, "M"}, {40, "m"}, {45, "m"}}, "none", "long", 36, {}},
        {"T1", {{41, "M"}, {43, "M"}, {40, "m"}, {45, "m"}}, "soft", "long", 36,
         {{0, 72, 6}, {6, 74, 2}, {8, 76, 8}, {16, 74, 6}, {22, 71, 2}, {24, 67, 8}, {32, 71, 4}, {36, 72, 4},
          {40, 74, 8}, {48, 69, 16}}},
        {"T2", {{41, "M"}, {43, "M"}, {45, "m"}, {40, "7"}}, "soft", "long", 36,
         {{0, 77, 6}, {6, 76, 2}, {8, 74, 8}, {16, 74, 4}, {20, 76, 4}, {24, 79, 8}, {32, 81, 12}, {44, 79, 4},
          {48, 80, 16}}},
    },
    {"T0", "T1", "T2", "T1", "T2"},
    1,
};

// Harmonic strengths of a pulse that is high for a quarter of its period: the first is 2 / PI *
// sin(PI / 4) = 0.45, and harmonics 4, 8, 12 and so on vanish. Index 0, the constant part, stays
// zero.
std::vector<double> pulseTerms() {
  std::vector<double> imag(32, 0.0);
  for (int k = 1; k < 32; k++) imag[k] = 2 / (k * PI) * std::sin(k * PI * 0.25);
  return imag;
}

namespace {

class Sequencer final : public Music {
 public:
  Sequencer(ag::Context& ac, ag::Node out, Timers& timers, std::function<double()> random)
      : ac_(ac), timers_(timers) {
    static const double PANS[4] = {-0.7, 0.7, 0.7, -0.7};
    led_ = ac.createBiquadFilter(ag::FilterType::lowpass);
    led_.frequency().setValueAtTime(3300, 0);
    led_.Q().setValueAtTime(0.5, 0);
    // Silent until play fades it in.
    bus_ = ac.createGain(0);
    for (int i = 0; i < 4; i++) {
      chan_[i] = ac.createStereoPanner(PANS[i]);
      chan_[i].connect(led_);
    }
    led_.connect(bus_);
    bus_.connect(out);
    delay_ = ac.createDelay(1);
    // A loop gain below 1 keeps the fed-back signal from building up.
    fb_ = ac.createGain(0.32);
    wet_ = ac.createGain(0.35);
    delay_.connect(fb_);
    fb_.connect(delay_);
    delay_.connect(wet_);
    wet_.connect(chan_[2]);
    pulse_ = ac.createPeriodicWave(std::vector<double>(32, 0.0), pulseTerms());
    auto buf = std::make_shared<ag::Buffer>();
    buf->sampleRate = ac.sampleRate();
    buf->data.resize(size_t(ac.sampleRate() * 0.5));
    // Maps random numbers from 0..1 to samples from -1..1; this one buffer serves all snares and
    // hats.
    for (auto& s : buf->data) s = float(random() * 2 - 1);
    noiseBuf_ = buf;
    ac.commit();
  }

  ~Sequencer() override {
    // The timer callbacks hold this object's address, so none may outlive it.
    if (timer_) timers_.clear(timer_);
    for (auto id : drops_) timers_.clear(id);
  }

  void play(const std::string& name) override {
    // Asking for the song already playing does not restart it; after a stop, current_ is empty and
    // the same name starts from the top.
    if (current_ && *current_ == name) return;
    current_ = name;
    takeBack(ac_.currentTime() + LOOKAHEAD);
    song_ = name == "title" ? &TITLE : &GAME;
    pos_ = 0;
    row_ = 0;
    // Leaves room for the next 25 ms tick to make the first rows before they are due.
    nextT_ = ac_.currentTime() + 0.08;
    // The timer is started once and then kept; tick does nothing while there is no song.
    if (!timer_) timer_ = timers_.setInterval([this] { tick(); }, TICK_MS);
    fade(paused_ ? 0 : volume_, 0.4);
  }

  void stop(double secs) override {
    current_.reset();
    fade(0, secs);
    // Only the latest stop may drop the song: an older one firing during a newer fade would cut it short.
    int gen = ++stops_;
    // The id is known only once setTimeout has returned, so the callback reads it through a shared
    // box to remove itself from drops_.
    auto id = std::make_shared<Timers::Id>(0);
    *id = timers_.setTimeout(
        [this, id, gen] {
          drops_.erase(std::remove(drops_.begin(), drops_.end(), *id), drops_.end());
          if (!current_ && gen == stops_) {
            song_ = nullptr;
            takeBack(ac_.currentTime() + LOOKAHEAD);
          }
        },
        secs * 1000 + 50);
    drops_.push_back(*id);
  }

  // Only the bus is faded: rows go on being made while the audio clock runs, so the song resumes
  // further along.
  void pause(bool p) override {
    paused_ = p;
    fade(p ? 0 : volume_, 0.25);
  }

  void mute(bool m) override {
    volume_ = m ? 0 : VOLUME;
    fade(paused_ ? 0 : volume_, 0.1);
  }

  // Gives the song's own title, not the name passed to play, and still gives it during a stop's
  // fade, until the song is dropped.
  std::optional<std::string> track() const override {
    if (!song_) return std::nullopt;
    return std::string(song_->name);
  }

  // The next row to be made, which can be about a second ahead of what is heard.
  Position position() const override { return {pos_, row_, nextT_}; }

  void tick() override {
    if (!song_) return;
    double rowDur = 60 / song_->bpm / 4;
    double now = ac_.currentTime();
    while (!rows_.empty() && rows_.front().t < now) rows_.pop_front();  // sounding: they play to their end
    // A late tick catches up here by making several rows at once. The row is pushed before
    // playRow, because keep files sources under the last one.
    while (nextT_ < now + SCHEDULE_AHEAD) {
      rows_.push_back({nextT_, {}, {}});
      playRow(nextT_);
      nextT_ += rowDur;
      if (++row_ == 64) {
        row_ = 0;
        if (++pos_ == int(song_->order.size())) pos_ = song_->loopTo;
      }
    }
    ac_.commit();
  }

 private:
  // Silences the rows made for times at or after `from` before they sound.
  void takeBack(double from) {
    // Newest first, ending at the first row that is too early to cancel.
    while (!rows_.empty() && rows_.back().t >= from) {
      Row& r = rows_.back();
      if (tap) tap("cancel", r.t, 0);
      for (auto& src : r.sources) src.stop(r.t);  // a stop at the start time: the source never plays
      for (auto& src : r.noises) src.stop(r.t);
      rows_.pop_back();
    }
    ac_.commit();
  }

  // The sources of the row being made, so that it can be taken back.
  void keep(const ag::Oscillator& o) {
    if (!rows_.empty()) rows_.back().sources.push_back(o);
  }
  void keep(const ag::BufferSource& b) {
    if (!rows_.empty()) rows_.back().noises.push_back(b);
  }

  void fade(double target, double secs) {
    double t = ac_.currentTime();
    auto g = bus_.gain();
    // Pinning the present value at t makes the ramp start from there, so a fade that interrupts
    // another does not jump.
    g.cancelScheduledValues(t);
    g.setValueAtTime(g.value(), t);
    g.linearRampToValueAtTime(target, t + secs);
    ac_.commit();
  }

  // An exponential ramp cannot reach zero, hence 0.0001 as silence. The attack a must be shorter
  // than dur.
  void env(const ag::Gain& g, double t, double peak, double a, double dur) {
    g.gain().setValueAtTime(0.0001, t);
    g.gain().linearRampToValueAtTime(peak, t + a);
    g.gain().exponentialRampToValueAtTime(0.0001, t + dur);
  }

  struct Voice {
    ag::Oscillator o;
    ag::Gain g;
  };
  // The caller must shape the returned gain. The oscillator runs 0.05 s past dur so that it stops
  // only after the envelope has closed.
  Voice osc(const char* type, double t, double dur, const ag::Node& dest) {
    Voice v;
    v.o = std::string(type) == "pulse" ? ac_.createOscillator(pulse_) : ac_.createOscillator(waveOf(type));
    v.g = ac_.createGain();
    v.o.connect(v.g);
    v.g.connect(dest);
    v.o.start(t);
    v.o.stop(t + dur + 0.05);
    keep(v.o);
    return v;
  }

  static ag::Wave waveOf(const std::string& t) {
    if (t == "square") return ag::Wave::square;
    if (t == "sawtooth") return ag::Wave::sawtooth;
    if (t == "triangle") return ag::Wave::triangle;
    return ag::Wave::sine;
  }

  // The buffer lasts 0.5 s and is not looped; the longest use, an open hat, needs 0.22 + 0.02 s.
  void noise(double t, double dur, double vol, double hp, const ag::Node& dest) {
    auto src = ac_.createBufferSource(noiseBuf_);
    auto f = ac_.createBiquadFilter(ag::FilterType::highpass);
    f.frequency().setValueAtTime(hp, 0);
    auto g = ac_.createGain();
    src.connect(f);
    f.connect(g);
    g.connect(dest);
    env(g, t, vol, 0.001, dur);
    src.start(t);
    src.stop(t + dur + 0.02);
    keep(src);
  }

  void kick(double t) {
    if (tap) tap("kick", t, 0);
    auto v = osc("sine", t, 0.3, chan_[0]);
    // The fast fall from 150 to 42 Hz makes the thump.
    v.o.frequency().setValueAtTime(150, t);
    v.o.frequency().exponentialRampToValueAtTime(42, t + 0.12);
    env(v.g, t, 0.9, 0.002, 0.28);
  }

  void snare(double t) {
    if (tap) tap("snare", t, 0);
    noise(t, 0.18, 0.5, 900, chan_[3]);
    auto v = osc("triangle", t, 0.1, chan_[3]);
    v.o.frequency().setValueAtTime(220, t);
    v.o.frequency().exponentialRampToValueAtTime(140, t + 0.08);
    env(v.g, t, 0.35, 0.001, 0.1);
  }

  void hat(double t, bool open) {
    if (tap) tap(open ? "openhat" : "hat", t, 0);
    noise(t, open ? 0.22 : 0.045, open ? 0.16 : 0.12, 7000, chan_[3]);
  }

  void bass(double t, int m, double dur) {
    if (tap) tap("bass", t, m);
    auto o = ac_.createOscillator(ag::Wave::sawtooth);
    auto f = ac_.createBiquadFilter(ag::FilterType::lowpass);
    auto g = ac_.createGain();
    o.connect(f);
    f.connect(g);
    g.connect(chan_[0]);
    o.frequency().setValueAtTime(midiHz(m), t);
    f.Q().setValueAtTime(6, 0);
    f.frequency().setValueAtTime(1400, t);
    // The filter closes within 0.25 s, so long notes start bright and then stay dull.
    f.frequency().exponentialRampToValueAtTime(260, t + std::min(dur, 0.25));
    env(g, t, 0.42, 0.004, 0.95 * dur);
    o.start(t);
    o.stop(t + dur + 0.05);
    keep(o);
  }

  // One oscillator steps through the chord by frequency changes, tick seconds apart; count must be
  // at least 1.
  void arp(double t, const int* notes, int count, double dur, double tick) {
    if (tap) tap("arp", t, notes[0]);
    auto v = osc("square", t, dur, chan_[1]);
    int k = 0;
    // The 0.0001 margin keeps rounding from adding a step at the very end: a tick of dur / 3 gives
    // three notes.
    for (double tt = t; tt < t + dur - 0.0001; tt += tick, k++) v.o.frequency().setValueAtTime(midiHz(notes[k % count]), tt);
    v.g.gain().setValueAtTime(0.1, t);
    // Repeating the level here makes the release begin at 80% of the note instead of at its start.
    v.g.gain().setValueAtTime(0.1, t + 0.8 * dur);
    v.g.gain().linearRampToValueAtTime(0.0001, t + dur);
  }

  void lead(double t, int m, double dur) {
    if (tap) tap("lead", t, m);
    auto v = osc("pulse", t, dur, chan_[2]);
    // Besides its own channel, the lead also feeds the echo.
    v.g.connect(delay_);
    double hz = midiHz(m);
    v.o.frequency().setValueAtTime(hz, t);
    auto vib = ac_.createOscillator(ag::Wave::sine);
    auto depth = ac_.createGain(0);
    vib.frequency().setValueAtTime(5.5, 0);
    vib.connect(depth);
    depth.connect(v.o.frequency());
    depth.gain().setValueAtTime(0, t);
    // Vibrato grows in to 1.2% of the pitch, about 5.3 Hz at 440 Hz.
    depth.gain().linearRampToValueAtTime(0.012 * hz, t + std::min(dur, 0.35));
    vib.start(t);
    vib.stop(t + dur + 0.05);
    keep(vib);
    v.g.gain().setValueAtTime(0.0001, t);
    v.g.gain().linearRampToValueAtTime(0.22, t + 0.01);
    v.g.gain().setValueAtTime(0.18, t + 0.7 * dur);
    v.g.gain().exponentialRampToValueAtTime(0.0001, t + dur);
  }

  void playRow(double t) {
    const Pattern& pat = song_->pattern(song_->order[size_t(pos_)]);
    double rowDur = 60 / song_->bpm / 4;
    // Row 37 is bar 2, row 5 of that bar.
    int bar = row_ / 16, r16 = row_ % 16;
    const Chord& ch = pat.chords[bar];
    std::string drums = pat.drums;
    switch (drumLine(drums)[r16]) {
      case 'k': kick(t); break;
      case 's': snare(t); break;
      case 'h': hat(t, false); break;
      case 'o': hat(t, true); break;
      default: break;
    }
    // Adds hats on rows 2, 6, 10 and 14, halfway between the kicks.
    if (drums == "four" && r16 % 4 == 2) hat(t, false);
    std::string mode = pat.bass;
    if (mode == "octave") {
      // Root on the beat, an octave higher between beats.
      if (r16 % 2 == 0) bass(t, r16 % 4 == 2 ? ch.root + 12 : ch.root, 1.8 * rowDur);
    } else if (mode == "pulse") {
      if (r16 % 4 == 0) bass(t, ch.root, 3.5 * rowDur);
    } else if (mode == "walk") {
      static const int W[4] = {0, 7, 12, 7};
      // Root, fifth, octave, fifth: root 41 gives 41, 48, 53, 48.
      if (r16 % 4 == 0) bass(t, ch.root + W[r16 / 4], 3.6 * rowDur);
    } else if (mode == "long") {
      if (r16 == 0) bass(t, ch.root, 15 * rowDur);
    }
    const auto& iv = chordIntervals(ch.type);
    // A negative offset means two octaves up with a new arpeggio on each row: root 45 minor gives
    // 69, 72, 76.
    int base = ch.root + (pat.arpOct < 0 ? 24 : pat.arpOct);
    int notes[8];
    // The cap protects the fixed array from longer chords.
    int count = int(std::min<size_t>(iv.size(), 8));
    for (int i = 0; i < count; i++) notes[i] = base + iv[size_t(i)];
    if (pat.arpOct < 0) arp(t, notes, count, rowDur, rowDur / 3);
    else if (r16 % 4 == 0) arp(t, notes, count, 4 * rowDur, rowDur / 3);
    for (auto& l : pat.lead)
      if (l.row == row_) lead(t, l.note, l.len * rowDur);
  }

  ag::Context& ac_;
  Timers& timers_;
  // 0 kick and bass, 1 arpeggio, 2 lead and echo, 3 snare and hats.
  ag::Panner chan_[4];
  ag::Biquad led_;
  ag::Gain bus_;
  ag::Delay delay_;
  ag::Gain fb_, wet_;
  std::shared_ptr<const ag::PeriodicWave> pulse_;
  std::shared_ptr<const ag::Buffer> noiseBuf_;

  struct Row {
    double t;
    std::vector<ag::Oscillator> sources;
    std::vector<ag::BufferSource> noises;
  };
  std::deque<Row> rows_;  // rows made but not yet sounding, oldest first
  // Points at GAME or TITLE, or null once dropped.
  const Song* song_ = nullptr;
  int pos_ = 0;
  int row_ = 0;
  double nextT_ = 0;
  Timers::Id timer_ = 0;
  std::vector<Timers::Id> drops_;  // pending song drops
  int stops_ = 0;                  // stops so far
  double volume_ = VOLUME;
  // The name last asked for; a stop clears it at once, while song_ lasts until the fade is over.
  std::optional<std::string> current_;
  bool paused_ = false;
};

}  // namespace

// The context and the timers are held by reference and must outlive the returned object.
std::unique_ptr<Music> createMusic(ag::Context& ac, ag::Node out, Timers& timers, std::function<double()> random) {
  return std::make_unique<Sequencer>(ac, std::move(out), timers, std::move(random));
}

}  // namespace zk
