// zenthrak-headless sheet: renders every artboard of the six animation files at a few moments into PNGs.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/canvas.h"
#include "game/capsules.h"
#include "main/headless_commands.h"
#include "render/actors.h"
#include "render/tokens.h"

using namespace zk;

namespace {

// Draws animation artboards into contact sheets, so that their states can be compared by eye.
// sheetCommand loads tokens and typefaces, then opens each animation file from the --from folder
// or, without one, from the assets, and hands it to sheet or chips. Both make a new actor per
// cell, step it to the wanted moment with run, draw it into one raster and save that as a PNG. The
// shot lists hold the scripts that bring an actor to its moment. Failures travel as exceptions up
// to sheetCommand, which counts them per animation file.
std::shared_ptr<const anim::File> openFile(const std::string& dir, const std::string& name) {
  if (dir.empty()) return anim::File::fromAsset("rive/" + name);
  std::ifstream in(dir + "/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + dir + "/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return anim::File::load(ss.str(), "rive/" + name);
}

// Advances in frame-sized steps, as the game does.
void run(RiveActor& a, double seconds) {
  // Rounded to whole steps of 1/60 s: 0.05 s gives 3 steps and 1.25 s gives 75. Zero seconds gives
  // no step at all, so the actor is drawn without ever having been advanced.
  int n = int(std::lround(seconds * 60));
  for (int i = 0; i < n; i++) a.advance(1.0 / 60);
}

// One cell of a sheet: its caption, and a script that both sets the actor's inputs and runs its
// time. The script has to do the advancing, as sheet draws straight after it.
struct Shot {
  std::string label;
  std::function<void(RiveActor&)> script;
};

// Resets the transform first, so x and y are raster pixels whatever was drawn before. The
// transform, font and fill stay set on the canvas afterwards.
void label(Canvas& c, const std::string& text, double x, double y) {
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.font = FU(13, 600);
  c.fillStyle = Color{0.8f, 0.85f, 0.9f, 1};
  c.textAlign = TextAlign::left;
  c.letterSpacing = 0;
  c.fillText(text, x, y);
}

// One PNG per artboard: a row of cells, each a fresh actor after its script.
void sheet(const std::string& out, const std::shared_ptr<const anim::File>& file, const std::string& board,
           const std::string& machine, const std::vector<Shot>& shots, double k, bool dark, int cols = 3) {
  // Made only to learn the artboard's size; it is never advanced or drawn.
  RiveActor probe(file, board, machine);
  // Rounded up so that the scaled artboard fits in its cell to the last partial pixel.
  int cw = int(std::ceil(probe.w * k)), ch = int(std::ceil(probe.h * k));
  // Division rounded up: 9 shots in 3 columns make 3 rows, and 4 shots in 2 columns make 2.
  int rows = int((shots.size() + size_t(cols) - 1) / size_t(cols));
  int pad = 10, head = 22;
  Raster img(cols * (cw + pad) + pad, rows * (ch + head + pad) + pad);
  Canvas& c = img.ctx();
  c.fillStyle = Color{0.05f, 0.05f, 0.08f, 1};
  c.fillRect(0, 0, img.width(), img.height());
  for (size_t i = 0; i < shots.size(); i++) {
    // Shot 4 with 3 columns lands in column 1, row 1, that is at x = 10 + (cw + 10) and y = 10 +
    // (ch + 32). The caption takes the top 22 pixels of the cell and the artboard starts below it.
    double x = pad + double(i % size_t(cols)) * (cw + pad), y = pad + double(i / size_t(cols)) * (ch + head + pad);
    label(c, board + " · " + shots[i].label, x, y + 15);
    c.setTransform(1, 0, 0, 1, 0, 0);
    c.fillStyle = dark ? Color{0.09f, 0.07f, 0.14f, 1} : Color{0.2f, 0.2f, 0.24f, 1};
    c.fillRect(x, y + head, cw, ch);
    // A new actor for each shot, so inputs and elapsed time from one cell cannot carry over into
    // the next.
    RiveActor a(file, board, machine);
    shots[i].script(a);
    // The clip keeps artwork that reaches past the artboard out of the neighbouring cells. It must
    // be undone by restore before the next round, or the next caption and background would be cut
    // to this cell.
    c.save();
    c.beginPath();
    c.rect(x, y + head, cw, ch);
    c.clip();
    a.draw(c, x, y + head, k);
    c.restore();
  }
  img.flush();
  std::string path = out + "/" + board + ".png";
  if (cairo_surface_write_to_png(img.surface(), path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(cairo_surface_status(img.surface())) + " / " + cairo_status_to_string(cairo_status(img.ctx().cairo())));
  std::printf("%s\n", path.c_str());
}

// Every capsule chip of one view, eight to a row, at two moments.
void chips(const std::string& out, const std::shared_ptr<const anim::File>& file, const char* prefix, double k) {
  // Rounded up to full rows of eight: 9 kinds would take 2 rows.
  const int n = int(std::size(KINDS)), rows = (n + 7) / 8;
  // The cell size is fixed at 80 by 40 units rather than measured from an artboard; at k = 2 it is
  // 160 by 80 pixels.
  int cw = int(80 * k), ch = int(40 * k), pad = 8;
  // Two blocks of rows, one per moment. Of the extra 40 pixels, 30 hold the caption above the grid
  // and 10 are left below it.
  Raster img(8 * (cw + pad) + pad, 2 * rows * (ch + pad) + pad + 40);
  Canvas& c = img.ctx();
  c.fillStyle = Color{0.05f, 0.05f, 0.08f, 1};
  c.fillRect(0, 0, img.width(), img.height());
  for (int t = 0; t < 2; t++) {
    for (int i = 0; i < n; i++) {
      RiveActor a(file, std::string(prefix) + KINDS[i].key, "CapSM");
      run(a, t ? 0.9 : 0.2);
      // The second moment's block starts right under the first. With 2 rows per block, chip 8 at t
      // = 1 goes to column 0, row 2 + 1 = 3.
      double x = pad + (i % 8) * (cw + pad), y = 30 + pad + (t * rows + i / 8) * (ch + pad);
      a.draw(c, x, y, k);
    }
  }
  label(c, std::string(prefix) + "* chips at 0.2 s (top) and 0.9 s (bottom)", 10, 20);
  img.flush();
  std::string path = out + "/" + prefix + "Chips.png";
  if (cairo_surface_write_to_png(img.surface(), path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(cairo_surface_status(img.surface())) + " / " + cairo_status_to_string(cairo_status(img.ctx().cairo())));
  std::printf("%s\n", path.c_str());
}

// Shots that only let time pass, labelled in milliseconds: 1.25 becomes "1250 ms". Each script
// copies t, because it runs after the loop variable is gone.
std::vector<Shot> loopShots(std::initializer_list<double> times) {
  std::vector<Shot> s;
  for (double t : times) s.push_back({std::to_string(int(std::lround(t * 1000))) + " ms", [t](RiveActor& a) { run(a, t); }});
  return s;
}

// Inputs are set before time runs, so the run shows the actor's response to them. The hit shot
// first runs 0.2 s, then fires and runs 3 more steps to catch the reaction early. Serves both the
// Paddle and the PaddleHUD artboards.
std::vector<Shot> paddleShots() {
  return {
      {"size 20", [](RiveActor& a) { run(a, 0.5); }},
      {"size 4", [](RiveActor& a) { a.num("size", 4), run(a, 0.5); }},
      {"size 50", [](RiveActor& a) { a.num("size", 50), run(a, 0.5); }},
      {"hit +50 ms", [](RiveActor& a) { run(a, 0.2), a.fire("hit"), run(a, 0.05); }},
      {"laser on", [](RiveActor& a) { a.boolean("laser", true), run(a, 0.5); }},
      {"magnet on", [](RiveActor& a) { a.boolean("magnet", true), run(a, 0.8); }},
      {"magnet up 150 ms", [](RiveActor& a) { a.boolean("magnet", true), run(a, 0.15); }},
      {"size 50, laser, magnet", [](RiveActor& a) {
         a.num("size", 50), a.boolean("laser", true), a.boolean("magnet", true), run(a, 1.0);
       }},
      {"size 100", [](RiveActor& a) { a.num("size", 100), run(a, 0.5); }},
  };
}

std::vector<Shot> bannerShots() {
  // Returns a script holding its own copy of t, since enter's parameter no longer exists when the
  // script is called. The texts are set before the trigger fires.
  auto enter = [](double t) {
    return [t](RiveActor& a) { a.text("headline", "ROUND 3"), a.text("sub", "SECTOR NEBULA · 12,345"), a.fire("enter"), run(a, t); };
  };
  return {
      {"enter 100 ms", enter(0.1)},
      {"enter 250 ms", enter(0.25)},
      {"enter held", enter(1.5)},
      {"exit 150 ms", [](RiveActor& a) { a.fire("enter"), run(a, 1), a.fire("exit"), run(a, 0.15); }},
      {"flash 1.2 s", [](RiveActor& a) { a.text("headline", "GAME OVER"), a.text("sub", "FINAL 48,210"), a.fire("flash"), run(a, 1.2); }},
      {"hidden", [](RiveActor& a) { run(a, 0.5); }},
  };
}

// No inputs here: each shot plays from the start for its whole time, so the last one takes 264
// steps.
std::vector<Shot> titleShots() {
  return {{"intro 150 ms", [](RiveActor& a) { run(a, 0.15); }}, {"intro 500 ms", [](RiveActor& a) { run(a, 0.5); }},
          {"intro 1 s", [](RiveActor& a) { run(a, 1.0); }},     {"idle 2.1 s", [](RiveActor& a) { run(a, 2.1); }},
          {"idle 3 s", [](RiveActor& a) { run(a, 3.0); }},      {"idle 4.4 s", [](RiveActor& a) { run(a, 4.4); }}};
}

}  // namespace

static int sheetCommand(const headless::Args& a) {
                      std::string out, from;
                      for (size_t i = 0; i + 1 < a.size(); i += 2) {
                        if (a[i] == "--out") out = a[i + 1];
                        else if (a[i] == "--from") from = a[i + 1];
                        else throw std::runtime_error("unknown option " + a[i]);
                      }
                      if (out.empty()) throw std::runtime_error("need --out DIR");
                      std::string err;
                      // Must come before the first sheet, because captions are drawn with a font.
                      if (!loadTokens(err) || !loadTypefaces(err)) throw std::runtime_error(err);
                      // Creates missing parent folders too, and an existing folder is no error.
                      std::filesystem::create_directories(out);
                      int failed = 0;
                      // Each file on its own: one broken file still leaves the others' sheets.
                      auto with = [&](const char* name, auto&& draw) {
                        // The catch covers opening and drawing alike. If one artboard of a file
                        // fails, the later ones of that file are skipped, but PNGs already written
                        // stay.
                        try {
                          draw(openFile(from, name));
                        } catch (const std::exception& e) {
                          std::fprintf(stderr, "%s\n", e.what());
                          failed++;
                        }
                      };
                      with("paddle.riv", [&](auto f) { sheet(out, f, "Paddle", "PaddleSM", paddleShots(), 1.5, true); });
                      with("banner.riv", [&](auto f) { sheet(out, f, "Banner", "BannerSM", bannerShots(), 0.5, false); });
                      with("capsules.riv", [&](auto f) { chips(out, f, "Cap", 2); });
                      with("title.riv", [&](auto f) { sheet(out, f, "Title", "TitleSM", titleShots(), 0.5, true); });
                      with("backdrop.riv", [&](auto f) {
                        sheet(out, f, "Backdrop", "BackdropSM", loopShots({0, 1.25, 2.5, 3.75}), 0.5, true, 2);
                      });
                      // The artboard name or chip prefix becomes the PNG's name, so these must
                      // differ from the names used above or they would overwrite those sheets.
                      with("hud.riv", [&](auto f) {
                        sheet(out, f, "PaddleHUD", "PaddleSM", paddleShots(), 1.5, true);
                        sheet(out, f, "BannerHUD", "BannerSM", bannerShots(), 0.5, false);
                        chips(out, f, "Hud", 2);
                        sheet(out, f, "TitleHUD", "TitleSM", titleShots(), 0.5, true);
                        sheet(out, f, "OrbitBack", "OrbitSM", loopShots({0, 6}), 0.5, true, 2);
                        sheet(out, f, "OrbitFront", "OrbitSM", loopShots({0.5, 1.6, 3, 4.5, 7, 10}), 0.5, true);
                      });
                      return failed ? 1 : 0;
}

ZK_HEADLESS_COMMAND(sheet, "sheet --out DIR [--from DIR]   render every artboard at a few moments as PNGs",
                    sheetCommand);
