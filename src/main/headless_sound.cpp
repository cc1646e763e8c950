// zenthrak-headless sound / song: render one effect or a song offline at 48 kHz into a WAV file.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "main/headless_commands.h"
#include "music/music.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace zk::headless {

namespace {

// Renders sound into memory faster or slower than real time, then saves it as a WAV file. Both
// commands take --wav out of their arguments, set up an OfflineSound, start an effect or a song,
// and call run and then write. run drives the virtual clock from the audio position, so timers
// fire in step with the samples.
constexpr double RATE = 48000;

// The member order matters: timers are built from clock, and sound from timers and random, so each
// must be declared after what it uses.
struct OfflineSound {
  VirtualClock clock;
  Timers timers{clock.fn()};
  Random random;
  Sound sound{timers, random};
  std::vector<float> out;

  OfflineSound() {
    sound.useOffline(RATE);
    sound.init();
  }
  void run(double secs) {
    auto* ac = sound.context();
    // Rounded to the nearest block of 128 frames: 1.2 s gives 450 blocks, and 0.01 s (3.75 blocks)
    // gives 4.
    size_t quanta = size_t(secs * RATE / 128 + 0.5);
    size_t at = out.size();
    // Appends to what earlier calls rendered. A block takes 256 floats, 128 frames of two
    // interleaved channels.
    out.resize(at + quanta * 256);
    for (size_t q = 0; q < quanta; q++) {
      ac->render(out.data() + at + q * 256, 128);
      // The clock moves before the timers run, so whatever falls due in this block acts before the
      // next one is rendered.
      clock.ms = ac->currentTime() * 1000;
      timers.run();
    }
  }
  int write(const std::string& path) {
    if (!ag::writeWav(path, out.data(), out.size() / 2, int(RATE))) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s: %.2f s at %d Hz\n", path.c_str(), double(out.size() / 2) / RATE, int(RATE));
    return 0;
  }
};

// Removes the option and its value from a, leaving only positional words for the callers to count.
// A --wav in last place has no value and counts as missing.
std::string wavArg(Args& a) {
  for (size_t i = 0; i + 1 < a.size(); i++)
    if (a[i] == "--wav") {
      std::string f = a[i + 1];
      a.erase(a.begin() + long(i), a.begin() + long(i) + 2);
      return f;
    }
  throw std::runtime_error("missing --wav FILE");
}

int sound(const Args& args) {
  Args a = args;
  std::string file = wavArg(a);
  if (a.empty()) throw std::runtime_error("usage: sound NAME [ARG] --wav FILE");
  std::string name = a[0];
  if (a.size() > 2) throw std::runtime_error("usage: sound NAME [ARG] --wav FILE");
  int arg = a.size() > 1 ? int(integer(a[1], "the effect's argument", -1000000, 1000000)) : 0;
  OfflineSound g;
  Sound& s = g.sound;
  s.pauseMusic(true);  // effects only
  if (name == "paddle") s.paddle();
  else if (name == "wall") s.wall();
  else if (name == "brick") s.brick(arg);
  else if (name == "metal") s.metal();
  else if (name == "gold") s.gold();
  else if (name == "boom") s.boom();
  else if (name == "laser") s.laser();
  else if (name == "power") s.power(a.size() > 1 ? arg != 0 : true);
  else if (name == "lose") s.lose();
  else if (name == "clear") s.clear();
  else if (name == "launch") s.launch();
  else throw std::runtime_error("unknown effect " + name);
  g.run(1.2);
  return g.write(file);
}

int song(const Args& args) {
  Args a = args;
  std::string file = wavArg(a);
  if (a.size() != 2 || (a[0] != "title" && a[0] != "game"))
    throw std::runtime_error("usage: song title|game SECONDS --wav FILE");
  // Ten minutes hold both songs' loops several times over; more would only fill memory.
  double secs = number(a[1], "SECONDS", 0.01, 600);
  OfflineSound g;
  g.sound.setView(View::arcade);
  g.sound.music(a[0]);
  g.run(secs);
  return g.write(file);
}

}  // namespace

ZK_HEADLESS_COMMAND(sound, "sound NAME [ARG] --wav FILE    render one effect (paddle, brick 3, power 0, boom, ...)", sound);
ZK_HEADLESS_COMMAND(song, "song title|game SECONDS --wav FILE    render a song", song);

}  // namespace zk::headless
