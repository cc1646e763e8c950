// Sound effects rendered offline and measured; mute and the first gesture; the music routing between theme and songs.
#include <gtest/gtest.h>

#include "audio/sound_rig.h"
#include "music/music.h"

namespace zk {
namespace {

using test::SoundRig;
// Taken from the rig, so the sample positions computed in these tests match the rate at which it
// renders.
constexpr double RATE = SoundRig::RATE;

// Renders one effect alone from a fresh game.
template <class Fn>
test::Render renderEffect(Fn fire, double secs, bool silentNoise = false) {
  // Calls go in a fixed order: the noise source is pinned before anything can draw from it, and
  // the effect fires before the first quantum is rendered, so sample 0 of the result is the
  // effect's onset. `run` rounds up to whole quanta: 0.13 s is 6240 frames, or 48.75 quanta, so 49
  // are rendered and 6272 frames come back.
  SoundRig rig;
  if (silentNoise) rig.random.setSource([] { return 0.5; });  // noise samples all 0
  rig.init();
  rig.sound.setView(View::hud);  // the theme asset may be absent: silence either way
  rig.sound.pauseMusic(true);
  fire(rig.sound);
  rig.run(secs);
  return rig.out;
}

TEST(SoundEffects, BrickNotesFollowThePentatonicRows) {
  // Nine rising notes, then row 9 falls back to the first one, 440, instead of climbing further.
  const double want[10] = {440, 493.88, 554.37, 659.26, 739.99, 880, 987.77, 1108.73, 1318.51, 440};
  for (int row = 0; row < 10; row++) {
    auto r = renderEffect([&](Sound& s) { s.brick(row); }, 0.13);
    // Reads the first 4800 samples, which leaves the last 0.03 s of the render out of the
    // measurement.
    double hz = test::zeroCrossHz(r.l, 0, size_t(0.1 * RATE), RATE);
    EXPECT_NEAR(hz, want[row], 0.05) << "row " << row;
  }
}

// One multi-note effect: the call that fires it, its pitches in playing order and their even
// spacing. Each pitch must come from exactly one voice, because the test pairs voices and pitches
// by index.
struct Figure {
  const char* name;
  std::function<void(Sound&)> fire;
  std::vector<double> freqs;
  double step;  // seconds between notes
};

TEST(SoundEffects, FiguresPlayTheirNotesAtTheirSteps) {
  // The pitches are equal-tempered steps from a base note. power(true) is 523 Hz raised by 0, 4, 7
  // and 12 semitones, so its second note is 523 * 2^(4/12) = 658.94. lose goes down from 392 by 3,
  // 7 and 12 semitones.
  const std::vector<Figure> figures = {
      {"power(true)", [](Sound& s) { s.power(true); }, {523, 658.94, 783.61, 1046}, 0.06},
      {"power(false)", [](Sound& s) { s.power(false); }, {783.61, 621.96, 523, 391.81}, 0.06},
      {"clear", [](Sound& s) { s.clear(); }, {523, 658.94, 783.61, 1046, 783.61, 1046, 1317.88, 1567.23}, 0.08},
      {"lose", [](Sound& s) { s.lose(); }, {392, 329.63, 261.63, 196}, 0.14},
  };
  for (auto& f : figures) {
    SoundRig rig;
    std::vector<Sound::Voice> voices;
    rig.sound.voiceTap = [&](const Sound::Voice& v) { voices.push_back(v); };
    rig.init();
    rig.sound.pauseMusic(true);
    double t0 = rig.audioTime();
    f.fire(rig.sound);
    // The tap has reported the whole figure before any audio is rendered, so the notes are
    // scheduled together with start times in the future. The count must be fatal on mismatch,
    // since the loops below index both lists.
    ASSERT_EQ(voices.size(), f.freqs.size()) << f.name;
    for (size_t i = 0; i < voices.size(); i++) {
      EXPECT_NEAR(voices[i].freq, f.freqs[i], 0.005) << f.name << " " << i;
      EXPECT_NEAR(voices[i].t - t0, f.step * double(i), 1e-12) << f.name << " " << i;
    }
    // In the rendered sound each note's pitch appears on its step: measured right after the onset,
    // before the next note, its frequency dominates its neighbours'.
    rig.run(f.step * double(f.freqs.size()) + 0.3);
    for (size_t i = 0; i < f.freqs.size(); i++) {
      // The windows stay 24 samples (0.5 ms) clear of the onset on either side. With t0 at 0, the
      // second note of power(true) starts at sample 2880: `here` covers 1200 samples from 2904,
      // and `ahead` the 1200 that end at 2856. Both fit within one 0.06 s step.
      size_t from = size_t((t0 + f.step * double(i)) * RATE) + 24;
      size_t before = from - 48;
      double here = test::goertzel(rig.out.l, from, 1200, f.freqs[i], RATE);
      double ahead = test::goertzel(rig.out.l, before - 1200, 1200, f.freqs[i], RATE);
      // A note that repeats the pitch before it would read about as strongly ahead of its onset as
      // after it, so the ratio means something only when the pitch changes.
      if (i == 0 || std::abs(f.freqs[i] - f.freqs[i - 1]) > 1) {
        EXPECT_GT(here, 4 * ahead) << f.name << " " << i;
      }
      // The attack has to show as a jump in loudness too: 5 ms after the onset against 5 ms before
      // it, whatever the pitch.
      EXPECT_GT(test::rms(rig.out.l, from, 240), 1.3 * test::rms(rig.out.l, before - 240, 240)) << f.name << " " << i;
    }
  }
}

TEST(SoundEffects, LoseNotesSlideDownFortyHertz) {
  auto r = renderEffect([](Sound& s) { s.lose(); }, 0.2);
  // Exponential slide 392 -> 352 over 0.22 s, measured alone before the second note.
  for (double at : {0.02, 0.11}) {
    // The window is 20 ms centred on `at`, so the average pitch in it stands for the pitch at that
    // moment: about 388.2 Hz at 0.02 s and 371.5 Hz at 0.11 s. The later window closes at 0.12 s,
    // ahead of the second note at 0.14 s.
    double hz = test::zeroCrossHz(r.l, size_t((at - 0.01) * RATE), size_t(0.02 * RATE), RATE);
    EXPECT_NEAR(hz, 392 * std::pow(352.0 / 392, at / 0.22), 0.6) << at;
  }
}

TEST(SoundEffects, BoomSlidesToTheThirtyHertzFloor) {
  std::vector<Sound::Voice> voices;
  SoundRig rig;
  rig.random.setSource([] { return 0.5; });  // mute the noise half so the slide can be measured
  rig.sound.voiceTap = [&](const Sound::Voice& v) { voices.push_back(v); };
  rig.init();
  rig.sound.pauseMusic(true);
  rig.sound.boom();
  ASSERT_EQ(voices.size(), 2u);
  EXPECT_STREQ(voices[0].type, "noise");
  EXPECT_DOUBLE_EQ(voices[0].dur, 0.45);
  EXPECT_EQ(voices[1].to, 30);
  rig.run(0.45);
  // The period late in the slide: 90 * (30/90)^(t/0.4); a 30 Hz floor, nothing lower.
  double hz = test::zeroCrossHz(rig.out.l, size_t(0.25 * RATE), size_t(0.145 * RATE), RATE);
  // 0.3225 s is the middle of the measured stretch, 0.25 + 0.145 / 2, and gives about 37.1 Hz. The
  // pitch falls from about 45 to 30 Hz across that stretch, hence the wide tolerance.
  double mid = 90 * std::pow(30.0 / 90, 0.3225 / 0.4);
  EXPECT_NEAR(hz, mid, 1.5);
  // The noise voice lasts 0.45 s and is still running here, so this reads as silence only because
  // the random source is held at 0.5.
  EXPECT_LT(test::rms(rig.out.l, size_t(0.43 * RATE), 480), 1e-6);  // over after 0.42 s
}

TEST(SoundEffects, EveryEffectMatchesItsTable) {
  struct Row {
    const char* name;
    std::function<void(Sound&)> fire;
    std::vector<Sound::Voice> want;  // type, freq, to, dur, vol, offset
  };
  const std::vector<Row> rows = {
      {"paddle", [](Sound& s) { s.paddle(); }, {{"square", 220, 330, 0.09, 0.35, 0}, {"triangle", 440, 440, 0.06, 0.2, 0}}},
      {"wall", [](Sound& s) { s.wall(); }, {{"triangle", 330, 330, 0.04, 0.2, 0}}},
      {"metal", [](Sound& s) { s.metal(); }, {{"square", 1320, 1320, 0.12, 0.18, 0}, {"sine", 1980, 1980, 0.18, 0.15, 0}}},
      {"gold", [](Sound& s) { s.gold(); }, {{"sine", 1760, 1760, 0.08, 0.18, 0}}},
      {"boom", [](Sound& s) { s.boom(); }, {{"noise", 0, 0, 0.45, 0.6, 0}, {"sawtooth", 90, 30, 0.4, 0.35, 0}}},
      {"laser", [](Sound& s) { s.laser(); }, {{"sawtooth", 1400, 300, 0.12, 0.14, 0}}},
      {"launch", [](Sound& s) { s.launch(); }, {{"square", 660, 1100, 0.1, 0.25, 0}}},
  };
  // Nothing is rendered in this loop: the voices are reported as the effect fires, so the
  // comparison needs no `run` and the music needs no pausing.
  for (auto& row : rows) {
    SoundRig rig;
    std::vector<Sound::Voice> got;
    rig.sound.voiceTap = [&](const Sound::Voice& v) { got.push_back(v); };
    rig.init();
    double t0 = rig.audioTime();
    row.fire(rig.sound);
    ASSERT_EQ(got.size(), row.want.size()) << row.name;
    for (size_t i = 0; i < got.size(); i++) {
      // The type is a C string, so its text is compared, not its pointer.
      EXPECT_STREQ(got[i].type, row.want[i].type) << row.name;
      EXPECT_DOUBLE_EQ(got[i].freq, row.want[i].freq) << row.name;
      EXPECT_DOUBLE_EQ(got[i].to, row.want[i].to) << row.name;
      EXPECT_DOUBLE_EQ(got[i].dur, row.want[i].dur) << row.name;
      EXPECT_DOUBLE_EQ(got[i].vol, row.want[i].vol) << row.name;
      // Voices of one effect start together at the moment of firing, so the two-voice effects
      // sound as one hit and not as a sequence.
      EXPECT_DOUBLE_EQ(got[i].t - t0, 0) << row.name;
    }
  }
}

TEST(SoundEffects, MetalSquareHasNoAudibleAliases) {
  auto r = renderEffect([](Sound& s) { s.metal(); }, 0.1);
  // Odd partials up to Nyquist are real; folded images of the 19th and above are not.
  double fund = test::goertzelHann(r.l, 0, 4800, 1320, RATE);
  // Nyquist is 24000 Hz and 24000 / 1320 is about 18.2, so the 17th partial, 22440 Hz, is the last
  // odd one that fits. The 19th would be 25080 Hz, which folds to 48000 - 25080 = 22920 Hz, and
  // that is where its image is looked for. Each must lie below a thousandth of the fundamental's
  // amplitude.
  for (int k = 19; k < 60; k += 2) {
    double a = std::fmod(k * 1320.0, RATE);
    if (a > RATE / 2) a = RATE - a;
    if (std::abs(a - 1980) < 60) continue;  // the sine voice's neighbourhood
    EXPECT_LT(20 * std::log10(test::goertzelHann(r.l, 0, 4800, a, RATE) / fund), -60) << k;
  }
}

TEST(SoundEffects, NothingBeforeTheFirstGestureOrWhileMuted) {
  SoundRig rig;
  int fired = 0;
  rig.sound.tap = [&](const char*, double) { fired++; };
  rig.sound.boom();  // before init: recorded by the tap only
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(rig.sound.context(), nullptr);
  rig.init();
  rig.sound.pauseMusic(true);
  // Taken after init and the music pause, so what those build is not counted against the muted
  // effects.
  long before = rig.sound.context()->stats().created;
  rig.sound.toggle();
  ASSERT_TRUE(rig.sound.muted());
  rig.sound.paddle();
  rig.sound.clear();
  rig.sound.boom();
  // Muted effects must build no nodes at all, which is stricter than playing them at zero gain.
  // The mute itself may not create any either.
  EXPECT_EQ(rig.sound.context()->stats().created, before);
  rig.run(0.3);
  EXPECT_EQ(test::peakAbs(rig.out.l, 0, rig.out.frames()), 0.0);
}

// Mute turns away new effects but does not cut the output: a note begun 20 ms earlier must still
// sound 60 ms after the toggle.
TEST(SoundEffects, VoicesStartedBeforeMutePlayToTheirEnd) {
  SoundRig rig;
  rig.init();
  rig.sound.pauseMusic(true);
  rig.sound.brick(0);
  rig.run(0.02);
  rig.sound.toggle();
  rig.run(0.1);
  EXPECT_GT(test::rms(rig.out.l, size_t(0.08 * RATE), 480), 1e-4);
}

TEST(SoundEffects, VoicesAreReleasedWhenTheyEnd) {
  SoundRig rig;
  rig.init();
  rig.sound.pauseMusic(true);
  rig.run(0.1);
  // The baseline is read once the rig has settled, so it holds just the nodes that live as long as
  // the sound does.
  long base = rig.sound.context()->stats().live();
  // Firing every 50 ms makes voices overlap heavily, as the last note of clear starts only 0.56 s
  // after its call. The count can return to the baseline only if each voice frees its own nodes.
  for (int i = 0; i < 30; i++) {
    rig.sound.boom();
    rig.sound.clear();
    rig.sound.paddle();
    rig.run(0.05);
  }
  rig.run(1.5);
  EXPECT_EQ(rig.sound.context()->stats().live(), base);
}

// The player's volumes scale the effects bus: half of full is 6 dB down, whether set before the output
// opens or while it plays (after the short glide).
TEST(SoundEffects, VolumesScaleTheEffects) {
  auto level = [](int master, int effects, bool beforeInit) {
    SoundRig rig;
    if (beforeInit) rig.sound.setVolumes(master, 100, effects);
    rig.init();
    rig.sound.pauseMusic(true);
    if (!beforeInit) rig.sound.setVolumes(master, 100, effects);
    // Lets the volume glide finish before the effect fires; otherwise the "after init" cases would
    // measure part of the ramp.
    rig.run(0.05);
    const size_t from = rig.out.frames();
    rig.sound.paddle();
    rig.run(0.1);
    // The 0.08 s window ends within the paddle's longer voice, which lasts 0.09 s.
    return test::rms(rig.out.l, from, size_t(0.08 * RATE));
  };
  const double full = level(100, 100, true);
  ASSERT_GT(full, 1e-3);
  // Volumes act as linear gains that multiply: 50% of 50% is 0.25, or -12.04 dB, and 10% is -20
  // dB.
  struct Case {
    int master, effects;
    double dB;
  } cases[] = {{100, 50, -6.02}, {50, 100, -6.02}, {50, 50, -12.04}, {10, 100, -20}};
  for (auto& c : cases)
    for (bool before : {true, false})
      EXPECT_NEAR(20 * std::log10(level(c.master, c.effects, before) / full), c.dB, 0.05)
          << c.master << "% master, " << c.effects << "% effects, set " << (before ? "before" : "after") << " init";
  // Exact equality: the glide has to land on 0, not merely come close to it.
  EXPECT_EQ(level(100, 0, false), 0) << "none is silence";
}

// The music volume scales the songs.
TEST(SoundRouting, MusicVolumeScalesTheSongs) {
  auto song = [](int music) {
    SoundRig rig;
    // Pinning the random source keeps its draws alike in each render, so the levels differ by the
    // volume alone.
    rig.random.setSource([] { return 0.5; });
    rig.sound.setVolumes(100, music, 100);
    rig.init();
    rig.sound.music("title");
    rig.sound.setView(View::arcade);
    rig.run(2);
    return test::rms(rig.out.l, size_t(RATE), size_t(RATE));
  };
  const double full = song(100);
  ASSERT_GT(full, 1e-3);
  EXPECT_NEAR(20 * std::log10(song(50) / full), -6.02, 0.05);
  EXPECT_EQ(song(0), 0);
}

// ---- routing

TEST(SoundRouting, BeforeInitOnlyTheWishIsRecorded) {
  SoundRig rig;
  rig.sound.music("game");
  rig.sound.setView(View::arcade);
  EXPECT_FALSE(rig.sound.debug().theme);
  EXPECT_FALSE(rig.sound.debug().synth);
  // Init has to replay the stored view and wish by itself, as nothing is called after it. The
  // theme player then exists, though it stays off in the arcade view.
  rig.init();  // applied at once
  EXPECT_EQ(rig.sound.debug().synth, "BRICK RUNNER");
  EXPECT_FALSE(rig.sound.debug().theme->on);
}

TEST(SoundRouting, TrackNameFollowsViewAndWish) {
  SoundRig rig;
  struct Case {
    View view;
    std::optional<std::string> wanted;
    const char* name;
  };
  // Names are resolved without init. In the HUD the wish makes no difference; in the arcade,
  // having no wish gives the same name as "game".
  for (auto c : {Case{View::hud, "title", "MAIN THEME"}, Case{View::hud, std::nullopt, "MAIN THEME"},
                 Case{View::arcade, "title", "NEON HORIZON"}, Case{View::arcade, "game", "BRICK RUNNER"},
                 Case{View::arcade, std::nullopt, "BRICK RUNNER"}}) {
    rig.sound.setView(c.view);
    rig.sound.music(c.wanted);
    EXPECT_EQ(rig.sound.trackName(), c.name);
  }
}

TEST(SoundRouting, HudToArcadeAndBackPausesTheThemeAfterItsFade) {
  SoundRig rig;
  rig.keep = false;
  rig.init();
  rig.sound.music("title");
  rig.run(1.5);
  // A copy of the state at this moment, which is why the later checks ask `debug()` again.
  auto th = *rig.sound.debug().theme;
  EXPECT_TRUE(th.on);
  EXPECT_FALSE(th.paused);
  EXPECT_NEAR(th.gain, 0.5, 0.011);
  EXPECT_EQ(rig.sound.debug().synth, std::nullopt);

  rig.sound.music("game");  // in HUD: the theme plays on
  EXPECT_TRUE(rig.sound.debug().theme->on);
  rig.sound.setView(View::arcade);
  EXPECT_EQ(rig.sound.debug().synth, "BRICK RUNNER");
  rig.run(0.3);
  // Halfway through the 0.6 s fade from 0.5.
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0.25, 0.02);
  EXPECT_FALSE(rig.sound.debug().theme->paused);
  rig.run(0.3);
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0.0, 0.01);
  EXPECT_FALSE(rig.sound.debug().theme->paused);  // 0.6 s: faded, not yet paused
  rig.run(0.06);
  EXPECT_TRUE(rig.sound.debug().theme->paused);  // 0.65 s after the switch
  double at = rig.sound.debug().theme->time;
  EXPECT_NEAR(at, 2.15, 0.02);  // 1.5 s, then 0.65 s more while fading
  rig.run(1.0);
  EXPECT_EQ(rig.sound.debug().theme->time, at);  // held where it was

  rig.sound.setView(View::hud);
  EXPECT_FALSE(rig.sound.debug().theme->paused);
  EXPECT_EQ(rig.sound.debug().theme->time, at);  // resumes from there, not from 0
  rig.run(0.6);
  // The fade in takes 1.2 s, twice as long as the fade out, so 0.6 s brings it to half of 0.5.
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0.25, 0.02);
  rig.run(0.7);
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0.5, 0.01);
  EXPECT_NEAR(rig.sound.debug().theme->time, at + 1.3, 0.02);
  rig.run(0.7);
  EXPECT_EQ(rig.sound.debug().synth, std::nullopt);  // dropped 50 ms after its 0.6 s fade
}

TEST(SoundRouting, QuickReturnToHudNeverPausesTheTheme) {
  SoundRig rig;
  rig.keep = false;
  rig.init();
  rig.sound.music("game");
  rig.run(1.3);
  rig.sound.setView(View::arcade);
  rig.run(0.4);
  rig.sound.setView(View::hud);
  // The pause scheduled by the first switch fell due at 0.65 s; this run goes on to 0.9 s, so a
  // pause left standing would have taken effect.
  rig.run(0.5);
  EXPECT_FALSE(rig.sound.debug().theme->paused);
  EXPECT_TRUE(rig.sound.debug().theme->on);
}

TEST(SoundRouting, AnOlderThemeStopNeverCutsANewerFade) {
  SoundRig rig;
  rig.keep = false;
  rig.init();
  rig.sound.music("game");
  rig.run(1.3);
  rig.sound.setView(View::arcade);  // theme stop, pause due at +0.65
  rig.run(0.2);
  rig.sound.setView(View::hud);
  rig.run(0.2);
  rig.sound.setView(View::arcade);  // a new fade from where the theme got to
  rig.run(0.3);
  EXPECT_FALSE(rig.sound.debug().theme->paused);  // +0.7 after the first switch
  // The second switch came at 0.4 s, so its own pause is due at 0.4 + 0.65 = 1.05 s; this run ends
  // just past that.
  rig.run(0.4);
  EXPECT_TRUE(rig.sound.debug().theme->paused);
}

TEST(SoundRouting, MusicNoneFadesBothAndRewindsTheThemeAfterItsFade) {
  SoundRig rig;
  rig.keep = false;
  rig.init();
  rig.sound.music("game");
  rig.run(3.0);
  rig.sound.music(std::nullopt);
  // Stopping the music fades over 1.2 s, not the 0.6 s of a view change, and it rewinds the theme
  // where a view change holds its position.
  rig.run(1.2);
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0.0, 0.01);
  EXPECT_FALSE(rig.sound.debug().theme->paused);
  rig.run(0.06);
  auto th = *rig.sound.debug().theme;
  EXPECT_TRUE(th.paused);
  EXPECT_EQ(th.time, 0.0);
  EXPECT_FALSE(th.on);
  rig.sound.music("title");  // starts again from the top
  rig.run(0.5);
  EXPECT_NEAR(rig.sound.debug().theme->time, 0.5, 0.02);
}

TEST(SoundRouting, ThemeIsTheRecordedAssetAndSounds) {
  SoundRig rig;
  rig.init();
  rig.sound.music("title");
  rig.run(3);
  EXPECT_TRUE(rig.sound.debug().theme->on);
  // Fully faded in by 1.2 s: the recording through gain 0.5 and the music bus.
  EXPECT_GT(test::rms(rig.out.l, size_t(2 * RATE), 48000), 1e-3);
  EXPECT_GT(test::rms(rig.out.r, size_t(2 * RATE), 48000), 1e-3);
}

TEST(SoundRouting, MuteAndPauseLevelTheTheme) {
  SoundRig rig;
  rig.keep = false;
  rig.init();
  rig.sound.music("title");
  rig.run(1.3);
  rig.sound.toggle();  // mute: fades out in 0.25 s but keeps playing
  rig.run(0.3);
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0, 1e-6);
  EXPECT_FALSE(rig.sound.debug().theme->paused);
  // Pausing while still muted puts both conditions in force, so lifting one must not bring the
  // theme back. The gain returns to 0.5 only when neither holds.
  rig.sound.pauseMusic(true);
  rig.sound.toggle();  // unmuted but paused: stays at 0
  rig.run(0.3);
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0, 1e-6);
  rig.sound.pauseMusic(false);
  rig.run(0.3);
  EXPECT_NEAR(rig.sound.debug().theme->gain, 0.5, 1e-6);
}

TEST(SoundRouting, GameSongRestartsFromItsBeginningOnEachArcadeVisit) {
  SoundRig rig;
  rig.keep = false;
  rig.init();
  rig.sound.music("game");
  rig.sound.setView(View::arcade);
  rig.run(3);
  EXPECT_GT(rig.sound.sequencer()->position().row, 0);
  rig.sound.setView(View::hud);
  // Long enough for the old song to fade and be dropped, so the next visit cannot simply pick it
  // up again.
  rig.run(1);
  rig.sound.setView(View::arcade);
  // Read before any further rendering: the restart takes effect within `setView`. The theme, by
  // contrast, resumes where it was held.
  EXPECT_EQ(rig.sound.sequencer()->position().pos, 0);
  EXPECT_EQ(rig.sound.sequencer()->position().row, 0);
}

TEST(SoundRouting, GameOverInArcadeSilencesTheSong) {
  SoundRig rig;
  rig.init();
  rig.sound.music("game");
  rig.sound.setView(View::arcade);
  rig.run(2);
  rig.sound.music(std::nullopt);
  rig.run(1.4);
  size_t end = rig.out.frames();
  // Shows that the song really was playing before the stop, so the quiet at the end is not that of
  // a song that never started.
  EXPECT_GT(test::rms(rig.out.l, size_t(1.5 * RATE), 4800), 0.01);
  EXPECT_LT(test::peakAbs(rig.out.l, end - 4800, 4800), 0.02);  // only the last notes' tails
}

}  // namespace
}  // namespace zk
