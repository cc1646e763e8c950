// The music sequencer: two tracker-style songs synthesised live, scheduled ahead on the audio clock.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audiograph/graph.h"
#include "platform/timers.h"

namespace zk {

struct LeadNote {
  int row;   // 0..63 within the pattern
  int note;  // MIDI
  int len;   // rows
};

struct Chord {
  int root;          // MIDI note of the bass root
  const char* type;  // key of CHORD
};

struct Pattern {
  const char* name;
  Chord chords[4];  // one per bar
  const char* drums;  // key of DRUMS
  const char* bass;   // "octave", "pulse", "walk" or "long"
  int arpOct;         // semitones from the root to the arpeggio; -1 when absent (24, every row)
  std::vector<LeadNote> lead;
};

struct Song {
  const char* name;
  double bpm;
  std::vector<Pattern> patterns;
  std::vector<std::string> order;
  int loopTo;
  const Pattern& pattern(const std::string& n) const;
};

extern const Song GAME;
extern const Song TITLE;

double midiHz(double m);
const std::vector<int>& chordIntervals(const std::string& type);  // CHORD
const char* drumLine(const std::string& key);                     // DRUMS

class Music {
 public:
  virtual ~Music() = default;
  virtual void play(const std::string& name) = 0;
  virtual void stop(double secs = 1.2) = 0;
  virtual void pause(bool p) = 0;
  virtual void mute(bool m) = 0;
  virtual std::optional<std::string> track() const = 0;

  // Observer for tests and tools: each instrument hit with its audio time and MIDI note (or 0), as it is
  // scheduled; "cancel" with a row's time when a change of song takes that row back before it sounds.
  std::function<void(const char* instrument, double t, double note)> tap;

  // Where the scheduler stands (tests).
  struct Position {
    int pos;
    int row;
    double nextT;
  };
  virtual Position position() const = 0;
  virtual void tick() = 0;  // one scheduler pass, as the repeating timer runs it
};

// ac: the audio context; out: where the music goes (the music bus); timers: the game's timers.
std::unique_ptr<Music> createMusic(ag::Context& ac, ag::Node out, Timers& timers, std::function<double()> random);

// The 25 % pulse wave's sine terms, index 0..31 (the lead's timbre).
std::vector<double> pulseTerms();

}  // namespace zk
