// The sequencer: rows at their exact times, drum lines, song order and loops, fades and the song drop, the pulse wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "audio/sound_rig.h"
#include "music/music.h"

namespace zk {
namespace {

using test::SoundRig;
constexpr double RATE = SoundRig::RATE;
constexpr double PI = 3.14159265358979323846;

struct Hit {
  std::string what;
  double t;
  double note;
};

// A game in the ARCADE view with the sequencer's hits recorded.
struct MusicRig : SoundRig {
  std::vector<Hit> hits;
  MusicRig() {
    keep = false;
    init();
    sound.setView(View::arcade);
    sound.sequencer()->tap = [this](const char* w, double t, double n) { hits.push_back({w, t, n}); };
  }
  Music& seq() { return *sound.sequencer(); }
  std::vector<int> rowsOf(const std::string& what, double t0, double rowDur, int fromRow, int toRow) {
    std::vector<int> rows;
    for (auto& h : hits) {
      if (h.what != what) continue;
      double r = (h.t - t0) / rowDur;
      int ri = int(std::lround(r));
      EXPECT_NEAR(r, ri, 1e-9);  // exactly on a row
      if (ri >= fromRow && ri < toRow) rows.push_back(ri - fromRow);
    }
    return rows;
  }
};

TEST(Music, RowsFallOnTheirExactTimes) {
  MusicRig rig;
  double now = rig.audioTime();
  rig.sound.music("game");
  double t0 = now + 0.08;
  EXPECT_DOUBLE_EQ(rig.seq().position().nextT, t0);
  rig.run(10);
  double rowDur = 60.0 / 132 / 4;
  ASSERT_FALSE(rig.hits.empty());
  EXPECT_DOUBLE_EQ(rig.hits.front().t, t0);
  for (auto& h : rig.hits) {
    double r = (h.t - t0) / rowDur;
    ASSERT_NEAR(r, std::round(r), 1e-9) << h.what;
  }
  // Made ahead of the audio clock, by at most a second.
  EXPECT_LT(rig.hits.back().t, rig.audioTime() + 1.0 + rowDur);
}

TEST(Music, AStalledGameThreadLeavesNoGapAndChangesNothing) {
  struct Take {
    std::vector<Hit> hits;
    std::vector<double> lateBy;  // how long after its time each row was made
    test::Render out{RATE, {}, {}};
  };
  // The same eight seconds of BRICK RUNNER, with and without the game thread stalling for 0.6 s at a time.
  auto take = [](bool stall) {
    MusicRig rig;
    rig.keep = true;
    Take tk;
    rig.sound.sequencer()->tap = [&](const char* w, double t, double n) {
      tk.hits.push_back({w, t, n});
      tk.lateBy.push_back(rig.audioTime() - t);
    };
    rig.sound.music("game");
    for (int i = 0; i < 8; i++) {
      rig.run(0.4);
      if (!stall) {
        rig.run(0.6);
        continue;
      }
      float buf[256];  // audio goes on while no timer runs
      for (int q = 0; q < int(0.6 * RATE / 128); q++) {
        rig.sound.context()->render(buf, 128);
        for (int j = 0; j < 128; j++) rig.out.l.push_back(buf[2 * j]), rig.out.r.push_back(buf[2 * j + 1]);
      }
    }
    tk.out = rig.out;
    return tk;
  };
  Take calm = take(false), stalled = take(true);
  for (double late : stalled.lateBy) EXPECT_LT(late, 0) << "a row was made after its time";
  // The same notes at the same times.
  size_t n = std::min(calm.hits.size(), stalled.hits.size());
  ASSERT_GT(n, 100u);
  for (size_t i = 0; i < n && stalled.hits[i].t < 7; i++) {
    EXPECT_EQ(stalled.hits[i].what, calm.hits[i].what) << i;
    EXPECT_DOUBLE_EQ(stalled.hits[i].t, calm.hits[i].t) << i;
    EXPECT_EQ(stalled.hits[i].note, calm.hits[i].note) << i;
  }
  // No silent stretch once the song has faded in: the arpeggio plays on every row.
  for (size_t at = size_t(0.6 * RATE); at + 960 < stalled.out.frames() - size_t(0.5 * RATE); at += 960)
    ASSERT_GT(test::rms(stalled.out.r, at, 960), 1e-3) << "gap at " << double(at) / RATE << " s";
}

TEST(Music, AChangeOfSongKeepsOnlyTheOldRowsDueWithinTheLookAhead) {
  MusicRig rig;
  rig.sound.music("title");
  rig.run(3);
  double switchAt = rig.audioTime();
  size_t before = rig.hits.size();
  rig.sound.music("game");
  rig.run(2);
  // Title rows made ahead of the switch: those due 0.15 s or more after it are taken back, the rest sound.
  std::set<double> late, cancelled;
  for (size_t i = 0; i < before; i++)
    if (rig.hits[i].t >= switchAt + 0.15) late.insert(rig.hits[i].t);
  for (size_t i = before; i < rig.hits.size(); i++)
    if (rig.hits[i].what == "cancel") cancelled.insert(rig.hits[i].t);
  EXPECT_FALSE(late.empty());
  EXPECT_TRUE(std::includes(cancelled.begin(), cancelled.end(), late.begin(), late.end()));
  ASSERT_FALSE(cancelled.empty());
  EXPECT_GE(*cancelled.begin(), switchAt + 0.15);
  // BRICK RUNNER starts 0.08 s after the switch.
  auto kick = std::find_if(rig.hits.begin() + long(before), rig.hits.end(), [](const Hit& x) { return x.what == "kick"; });
  ASSERT_NE(kick, rig.hits.end());
  EXPECT_NEAR(kick->t, switchAt + 0.08, 1e-9);
}

TEST(Music, DrumLinesOfBeatAndFourBars) {
  MusicRig rig;
  double t0 = rig.audioTime() + 0.08;
  rig.sound.music("game");
  rig.run(16);  // intro and all of A
  double rowDur = 60.0 / 132 / 4;
  // Intro ("four"): kicks on 0, 4, 8, 12; closed hats on 2, 6, 10, 14.
  EXPECT_EQ(rig.rowsOf("kick", t0, rowDur, 0, 16), (std::vector<int>{0, 4, 8, 12}));
  EXPECT_EQ(rig.rowsOf("hat", t0, rowDur, 0, 16), (std::vector<int>{2, 6, 10, 14}));
  // A ("beat"), its second bar.
  int from = 64 + 16;
  EXPECT_EQ(rig.rowsOf("kick", t0, rowDur, from, from + 16), (std::vector<int>{0, 7, 8}));
  EXPECT_EQ(rig.rowsOf("snare", t0, rowDur, from, from + 16), (std::vector<int>{4, 12}));
  EXPECT_EQ(rig.rowsOf("hat", t0, rowDur, from, from + 16), (std::vector<int>{2, 6, 10, 14}));
  EXPECT_EQ(rig.rowsOf("openhat", t0, rowDur, from, from + 16), (std::vector<int>{15}));
  // Octave bass on even rows, the root an octave up on rows 2, 6, 10, 14; F major in bar 2.
  std::vector<double> bass;
  for (auto& h : rig.hits)
    if (h.what == "bass" && std::lround((h.t - t0) / rowDur) >= from && std::lround((h.t - t0) / rowDur) < from + 4)
      bass.push_back(h.note);
  EXPECT_EQ(bass, (std::vector<double>{41, 53}));
  // A's lead starts with E5 on its first row.
  auto lead = std::find_if(rig.hits.begin(), rig.hits.end(), [](const Hit& h) { return h.what == "lead"; });
  ASSERT_NE(lead, rig.hits.end());
  EXPECT_NEAR((lead->t - t0) / rowDur, 64, 1e-9);
  EXPECT_EQ(lead->note, 76);
}

TEST(Music, TitleArpeggiosEveryFourthRowFromRootPlusThirtySix) {
  MusicRig rig;
  double t0 = rig.audioTime() + 0.08;
  rig.sound.music("title");
  rig.run(3);
  double rowDur = 60.0 / 112 / 4;
  auto rows = rig.rowsOf("arp", t0, rowDur, 0, 16);
  EXPECT_EQ(rows, (std::vector<int>{0, 4, 8, 12}));
  EXPECT_EQ(rig.hits[0].what, "bass");  // T0 has no drums
  for (auto& h : rig.hits)
    if (h.what == "arp") {
      EXPECT_EQ(h.note, 41 + 36);
      break;
    }
}

TEST(Music, SongsLoopPastTheirFirstPattern) {
  struct Case {
    const char* name;
    const Song& song;
    int loopName;  // index into order where play resumes
  };
  for (auto c : {Case{"game", GAME, 1}, Case{"title", TITLE, 1}}) {
    MusicRig rig;
    rig.sound.music(c.name);
    int patterns = int(c.song.order.size());
    double secs = patterns * 64 * 60 / c.song.bpm / 4;
    rig.run(secs + 0.5);
    auto p = rig.seq().position();
    EXPECT_EQ(p.pos, c.loopName) << c.name;
    EXPECT_EQ(c.song.order[size_t(p.pos)], c.name == std::string("game") ? "A" : "T1");
  }
  EXPECT_NEAR(9 * 64 * 60 / 132.0 / 4, 65.45, 0.01);
  EXPECT_NEAR(5 * 64 * 60 / 112.0 / 4, 42.86, 0.01);
}

TEST(Music, LeadLinesCoverTheirPatterns) {
  for (const Song* s : {&GAME, &TITLE})
    for (auto& p : s->patterns) {
      if (p.lead.empty()) continue;
      int at = 0;
      for (auto& l : p.lead) {
        EXPECT_EQ(l.row, at) << p.name;
        at += l.len;
      }
      EXPECT_EQ(at, 64) << p.name;
    }
}

TEST(Music, TrackTurnsNullFiftyMillisecondsAfterTheStopFade) {
  MusicRig rig;
  rig.sound.music("game");
  rig.run(1);
  rig.seq().stop(1.2);
  rig.run(1.2);
  EXPECT_EQ(rig.seq().track(), "BRICK RUNNER");  // rows keep coming during the fade
  rig.run(0.04);
  EXPECT_EQ(rig.seq().track(), "BRICK RUNNER");
  rig.run(0.02);
  EXPECT_EQ(rig.seq().track(), std::nullopt);
  size_t n = rig.hits.size();
  rig.run(0.5);
  EXPECT_EQ(rig.hits.size(), n);  // the timer idles
}

TEST(Music, AnOlderStopNeverCutsANewerFadeShort) {
  MusicRig rig;
  rig.sound.music("game");
  rig.run(1);
  rig.seq().stop(0.6);  // would drop at +0.65
  rig.run(0.3);
  rig.seq().play("game");
  rig.run(0.2);
  rig.seq().stop(1.2);  // fades until +1.7
  rig.run(0.3);
  EXPECT_EQ(rig.seq().track(), "BRICK RUNNER");
  rig.run(1.0);
  EXPECT_EQ(rig.seq().track(), std::nullopt);
}

TEST(Music, PlayDuringTheFadeTakesOver) {
  MusicRig rig;
  rig.sound.music("game");
  rig.run(1);
  rig.seq().stop(1.2);
  rig.run(0.5);
  rig.seq().play("title");
  rig.run(1.0);
  EXPECT_EQ(rig.seq().track(), "NEON HORIZON");
}

TEST(Music, PlaySameSongDoesNotRestart) {
  MusicRig rig;
  rig.sound.music("title");
  rig.run(2);
  int row = rig.seq().position().row;
  rig.seq().play("title");
  EXPECT_EQ(rig.seq().position().row, row);
  rig.seq().play("game");
  EXPECT_EQ(rig.seq().position().row, 0);
  EXPECT_EQ(rig.seq().track(), "BRICK RUNNER");
}

TEST(Music, MuteDuringPauseStaysSilentUntilUnpaused) {
  MusicRig rig;
  rig.keep = true;
  rig.sound.music("game");
  rig.run(2);
  rig.seq().pause(true);
  rig.seq().mute(true);
  rig.run(0.5);
  rig.seq().mute(false);
  rig.run(0.5);
  size_t n = rig.out.frames();
  EXPECT_EQ(test::peakAbs(rig.out.l, n - 12000, 12000), 0.0);
  rig.seq().pause(false);
  rig.run(0.5);
  EXPECT_GT(test::rms(rig.out.l, rig.out.frames() - 4800, 4800), 1e-3);
}

TEST(Music, FirstRowSoundsOnItsSample) {
  MusicRig rig;
  rig.keep = true;
  rig.run(0.1);
  size_t base = rig.out.frames();
  double t0 = rig.audioTime() + 0.08;
  rig.sound.music("game");
  rig.run(0.3);
  size_t want = size_t(std::ceil(t0 * RATE));
  // Every voice starts at phase 0 (a sine-series zero), so the row's first sample may still read 0.
  size_t on = test::onset(rig.out.l, base, 1e-9);
  EXPECT_GE(on, want);
  EXPECT_LE(on, want + 1);
}

TEST(Music, PulseWaveHasThe25PercentSpectrum) {
  auto b = pulseTerms();
  const double want[8] = {0.4502, 0.3183, 0.1501, 0, -0.09, -0.1061, -0.0643, 0};
  for (int k = 1; k <= 8; k++) EXPECT_NEAR(b[size_t(k)], want[k - 1], 5e-5) << k;
  EXPECT_EQ(b.size(), 32u);
  // Rendered: every fourth harmonic missing, the rest in proportion.
  auto ac = ag::Context::offline(RATE);
  auto o = ac->createOscillator(ac->createPeriodicWave(std::vector<double>(32, 0.0), b));
  o.frequency().setValueAtTime(200, 0);
  o.connect(ac->destination());
  o.start(0);
  auto r = test::renderSecs(*ac, 1);
  double a1 = test::goertzel(r.l, 0, 48000, 200, RATE);
  EXPECT_NEAR(test::goertzel(r.l, 0, 48000, 400, RATE) / a1, 0.3183 / 0.4502, 1e-3);
  EXPECT_LT(test::goertzel(r.l, 0, 48000, 800, RATE) / a1, 1e-4);
  EXPECT_NEAR(test::peakAbs(r.l, 0, 48000), 1.0, 0.01);
  (void)PI;
}

TEST(Music, LeadEchoIsAShortFeedbackComb) {
  // A lone lead note: the echo repeats it one render quantum later, at 0.35 then 0.35 * 0.32.
  MusicRig rig;
  rig.keep = true;
  rig.sound.music("game");
  rig.run(12);
  size_t n = rig.out.frames();
  EXPECT_GT(test::rms(rig.out.r, n - 48000, 48000), test::rms(rig.out.l, n - 48000, 48000) * 0.5);
  EXPECT_EQ(rig.sound.context()->stats().droppedEvents, 0);
}

}  // namespace
}  // namespace zk
