// The recorded theme: decoded at the file's own rate and resampled cleanly to any output rate, loaded
// off the game's thread, and levelled with the songs.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "assets/assets.h"
#include "audio/measure.h"
#include "audio/sound_rig.h"

namespace zk {
namespace {

constexpr double PI = 3.14159265358979323846;

// An MP3 of a steady sine, encoded by LAME (as the build encodes the theme).
std::vector<uint8_t> sineMp3(const test::TempDir& d, double hz, double amp, int rate) {
  const double secs = 3;
  std::vector<float> wav(size_t(secs * rate) * 2);
  for (size_t i = 0; i < wav.size() / 2; i++) wav[2 * i] = wav[2 * i + 1] = float(amp * std::sin(2 * PI * hz * double(i) / rate));
  auto in = d.path / "tone.wav", out = d.path / "tone.mp3";
  EXPECT_TRUE(ag::writeWav(in.string(), wav.data(), wav.size() / 2, rate));
  std::string cmd = "lame --quiet --noreplaygain -m j -b 320 " + in.string() + " " + out.string();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Level of the tone and of everything else (noise, false tones), in dB, over a steady stretch.
struct ToneReading {
  double hz, levelDb, restDb;
};
ToneReading readTone(const std::vector<float>& x, size_t from, size_t n, double rate, double near) {
  double hz = test::peakFreq(x, from, n, rate, near - 20, near + 20, 0.5);
  // Least-squares fit of a sinusoid at that frequency; what it leaves is noise and false tones.
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  for (size_t i = 0; i < n; i++) {
    double w = 2 * PI * hz * double(i) / rate, c = std::cos(w), s = std::sin(w), v = x[from + i];
    cc += c * c, ss += s * s, cs += c * s, xc += v * c, xs += v * s;
  }
  double det = cc * ss - cs * cs, a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
  double rest = 0;
  for (size_t i = 0; i < n; i++) {
    double w = 2 * PI * hz * double(i) / rate, e = x[from + i] - (a * std::cos(w) + b * std::sin(w));
    rest += e * e;
  }
  double tone = std::sqrt((a * a + b * b) / 2);
  return {hz, 20 * std::log10(tone), 20 * std::log10(std::sqrt(rest / double(n)) / tone)};
}

TEST(Theme, DecodedAtItsOwnRateAndResampledCleanly) {
  test::TempDir d;
  struct Case {
    int fileRate, outRate;
  } cases[] = {{48000, 44100}, {48000, 48000}, {48000, 96000}, {44100, 48000}, {48000, 192000}};
  for (auto c : cases) {
    auto mp3 = sineMp3(d, 997, 0.5, c.fileRate);
    ASSERT_GT(mp3.size(), 1000u);
    auto ac = ag::Context::offline(c.outRate);
    auto el = ac->createMp3Player(std::move(mp3), false);
    el.connect(ac->destination());
    el.play();
    test::Render r = test::renderSecs(*ac, 2.5);
    EXPECT_EQ(el.sourceRate(), c.fileRate);
    size_t from = size_t(0.5 * c.outRate), n = size_t(1.5 * c.outRate);
    ToneReading t = readTone(r.l, from, n, c.outRate, 997);
    SCOPED_TRACE(std::to_string(c.fileRate) + " Hz file at " + std::to_string(c.outRate) + " Hz");
    std::printf("%d Hz file at %d Hz: %.3f Hz, %.2f dBFS, the rest %.1f dB\n", c.fileRate, c.outRate, t.hz, t.levelDb, t.restDb);
    EXPECT_NEAR(t.hz, 997, 0.2);
    EXPECT_NEAR(t.levelDb, 20 * std::log10(0.5 / std::sqrt(2)), 0.3);
    EXPECT_LT(t.restDb, -70);  // the decoder's own converter left false tones 7 to 40 dB down
  }
}

// The theme as the player hears it, through the music bus at a given output rate.
struct ThemeRig {
  test::World w;
  std::vector<float> l;
  double rate;
  explicit ThemeRig(double r, View view = View::hud, const char* song = "title") : rate(r) {
    w.sound.useOffline(r);
    w.sound.init();
    w.sound.setView(view);
    w.sound.music(song);
  }
  double db(double from, double to) const {
    return 20 * std::log10(test::rms(l, size_t(from * rate), size_t((to - from) * rate)));
  }
  void run(double secs) {
    auto* ac = w.sound.context();
    float buf[256];
    for (size_t q = 0, n = size_t(secs * rate / 128); q < n; q++) {
      ac->render(buf, 128);
      for (int i = 0; i < 128; i++) l.push_back(buf[2 * i]);
      w.clock.ms = ac->currentTime() * 1000;
      w.timers.run();
    }
  }
};

TEST(Theme, SoundsAlikeAtEveryOutputRate) {
  if (!assets::get("/music/maintheme.mp3")) GTEST_SKIP() << "no theme in this build";
  double at48 = 0;
  for (double rate : {48000.0, 44100.0, 96000.0}) {
    ThemeRig rig(rate);
    rig.run(14);
    double level = 20 * std::log10(test::rms(rig.l, size_t(2 * rate), size_t(12 * rate)));
    if (rate == 48000) at48 = level;
    EXPECT_GT(level, -40) << rate;
    EXPECT_NEAR(level, at48, 0.3) << rate;
  }
}

TEST(Theme, SitsWithTheSongsAndStillOpensQuietly) {
  if (!assets::get("/music/maintheme.mp3")) GTEST_SKIP() << "no theme in this build";
  ThemeRig game(48000, View::arcade, "game"), title(48000, View::arcade, "title"), theme(48000);
  game.run(65.5);    // BRICK RUNNER to its loop point
  title.run(43);     // NEON HORIZON to its loop point
  theme.run(213.5);  // the whole theme
  double gameDb = game.db(0.5, 65.5), titleDb = title.db(0.5, 43);
  double whole = theme.db(1.5, 213.5), opening = theme.db(1.5, 8);
  std::printf("songs %.1f and %.1f dBFS; theme %.1f dBFS, its first 8 s %.1f dBFS\n", gameDb, titleDb, whole, opening);
  EXPECT_GT(whole, std::min(gameDb, titleDb) - 1);
  EXPECT_LT(whole, std::max(gameDb, titleDb) + 1);
  // Audible from its first seconds, yet still a quiet opening that builds.
  EXPECT_GT(opening, whole - 9);
  EXPECT_LT(opening, whole - 2);
}

}  // namespace
}  // namespace zk
