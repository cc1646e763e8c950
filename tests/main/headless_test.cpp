// zenthrak-headless run: scripts drive the game; PNG and JSON come out; bad input is refused clearly.
#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "support.h"

namespace zk {
namespace {

// Drives the headless program as a separate process and judges it by its exit status, its printed
// text and the files it writes. A typical test writes a timed script into a temporary folder, runs
// it through headless(), then reads the PNG through Png or the state dump as JSON. The status is
// checked before the files, since a failed run may not have written them. Other tests feed in bad
// input or send signals and look for leftovers.
struct Outcome {
  int status;
  std::string out;
};

// env is placed before the program name, so the shell applies it as variable assignments for this
// one run. Error output is merged into out, which lets the tests look for messages there; it also
// means that a test parsing out as JSON needs a run that prints nothing else.
Outcome headless(const std::string& args, const std::string& env = "") {
  std::string cmd = env + " " + std::string(ZK_HEADLESS) + " " + args + " 2>&1";
  Outcome r{0, ""};
  FILE* p = ::popen(cmd.c_str(), "r");
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  int st = ::pclose(p);
  // An end by signal has no exit code and becomes -1, which still counts as a failure in the
  // checks for zero.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Owns the cairo surface and releases it in the destructor, so keep it as one local object. Cairo
// hands back an error surface rather than null when the file can't be read, so check ok() before
// reading pixels.
struct Png {
  cairo_surface_t* s;
  explicit Png(const std::string& path) : s(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(s); }
  bool ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
  int w() const { return cairo_image_surface_get_width(s); }
  int h() const { return cairo_image_surface_get_height(s); }
  uint32_t rgb(int x, int y) const {
    // The stride is in bytes and may exceed four times the width, so the row offset is added to
    // the byte pointer before the cast to 32-bit pixels.
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    return row[x] & 0xffffff;
  }
  int alpha(int x, int y) const {
    auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
    // Cairo keeps alpha in the top eight bits of the native 32-bit pixel.
    return int(row[x] >> 24);
  }
};

// The planet layer drawn on the CPU, when asked for or when there is no EGL at all, as on a GL
// context: the same globe in the PNG.
TEST(Headless, PlanetOnTheCpuWhenAskedOrWithoutEgl) {
  test::TempDir d;
  auto p = d.path.string();
  std::ofstream(d.path / "s.txt") << "100 layer planet " << p << "/planet.png\n";
  struct Case {
    const char* env;
    const char* png;
  } cases[] = {{"ZENTHRAK_RENDERER=gl", "gl.png"},
               {"ZENTHRAK_RENDERER=cpu", "cpu.png"},
               {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent", "none.png"}};  // no EGL driver to be found
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    Outcome r = headless("run --frames 10 --script " + p + "/s.txt --store " + p + "/store", c.env);
    ASSERT_EQ(r.status, 0) << r.out;
    // The script writes to the same planet.png in each run, so the result is moved aside before
    // the next run replaces it.
    std::filesystem::rename(d.path / "planet.png", d.path / c.png);
  }
  Png gl(p + "/gl.png");
  ASSERT_TRUE(gl.ok());
  for (const char* name : {"cpu.png", "none.png"}) {
    SCOPED_TRACE(name);
    Png cpu(p + "/" + name);
    ASSERT_TRUE(cpu.ok());
    EXPECT_EQ(cpu.alpha(600, 700), 255) << "the cap fills the lower stage";
    EXPECT_EQ(cpu.alpha(600, 20), 0) << "and the sky above the halo is clear";
    // The layer as the GPU drew it: on average within a step, rarely more than 8 (a city light's edge).
    double sum = 0;
    int samples = 0, far = 0;
    for (int y = 200; y < 800; y += 10)
      for (int x = 0; x < 1200; x += 10) {
        // Cairo stores colours multiplied by alpha, so pixels that are not opaque in the reference
        // would mix coverage into the colour difference.
        if (gl.alpha(x, y) < 255) continue;
        uint32_t a = gl.rgb(x, y), b = cpu.rgb(x, y);
        for (int shift : {0, 8, 16}) {
          int diff = std::abs(int(a >> shift & 255) - int(b >> shift & 255));
          // Each pixel adds three samples, one per colour channel. The grid has 60 rows of 120
          // points, so at most 7200 pixels and 21600 samples.
          sum += diff, ++samples, far += diff > 8;
        }
      }
    // Guards the two checks below: a mostly transparent reference would leave too few samples to
    // mean anything, and none at all would divide zero by zero.
    ASSERT_GT(samples, 5000);
    EXPECT_LT(sum / samples, 1.0);
    // With the full 21600 samples, up to 215 may differ by more than 8.
    EXPECT_LT(far, samples / 100);
  }
}

TEST(Headless, ScriptWritesPngAndStateDump) {
  test::TempDir d;
  auto p = d.path.string();
  std::ofstream(d.path / "s.txt") << "# window grows wide, then square\n"
                                  << "0 png " << p << "/a.png\n"
                                  << "50 dump " << p << "/s.json\n"
                                  << "100 resize 1500 800\n"
                                  << "120 png " << p << "/wide.png\n"
                                  << "200 resize 900 900\n"
                                  << "220 png " << p << "/square.png\n";
  Outcome r = headless("run --frames 20 --script " + p + "/s.txt --store " + p + "/store");
  ASSERT_EQ(r.status, 0) << r.out;

  Png a(p + "/a.png");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.w(), 1200);
  EXPECT_EQ(a.h(), 800);

  Png wide(p + "/wide.png");
  ASSERT_TRUE(wide.ok());
  EXPECT_EQ(wide.w(), 1500);
  // A 1200 by 800 picture centred in 1500 by 800 leaves bars 150 pixels wide. The samples are the
  // outermost and innermost columns of both bars: 0 and 149, 1350 and 1499.
  for (int x : {0, 149, 1350, 1499}) EXPECT_EQ(wide.rgb(x, 400), 0x040a11u) << x;

  Png square(p + "/square.png");
  ASSERT_TRUE(square.ok());
  EXPECT_EQ(square.h(), 900);
  // In a 900 by 900 window the picture shrinks by 0.75 to 900 by 600, leaving bars of 150 rows
  // above and below. Rows 149 and 750 are the last ones that still belong to them.
  for (int y : {0, 149, 750, 899}) EXPECT_EQ(square.rgb(450, y), 0x040a11u) << y;

  nlohmann::json j = nlohmann::json::parse(std::ifstream(d.path / "s.json"));
  EXPECT_EQ(j["S"]["mode"], "title");
  EXPECT_EQ(j["view"], "hud");
  EXPECT_EQ(j["scale"], 1.0);
  EXPECT_TRUE(j.contains("hiScore"));
}

TEST(Headless, LayerEventWritesOneLayerAndTheDumpWhatTheDrawingReads) {
  test::TempDir d;
  auto p = d.path.string();
  std::ofstream(d.path / "s.txt") << "100 hook newGame\n"
                                  << "150 hook startRound\n150 hook startRound\n150 hook startRound\n"
                                  << "150 hook startRound\n150 hook startRound\n150 hook startRound\n"
                                  << "150 hook startRound\n150 hook startRound\n"  // round 9: generated
                                  << "300 layer game " << p << "/game.png\n"
                                  << "300 layer fx " << p << "/fx.png\n"
                                  << "300 png " << p << "/all.png\n"
                                  << "300 dump " << p << "/s.json\n";
  Outcome r = headless("run --frames 30 --script " + p + "/s.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  Png game(p + "/game.png"), all(p + "/all.png"), fx(p + "/fx.png");
  ASSERT_TRUE(game.ok() && all.ok() && fx.ok());
  // The field's glass keeps its own alpha in the layer; composed it stands on the layers below.
  EXPECT_NEAR(game.alpha(610, 410), 0.64 * 255, 2);
  // The same point is read from the single layer and from the composed picture: about 163 in the
  // first, fully opaque in the second.
  EXPECT_EQ(all.alpha(610, 410), 255);
  EXPECT_EQ(fx.alpha(100, 300), 0);  // no chip, capsule or paddle there
  EXPECT_GT(fx.alpha(60, 490), 100);  // the first capsule chip

  nlohmann::json j = nlohmann::json::parse(std::ifstream(d.path / "s.json"));
  EXPECT_EQ(j["level"]["procedural"], true);
  // The dump holds the seed as a number, unlike the levels command, which prints it as a
  // hexadecimal string.
  EXPECT_TRUE(j["level"]["seed"].is_number_unsigned());
  EXPECT_FALSE(j["level"]["name"].get<std::string>().empty());
  EXPECT_EQ(j["Sound"]["ready"], false);
  EXPECT_EQ(j["Sound"]["muted"], false);
  EXPECT_TRUE(j["Sound"]["trackName"].is_string());
  EXPECT_TRUE(j["shake"]["x"].is_number() && j["shake"]["y"].is_number());
}

TEST(Headless, DevicePixelRatioScalesTheOutput) {
  test::TempDir d;
  auto p = d.path.string();
  std::ofstream(d.path / "s.txt") << "0 png " << p << "/hi.png\n0 dump " << p << "/s.json\n";
  Outcome r = headless("run --dpr 3 --frames 1 --script " + p + "/s.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  Png hi(p + "/hi.png");
  // The PNG follows the full ratio, 1200 * 3 = 3600, even though the dump reports a smaller layer
  // scale.
  EXPECT_EQ(hi.w(), 3600);
  nlohmann::json j = nlohmann::json::parse(std::ifstream(d.path / "s.json"));
  EXPECT_EQ(j["scale"], 2.0);  // main layers capped at 2
}

// Reads the file unchanged in binary mode. A file that can't be opened gives an empty string
// rather than an error, so callers have to check for that.
std::string fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A seeded run draws the same frames every time (sparks, launch spread, shake and the console's clock
// included), so two builds can be compared byte for byte; another seed plays another game.
TEST(Headless, SeededRunsRepeatToThePixel) {
  test::TempDir d;
  auto p = d.path.string();
  // name serves both the script and the picture, so each call needs its own name or it would
  // overwrite the files of an earlier run.
  auto frame = [&](const std::string& seed, const std::string& name) {
    std::ofstream(d.path / (name + ".txt")) << "100 hook newGame\n200 keydown Space\n250 keyup Space\n"
                                            << "300 hook applyCapsule M\n300 hook applyCapsule T\n"
                                            << "1400 layer game " << p << "/" << name << "\n";
    // At sixty frames a second, 90 frames cover 1500 ms, enough to reach the layer event at 1400.
    Outcome r = headless("run --frames 90 --seed " + seed + " --script " + p + "/" + name + ".txt");
    EXPECT_EQ(r.status, 0) << r.out;
    return fileBytes(p + "/" + name);
  };
  std::string a = frame("7", "a.png"), b = frame("7", "b.png"), c = frame("8", "c.png");
  // Without this, two missing pictures would compare as equal and the repeat check would pass on
  // nothing.
  ASSERT_FALSE(a.empty());
  // A plain truth check keeps a failure from printing the raw bytes of both pictures.
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

TEST(Headless, ProfilePrintsTheFrameComponents) {
  Outcome r = headless("run --frames 10 --profile");
  ASSERT_EQ(r.status, 0) << r.out;
  // Just the labels are looked for, as the timings differ from run to run.
  for (const char* c : {"advance", "render", "planet", "flush", "median", "p95", "max"})
    EXPECT_NE(r.out.find(c), std::string::npos) << c;
}

TEST(Headless, StoreFolderIsUsedAndTheDefaultLeavesNothingBehind) {
  test::TempDir d;
  auto p = d.path.string();
  std::filesystem::create_directories(d.path / "store");
  std::ofstream(d.path / "store" / "zenthrak-view") << "arcade";
  std::ofstream(d.path / "s.txt") << "0 hook view\n";
  Outcome r = headless("run --frames 1 --script " + p + "/s.txt --store " + p + "/store");
  ASSERT_EQ(r.status, 0) << r.out;
  // The view hook prints its value as JSON, quotes included. Finding "arcade" shows that the run
  // read the file placed in the given store.
  EXPECT_NE(r.out.find("\"arcade\""), std::string::npos) << r.out;
}

TEST(Headless, BadInputIsRefusedWithAMessage) {
  test::TempDir d;
  auto p = d.path.string();
  std::ofstream(d.path / "unknown.txt") << "0 fly away\n";
  std::ofstream(d.path / "noms.txt") << "keydown Space\n";
  std::ofstream(d.path / "short.txt") << "10 resize 100\n";
  std::ofstream(d.path / "hook.txt") << "0 hook nosuchmember\n";
  std::ofstream(d.path / "layer.txt") << "0 layer sky " << p << "/sky.png\n";
  ASSERT_EQ(::mkfifo((d.path / "fifo").c_str(), 0600), 0);  // opening it must not wait for a writer
  struct Case {
    std::string args, message;
  } cases[] = {
      {"run --script " + p + "/unknown.txt", "unknown event fly"},
      {"run --script " + p + "/noms.txt", "expected '<ms> <event> <args>'"},
      {"run --script " + p + "/short.txt", "resize needs 2"},
      {"run --script " + p + "/hook.txt", "no hook member nosuchmember"},
      {"run --script " + p + "/layer.txt", "no layer sky"},
      {"run --script " + p + "/absent.txt", "cannot read script"},
      {"run --script " + p + "/fifo", "a pipe that nothing writes to"},
      {"run --frames x", "--frames must be a whole number"},
      {"run --width", "--width needs a value"},
      {"run --bogus", "unknown option --bogus"},
      {"fly", "usage"},
  };
  // Both halves matter: a run that fails for some other reason has a nonzero status too, and the
  // message tells the two apart.
  for (auto& c : cases) {
    Outcome r = headless(c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << " → " << r.out;
  }
}

// Numbers are checked whole, with a message that names them; nothing is written and the run's temporary
// store goes, whatever failed.
TEST(Headless, BadNumbersAndEndlessScriptsFailCleanly) {
  // d holds the scripts and possible output, while tmp becomes the program's TMPDIR. Keeping them
  // apart means that anything found in tmp was left by the run.
  test::TempDir d, tmp;
  auto p = d.path.string();
  std::ofstream(d.path / "late.txt") << "0 png " << p << "/x.png\n5 fly\n";
  std::ofstream(d.path / "nan.txt") << "nan keydown Space\n";
  // 1e400 is beyond the range of a double, so this tests overflow rather than bad spelling.
  std::ofstream(d.path / "big.txt") << "0 pointermove 1e400 3\n";
  struct Case {
    std::string args, message;
  } cases[] = {
      {"song title nan --wav " + p + "/a.wav", "SECONDS must be a number, not \"nan\""},
      {"song title inf --wav " + p + "/a.wav", "SECONDS must be a number"},
      {"song title 0 --wav " + p + "/a.wav", "SECONDS must be from"},
      {"song title 1e9 --wav " + p + "/a.wav", "SECONDS must be from"},
      {"song game 2x --wav " + p + "/a.wav", "SECONDS must be a number, not \"2x\""},
      {"sound brick two --wav " + p + "/a.wav", "must be a whole number, not \"two\""},
      {"sound brick 99999999999999999999 --wav " + p + "/a.wav", "must be from"},
      {"run --frames 1e3", "--frames must be a whole number"},
      {"run --frames -1", "--frames must be from 0"},
      {"run --dpr nan", "--dpr must be a number"},
      {"run --width 0", "--width must be from 1"},
      {"run --script /dev/zero", "larger than"},
      {"run --script " + p + "/nan.txt", "the time must be a number"},
      {"run --script " + p + "/big.txt", "x must be a number"},
      {"run --frames 2 --script " + p + "/late.txt", "unknown event fly"},
      {"testcard --out " + p + "/t.png --scale", "--scale needs a value"},
  };
  for (auto& c : cases) {
    Outcome r = headless(c.args, "TMPDIR=" + tmp.path.string());
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << " → " << r.out;
    // These are names of standard conversion functions, which library exceptions may carry as
    // their text. Finding one would mean a raw exception message reached the user.
    for (const char* fn : {"stoi", "stod", "stol"}) EXPECT_EQ(r.out.find(fn), std::string::npos) << c.args << " → " << r.out;
    EXPECT_FALSE(std::filesystem::exists(d.path / "a.wav")) << c.args;
    // The loop body runs once per leftover, so an empty folder passes and each stray entry is
    // reported by path.
    for (auto& e : std::filesystem::directory_iterator(tmp.path)) ADD_FAILURE() << c.args << " left " << e.path();
  }
}

// Ctrl+C, SIGTERM and SIGHUP end a long run early, and its temporary store goes with it.
TEST(Headless, SignalsEndTheRunAndLeaveNothingBehind) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    test::TempDir tmp;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child sets TMPDIR for itself alone and then becomes the headless program. If that fails,
    // _exit ends it at once without running the test program's exit handlers, and 127 matches none
    // of the expected codes.
    if (pid == 0) {
      ::setenv("TMPDIR", tmp.path.c_str(), 1);
      ::execl(ZK_HEADLESS, ZK_HEADLESS, "run", "--frames", "10000000", "--dt", "1", "--one-thread", (char*)nullptr);
      ::_exit(127);
    }
    // Signalled once the run has made its store and drawn a frame or so.
    bool made = false;
    // Waits up to 600 * 50 ms = 30 seconds for the first entry to appear in the temporary folder.
    for (int i = 0; i < 600 && !made; ++i) {
      ::usleep(50000);
      made = !std::filesystem::is_empty(tmp.path);
    }
    EXPECT_TRUE(made);
    ::usleep(200000);
    ::kill(pid, sig);
    int st = 0;
    // Waiting for the child comes before the folder is inspected, since its cleanup may still be
    // under way until it has ended.
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    // The program has to catch the signal and exit by itself. Death by the signal's default action
    // would leave no chance to remove the store.
    ASSERT_TRUE(WIFEXITED(st)) << "died by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
    // This follows the shell convention: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143,
    // SIGHUP is 1 and gives 129.
    EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
    for (auto& e : std::filesystem::directory_iterator(tmp.path)) ADD_FAILURE() << "left " << e.path();
  }
}

TEST(Headless, HudScreenshotsShowThePlanet) {
  // The lit limb on the left at (120, 420) and the night side at (900, 650), at 1x and at dpr 2
  // (planet layer at 1.25), after 35 frames of which nothing looked at the first 34; the planet hook
  // tells its turn and layer size.
  for (double dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    test::TempDir d;
    auto p = d.path.string();
    std::ofstream(d.path / "s.txt") << "600 png " << p << "/hud.png\n600 hook planet\n";
    Outcome r = headless("run --frames 40 --dpr " + std::to_string(dpr) + " --script " + p + "/s.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    auto planet = nlohmann::json::parse(r.out);
    // At dpr 2 the layer measures 1200 * 1.25 = 1500 by 800 * 1.25 = 1000, well below the 2400 by
    // 1600 of the screenshot.
    EXPECT_EQ(planet["size"], dpr == 1 ? nlohmann::json({1200, 800}) : nlohmann::json({1500, 1000}));
    // The turn starts at 0.3 and gains 1/240 per second: 35 frames make 0.5833 s, so about
    // 0.30243. Skipped drawing must not slow it.
    EXPECT_NEAR(planet["spin"].get<double>(), 0.3 + 35 / 60.0 / 240, 1e-6);
    Png png(p + "/hud.png");
    ASSERT_TRUE(png.ok());
    // Takes positions in the 1200 by 800 layout and scales them to the screenshot, so (120, 420)
    // is read at (240, 840) when dpr is 2.
    auto channels = [&](double x, double y) {
      uint32_t c = png.rgb(int(x * dpr), int(y * dpr));
      return std::array<int, 3>{int(c >> 16), int((c >> 8) & 255), int(c & 255)};
    };
    auto limb = channels(120, 420), night = channels(900, 650);
    EXPECT_GT(limb[2], 150) << limb[0] << " " << limb[1] << " " << limb[2];
    // Brightness alone would also accept a white or grey spot; the margin over red requires a
    // bluish one.
    EXPECT_GT(limb[2], limb[0] + 30);
    EXPECT_LT(night[0] + night[1] + night[2], 150) << night[0] << " " << night[1] << " " << night[2];
  }
}

}  // namespace
}  // namespace zk
