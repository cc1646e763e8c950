// The game's actors on the six shipped animation files: names, machine timings, paddle widths.
#include "render/actors.h"

#include <gtest/gtest.h>

#include "alloc_count.h"

#include <cmath>
#include <map>
#include <cstdlib>
#include <cstring>
#include <new>

#include "canvas/probe.h"
#include "game/capsules.h"
#include "game/geometry.h"
#include "render/tokens.h"

using namespace zk;

namespace {

// Tokens, typefaces and animation files are loaded once for the whole suite and shared through a
// static pointer. The tests build their own actors from them, so machine state from one test does
// not carry into the next.
struct ActorsTest : ::testing::Test {
  static void SetUpTestSuite() {
    std::string err;
    // A failed ASSERT returns from this function at once, so files stays null; deleting a null
    // pointer at teardown does nothing.
    ASSERT_TRUE(loadTokens(err)) << err;
    ASSERT_TRUE(loadTypefaces(err)) << err;
    files = new AnimFiles(loadAnimFiles());
  }
  static void TearDownTestSuite() { delete files, files = nullptr; }
  static AnimFiles* files;

  // Advances one actor alone by n separate steps of 10 ms unless dt says otherwise. The timing
  // tests count these steps, so 250 of them stand for 2.5 s. The other half of a pair does not
  // move.
  static void steps(RiveActor& a, int n, double dt = 0.01) {
    for (int i = 0; i < n; i++) a.advance(dt);
  }
  // Reads the current state of one machine layer. Without a name, or with a name that no layer
  // has, l stays 0 and the first layer is read.
  static const std::string& state(const RiveActor& a, const char* layer = nullptr) {
    const anim::StateMachine& sm = a.machine();
    int l = 0;
    if (layer)
      for (int i = 0; i < sm.layerCount(); i++)
        if (sm.layerName(i) == layer) l = i;
    return sm.stateName(l);
  }
};
AnimFiles* ActorsTest::files = nullptr;

}  // namespace

TEST_F(ActorsTest, EveryActorOfTheGameCanBeMade) {
  Actors actors(*files);
  EXPECT_EQ(actors.backdrop.w, 1200);
  EXPECT_EQ(actors.backdrop.h, 800);
  EXPECT_EQ(actors.paddleActor.pair.arcade->w, 320);
  EXPECT_EQ(actors.paddleActor.pair.hud->h, 96);
  for (auto& p : actors.legend) {
    EXPECT_EQ(p.arcade->w, 80);
    EXPECT_EQ(p.hud->h, 40);
  }
  for (bool hud : {false, true}) EXPECT_EQ(actors.newTitle(hud)->w, 1200);
  // The paddle machine's inputs, in order.
  const anim::StateMachine& sm = actors.paddleActor.pair.hud->machine();
  const char* names[] = {"size", "hit", "laser", "magnet", "gentle"};
  // An ASSERT, because the loop below indexes the inputs by position and must not run with a
  // different count.
  ASSERT_EQ(sm.inputCount(), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(sm.inputName(i), names[i]);
  // The size input already holds 20 before anything sets it.
  EXPECT_EQ(sm.number(0), 20);
}

TEST_F(ActorsTest, FlashBannerHidesItselfAfterTwoAndAHalfSeconds) {
  Actors actors(*files);
  actors.showBanner("ROUND 2", "SECTOR", "flash");
  // The two views are separate actors with separate machines, so each is stepped and checked on
  // its own.
  for (auto* b : {actors.banner.pair.arcade.get(), actors.banner.pair.hud.get()}) {
    // This step takes the machine into "flash", and the test counts from there: after 249 more
    // steps (2.49 s) it still shows, and the 250th (2.50 s) hides it.
    steps(*b, 1);
    EXPECT_EQ(state(*b), "flash");
    steps(*b, 249);
    EXPECT_EQ(state(*b), "flash");
    steps(*b, 1);
    EXPECT_EQ(state(*b), "hidden");
  }
}

TEST_F(ActorsTest, EnterHoldsUntilExitWhichHidesAfter340ms) {
  Actors actors(*files);
  actors.showBanner("GET READY", "ROUND 1", "enter");
  actors.banner.advance(0.01);
  // Ten seconds for each half: "enter" has no timeout and waits for the exit trigger.
  steps(*actors.banner.pair.arcade, 1000);
  steps(*actors.banner.pair.hud, 1000);
  EXPECT_EQ(state(*actors.banner.pair.arcade), "enter");
  actors.banner.fire("exit");
  actors.banner.advance(0.01);
  EXPECT_EQ(state(*actors.banner.pair.hud), "exit");
  // The step above entered "exit". These 33 steps make 0.33 s, still short of the end; the next
  // one reaches 0.34 s and hides both views.
  for (int i = 0; i < 33; i++) actors.banner.advance(0.01);
  EXPECT_EQ(state(*actors.banner.pair.hud), "exit");
  actors.banner.advance(0.01);
  EXPECT_EQ(state(*actors.banner.pair.arcade), "hidden");
  EXPECT_EQ(state(*actors.banner.pair.hud), "hidden");
}

TEST_F(ActorsTest, ExitOnAHiddenBannerShowsNothing) {
  Actors actors(*files);
  actors.showBanner("GAME OVER", "FINAL SCORE 1,200", "enter");
  actors.banner.advance(1.0);
  actors.banner.fire("exit");
  for (int i = 0; i < 50; i++) actors.banner.advance(0.01);
  ASSERT_EQ(state(*actors.banner.pair.arcade), "hidden");
  actors.banner.fire("exit");  // a second exit, as the title screen sends when the board closes
  // State and pixels are checked after every step, since a pose that flickered up for a single
  // frame would be missed by one check at the end.
  for (int i = 0; i < 10; i++) {
    actors.banner.advance(0.01);
    for (bool hud : {false, true}) {
      // A new raster for each draw, so any alpha found comes from this draw and not from an
      // earlier one.
      Raster img(1200, 800);
      actors.banner.draw(img.ctx(), hud, 0, 0);
      EXPECT_EQ(state(hud ? *actors.banner.pair.hud : *actors.banner.pair.arcade), "hidden");
      EXPECT_EQ(test::px(img, 600, 400).a, 0) << (hud ? "hud" : "arcade") << " at " << i;
      EXPECT_EQ(test::px(img, 600, 340).a, 0) << (hud ? "hud" : "arcade") << " at " << i;
    }
  }
  // A message that shows still leaves on "exit", also a flash.
  actors.showBanner("ROUND 2", "SECTOR", "flash");
  actors.banner.advance(0.5);
  actors.banner.fire("exit");
  actors.banner.advance(0.01);
  EXPECT_EQ(state(*actors.banner.pair.hud), "exit");
}

TEST_F(ActorsTest, TitleBallSquashesEveryLetterItLandsOn) {
  Actors actors(*files);
  auto t = actors.newTitle(false);
  anim::Artboard& ab = t->artboard();
  // The ball lands at y = 209. Letter centres are 104 apart and symmetric about x = 600, so the
  // first is at 600 - 364 = 236 and the eighth at 964.
  const double land = 222 - 13, firstX = 600 - 3.5 * 104;
  // Far above the landing height, so a ball that is already down in the first frame still counts
  // as a landing.
  double prevY = -1000;
  int landings = 0, onZ = 0;
  // The intro's drop and two idle loops, at 60 frames per second.
  for (int f = 0; f < 110 + 2 * 336; f++) {
    t->advance(1.0 / 60);
    const double x = ab.value("ballG", "x"), y = ab.value("ballG", "y");
    // y grows downward, so this is true only in the frame where the ball crosses 208.5 from above.
    // Frames in which it stays down are not counted again.
    const bool landed = y >= land - 0.5 && prevY < land - 0.5;
    prevY = y;
    if (!landed) continue;
    // Rounds to the nearest letter: x = 340 gives (340 - 236) / 104 = 1. The range is asserted
    // before the index becomes a node name.
    const int letter = int(std::lround((x - firstX) / 104));
    ASSERT_GE(letter, 0);
    ASSERT_LT(letter, 8);
    const std::string node = "L" + std::to_string(letter);
    double least = ab.value(node, "scaleY");
    auto probe = actors.newTitle(false);  // the same run again, looked at over the next frames
    // After step k = f the probe has made f + 1 advances, the same as t, and stands at the
    // landing. The 12 steps after it, 0.2 s, look for the deepest squash while t itself keeps its
    // place in the outer loop.
    for (int k = 0; k <= f + 12; k++) {
      probe->advance(1.0 / 60);
      if (k > f) least = std::min(least, probe->artboard().value(node, "scaleY"));
    }
    EXPECT_LT(least, 0.9) << "landing on letter " << letter << " at frame " << f;
    ++landings;
    // The comparison adds 1 for a landing on the first letter and 0 for any other.
    onZ += letter == 0;
  }
  EXPECT_GE(landings, 28);
  EXPECT_GE(onZ, 3);  // the intro's drop, its last bounce, and the end of the first loop
}

// The sun's glow swells and fades behind the mountains: the sky round the sun changes with the pulse,
// the ridges in front of the glow never do.
TEST_F(ActorsTest, SunGlowPulsesBehindTheMountains) {
  Actors actors(*files);
  RiveActor& b = actors.backdrop;
  // The loop's brightest and dimmest moments of the pulse, found by drawing it.
  auto sky = [](const Raster& img) {
    // Red, green and blue summed over four points round the sun, so a single number ranks the
    // frames by brightness.
    long sum = 0;
    for (auto [x, y] : {std::pair{600, 232}, {470, 300}, {730, 300}, {520, 246}}) {
      const test::Px p = test::px(img, x, y);
      sum += p.r + p.g + p.b;
    }
    return sum;
  };
  // Shared pointers let the best frames so far outlive the loop's img. The same frame can be held
  // by both, as the first one is.
  std::shared_ptr<Raster> bright, dim;
  // Both start outside the possible sums, 0 to 4 * 3 * 255 = 3060, so the first frame sets both.
  long most = -1, least = 1L << 40;
  // 60 samples, 5 frames apart, cover 300 frames or 5 s. Drawing comes before advancing, so the
  // starting pose is sampled too.
  for (int f = 0; f < 300; f += 5) {
    auto img = std::make_shared<Raster>(1200, 800);
    b.draw(img->ctx(), 0, 0);
    const long v = sky(*img);
    if (v > most) most = v, bright = img;
    if (v < least) least = v, dim = img;
    for (int k = 0; k < 5; k++) b.advance(1.0 / 60);
  }
  ASSERT_TRUE(bright && dim);
  // 120 over the four points, so on average each must change by more than 30 in its channel sum.
  EXPECT_GT(most - least, 4 * 30) << "the glow round the sun pulses";
  // Just above the horizon every ridge stands in front of the glow (the near ridge reaches down to 492).
  int changed = 0;
  for (int y : {494, 496}) {
    for (int x = 276; x < 924; x++) {
      const test::Px p = test::px(*bright, x, y), q = test::px(*dim, x, y);
      // The additions bind before the comparison, so this adds 1 for a pixel whose three
      // differences sum to more than 3. Differences of 1, 1 and 1 still pass as rounding.
      changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 3;
    }
  }
  EXPECT_EQ(changed, 0);
}

TEST_F(ActorsTest, TitleIntroGivesWayToIdleAfter1830ms) {
  Actors actors(*files);
  for (bool hud : {false, true}) {
    auto t = actors.newTitle(hud);
    // The title is in "intro" before any advance, so no step is spent on entering: 182 steps are
    // 1.82 s and the 183rd reaches 1.83 s.
    EXPECT_EQ(state(*t), "intro");
    steps(*t, 182);
    EXPECT_EQ(state(*t), "intro");
    steps(*t, 1);
    EXPECT_EQ(state(*t), "idle");
  }
}

TEST_F(ActorsTest, ShortMagnetGoesFromFieldUpStraightToFieldDown) {
  Actors actors(*files);
  RiveActor& p = *actors.paddleActor.pair.arcade;
  p.boolean("magnet", true);
  p.advance(0.01);
  EXPECT_EQ(state(p, "Magnet"), "fieldUp");
  steps(p, 30);
  p.boolean("magnet", false);
  p.advance(0.01);
  EXPECT_EQ(state(p, "Magnet"), "fieldDown");
  // Counted from the step that entered "fieldDown": 0.19 s still shows it, and one step more, at
  // 0.20 s, hides the field.
  steps(p, 19);
  EXPECT_EQ(state(p, "Magnet"), "fieldDown");
  steps(p, 1);
  EXPECT_EQ(state(p, "Magnet"), "fieldHidden");
}

TEST_F(ActorsTest, LaserOffDuringGunsOnPlaysGunsOffAndBackOnWithin170ms) {
  Actors actors(*files);
  // Inputs and time go through the paddle actor, which passes them to both views; that is why the
  // checks can switch between the hud and the arcade half.
  PaddleActor& pa = actors.paddleActor;
  pa.boolean("laser", true);
  pa.advance(0.01);
  EXPECT_EQ(state(*pa.pair.hud, "Laser"), "gunsOn");
  pa.boolean("laser", false);
  pa.advance(0.01);
  EXPECT_EQ(state(*pa.pair.hud, "Laser"), "gunsOff");
  // 0.16 s into "gunsOff", just before its end at 0.17 s, so the laser comes back while the guns
  // are still leaving.
  for (int i = 0; i < 16; i++) pa.advance(0.01);
  EXPECT_EQ(state(*pa.pair.arcade, "Laser"), "gunsOff");
  pa.boolean("laser", true);
  pa.advance(0.01);
  EXPECT_EQ(state(*pa.pair.arcade, "Laser"), "gunsOn");
  EXPECT_EQ(state(*pa.pair.hud, "Laser"), "gunsOn");
  // Left off, it hides after 170 ms.
  pa.boolean("laser", false);
  pa.advance(0.01);
  for (int i = 0; i < 17; i++) pa.advance(0.01);
  EXPECT_EQ(state(*pa.pair.hud, "Laser"), "gunsHidden");
}

TEST_F(ActorsTest, HitRestartsAndSettlesAfter400ms) {
  Actors actors(*files);
  RiveActor& p = *actors.paddleActor.pair.hud;
  p.fire("hit");
  p.advance(0.01);
  EXPECT_EQ(state(p, "FX"), "hit");
  // 39 steps after entry are 0.39 s, still "hit"; the 40th makes 0.40 s and returns the layer to
  // "idle".
  steps(p, 39);
  EXPECT_EQ(state(p, "FX"), "hit");
  steps(p, 1);
  EXPECT_EQ(state(p, "FX"), "idle");
}

TEST_F(ActorsTest, TwoActorsOfOneArtboardKeepSeparateState) {
  RiveActor one(files->paddle, "Paddle", "PaddleSM"), two(files->paddle, "Paddle", "PaddleSM");
  one.boolean("laser", true);
  // Both are advanced equally, so the laser input is the only difference between them. State kept
  // in the shared file would show up in two.
  one.advance(0.01), two.advance(0.01);
  EXPECT_EQ(state(one, "Laser"), "gunsOn");
  EXPECT_EQ(state(two, "Laser"), "gunsHidden");
}

TEST_F(ActorsTest, MissingNamesStopWithAClearMessage) {
  RiveActor p(files->paddle, "Paddle", "PaddleSM");
  // "width" is not among the paddle machine's five inputs. A wrong name throws instead of being
  // ignored, so a renamed input shows up at its first use.
  EXPECT_THROW(p.num("width", 1), std::logic_error);
  EXPECT_THROW(p.text("headline", "X"), std::logic_error);
  EXPECT_THROW(RiveActor(files->capsules, "CapX", "CapSM"), std::logic_error);
  p.dispose();
  EXPECT_THROW(p.advance(0.1), std::logic_error);
}

TEST_F(ActorsTest, ArcadePaddleWidthMatchesThePhysics) {
  for (double size : {4.0, 20.0, 50.0}) {
    RiveActor p(files->paddle, "Paddle", "PaddleSM");
    p.num("size", size);
    // Setting the size only changes an input; the machine has to advance before the drawn pose
    // follows it.
    p.advance(1.0 / 60);
    Raster img(1200, 800);
    // The offset puts the artboard point (PADDLE_CX, PADDLE_CY) at x = 460, y = PADDLE_Y on the
    // stage.
    p.draw(img.ctx(), 460 - PADDLE_CX, PADDLE_Y - PADDLE_CY);
    // left keeps the first and right the last pixel of the row above half alpha, which leaves out
    // faint glow and soft edges. If nothing is drawn both stay -1 and the checks fail.
    int left = -1, right = -1;
    for (int x = 0; x < 1200; x++)
      if (test::px(img, x, int(PADDLE_Y)).a > 128) {
        if (left < 0) left = x;
        right = x;
      }
    double half = paddleWidth(size) / 2;
    EXPECT_NEAR(left, 460 - half, 1.5) << size;
    // right is the index of the last solid pixel, so the edge lies one further. At size 50 the
    // paddle covers pixels 363 to 556, and 556 + 1 = 557 = 460 + 97.
    EXPECT_NEAR(right + 1, 460 + half, 1.5) << size;
  }
  EXPECT_DOUBLE_EQ(paddleWidth(50), 194);  // 363 to 557 at paddle x 460
}

TEST_F(ActorsTest, BannerDrawsTheViewItIsAskedFor) {
  Actors actors(*files);
  actors.showBanner("GET READY", "ROUND 1", "enter");
  actors.banner.advance(0.01);
  // The short step before this one enters the state; this one plays a second of it, so the banner
  // is open when drawn.
  actors.banner.advance(1.0);
  Raster arcade(1200, 800), hud(1200, 800);
  actors.banner.draw(arcade.ctx(), false, 0, 0);
  actors.banner.draw(hud.ctx(), true, 0, 0);
  // The ARCADE band spans the stage; the HUD panel is 720 wide.
  EXPECT_GT(test::px(arcade, 600, 330).a, 100);
  EXPECT_GT(test::px(arcade, 200, 400).a, 100);
  EXPECT_GT(test::px(hud, 600, 400).a, 100);
  // A 720-wide panel centred on the stage runs from 240 to 960, so x = 200 lies outside it but
  // inside the arcade band. That point tells the two views apart.
  EXPECT_LT(test::px(hud, 200, 400).a, 30);
}

// ---- no allocation per frame ----


TEST_F(ActorsTest, SteadyFramesAllocateNothing) {
  Actors actors(*files);
  ActorPair caps[3] = {actors.capActors('L'), actors.capActors('G'), actors.capActors('E')};
  actors.showBanner("ROUND 2", "GO", "enter");
  actors.paddleActor.boolean("laser", true);
  Raster layer(1200, 800);
  Canvas& c = layer.ctx();
  auto frame = [&](int i) {
    // The size runs through 20 to 49 every 30 frames, so the paddle has a new width in each frame
    // and a cached pose cannot hide an allocation.
    actors.paddleActor.num("size", 20 + (i % 30));
    // Changes every 50 frames. Within the counted frames 120 to 239 the magnet goes on at 150 and
    // off at 200, so both transitions are measured.
    actors.paddleActor.boolean("magnet", (i / 50) % 2);
    actors.backdrop.advance(1.0 / 60);
    actors.paddleActor.advance(1.0 / 60);
    actors.banner.advance(1.0 / 60);
    for (auto& l : actors.legend) l.arcade->advance(1.0 / 60);
    for (auto& p : caps) p.advance(1.0 / 60);
    actors.backdrop.draw(c, 0, 0);
    for (int k = 0; k < 16; k++) actors.legend[size_t(k)].arcade->draw(c, 964, 104 + 38 * k, 0.7);
    for (int k = 0; k < 3; k++) caps[k].arcade->draw(c, 400 + 100 * k, 400);
    actors.paddleActor.draw(c, false, 300, 690);
    actors.banner.draw(c, false, 0, 0);
  };
  if (!test::ALLOC_COUNTING) GTEST_SKIP() << "sanitizer builds count no allocations";
  // The warm-up meets all 30 sizes four times and the magnet both on and off, so what is filled on
  // first use is already there when counting starts.
  for (int i = 0; i < 120; i++) frame(i);  // warm: shaped texts, scaled fonts, scratch buffers
  test::allocsCounted = 0;
  test::countAllocs = true;
  for (int i = 120; i < 240; i++) frame(i);
  // Counting stops before the check, so that allocations made by the test framework are not
  // included.
  test::countAllocs = false;
  EXPECT_EQ(test::allocsCounted.load(), 0);
}

TEST_F(ActorsTest, PaintedOnceStaticPartMatchesDrawingItEachFrame) {
  RiveActor cached(files->backdrop, "Backdrop", "BackdropSM"), plain(files->backdrop, "Backdrop", "BackdropSM");
  // With the static cache off, this actor draws all its parts each time and serves as the
  // reference.
  plain.artboard().setStaticCache(false);
  cached.advance(1.3), plain.advance(1.3);
  Raster a(600, 400), b(600, 400);
  // Half scale fits the 1200 by 800 stage into the 600 by 400 raster.
  a.ctx().setTransform(0.5, 0, 0, 0.5, 0, 0);
  b.ctx().setTransform(0.5, 0, 0, 0.5, 0, 0);
  cached.draw(a.ctx(), 0, 0);
  cached.draw(a.ctx(), 0, 0);  // the second draw copies the painted raster
  plain.draw(b.ctx(), 0, 0);
  // Drawn twice as well, because translucent pixels build up when painted over themselves; one
  // draw against two would differ without any cache fault.
  plain.draw(b.ctx(), 0, 0);
  for (int y = 5; y < 400; y += 23)
    for (int x = 3; x < 600; x += 31) {
      test::Px p = test::px(a, x, y), q = test::px(b, x, y);
      ASSERT_TRUE(test::near(p, q.r, q.g, q.b, q.a, 3)) << x << "," << y;
    }
}

// The title's large glows fade to nothing at the ellipse's edge, short axis included: no hard rim.
TEST_F(ActorsTest, TitleGlowsFadeOutAtTheirShortAxis) {
  Actors actors(*files);
  auto t = actors.newTitle(false);
  // 2.00 s, past the intro's end at 1.83 s.
  steps(*t, 200);  // idle
  Raster fx(1200, 800);
  t->draw(fx.ctx(), 0, 0);
  // Cairo may still hold pending drawing, so the surface is flushed before its pixels are read
  // directly.
  cairo_surface_flush(fx.surface());
  // The left glow: centre (330, 280), 700 × 320. Its top edge is at y = 120 above the centre.
  EXPECT_GT(test::px(fx, 330, 170).a, 8) << "the glow is there";
  // The rim is at 280 - 160 = 120. The probes lie 3 pixels outside and 3 inside it, where a hard
  // edge would show as a jump in alpha.
  EXPECT_LE(std::abs(test::px(fx, 330, 117).a - test::px(fx, 330, 123).a), 3) << "no step at the rim";
  EXPECT_EQ(test::px(fx, 330, 110).a, 0);
}

// The large glows are painted once and copied; a new pixel ratio paints them anew, as a fresh actor does.
TEST_F(ActorsTest, TitleDrawnAtANewPixelRatioMatchesAFreshOne) {
  Actors actors(*files);
  auto seen = actors.newTitle(false), fresh = actors.newTitle(false);
  // Both run the same steps, so the only difference left is that seen was drawn at ratio 1 before.
  steps(*seen, 200), steps(*fresh, 200);
  Raster one(1200, 800), a(2400, 1600), b(2400, 1600);
  seen->draw(one.ctx(), 0, 0, 1);
  // Ratio 2 makes the 1200 by 800 stage fill 2400 by 1600. Images kept from the draw at ratio 1
  // would come out blurred here and break the comparison.
  seen->draw(a.ctx(), 0, 0, 2);
  fresh->draw(b.ctx(), 0, 0, 2);
  cairo_surface_flush(a.surface()), cairo_surface_flush(b.surface());
  // The stride is the full length of a row in bytes, padding included; times 1600 rows it covers
  // the whole image for an exact comparison.
  size_t bytes = size_t(cairo_image_surface_get_stride(a.surface())) * 1600;
  EXPECT_EQ(std::memcmp(a.data(), b.data(), bytes), 0);
}

// Reduced motion: the same banners only fade, in both views, through a flash and an enter and exit:
// every property but the opacities holds still.
TEST_F(ActorsTest, CalmBannersOnlyFade) {
  Actors actors(*files);
  using Prop = std::pair<const char*, const char*>;
  const std::vector<Prop> arcadeMoves = {{"bandG", "scaleY"}, {"lineTop", "trimEnd"}, {"lineBot", "trimEnd"},
                                         {"head", "scaleX"},  {"subG", "y"}};
  const std::vector<Prop> hudMoves = {{"panel", "scaleY"},   {"panel", "scaleX"}, {"sweep", "x"},
                                      {"brackets", "scaleX"}, {"head", "scaleX"},  {"subG", "y"}};
  // The widest range any moving property covers, and the highest opacity, over secs.
  auto sample = [&](bool calm, const char* how, double secs) {
    actors.showBanner("ROUND 2", "SECTOR", how, calm);
    std::map<std::string, std::pair<double, double>> range;
    double shown = 0;
    for (int i = 0; i < int(secs * 100); i++) {
      actors.banner.advance(0.01);
      for (bool hud : {false, true}) {
        anim::Artboard& ab = actors.banner.pair.of(hud).artboard();
        if (ab.value("banner", "opacity") == 0) continue;  // hidden: the pose does not show
        for (auto [node, prop] : hud ? hudMoves : arcadeMoves) {
          // A new entry starts inverted, at 1e9 and -1e9, so the first value sets both ends; later
          // calls find the entry and leave it alone. The view is part of the key because both
          // views have nodes such as "head".
          auto [it, fresh] = range.try_emplace(std::string(hud ? "hud " : "arcade ") + node + "." + prop, 1e9, -1e9);
          it->second.first = std::min(it->second.first, ab.value(node, prop));
          it->second.second = std::max(it->second.second, ab.value(node, prop));
        }
        shown = std::max(shown, ab.value("banner", "opacity"));
      }
    }
    // Stays 0 when nothing moved, but also when the banner was hidden throughout, so the highest
    // opacity is returned with it to tell the two apart.
    double widest = 0;
    std::string which;
    for (auto& [name, r] : range)
      if (r.second - r.first > widest) widest = r.second - r.first, which = name;
    return std::tuple{widest, which, shown};
  };
  // The control run: if the sampling could not see motion, the zero expected of the calm banners
  // would prove nothing.
  auto [lively, livelyProp, livelyShown] = sample(false, "flash", 0.3);
  EXPECT_GT(lively, 0.1) << "the lively banner moves";
  for (const char* how : {"flash", "enter"}) {
    // 3 s take in the whole flash, which hides after 2.5 s. "enter" holds, so 1 s is enough.
    auto [widest, prop, shown] = sample(true, how, how == std::string("flash") ? 3 : 1);
    EXPECT_EQ(widest, 0) << how << ": " << prop << " moved";
    EXPECT_EQ(shown, 1) << how << ": it still shows";
  }
  // The last sample was the calm "enter", so that banner is still up and the exit below starts
  // from it.
  EXPECT_EQ(state(*actors.banner.pair.arcade), "enterCalm");
  actors.banner.fire("exit");
  actors.banner.advance(0.01);
  EXPECT_EQ(state(*actors.banner.pair.arcade), "exitCalm");
  EXPECT_EQ(actors.banner.pair.hud->artboard().value("head", "scaleX"), 1);
  for (int i = 0; i < 40; i++) actors.banner.advance(0.01);
  EXPECT_EQ(state(*actors.banner.pair.hud), "hidden");
}

// Reduced flashing: the paddle's bounce flash peaks at a third, the squash stays.
TEST_F(ActorsTest, GentlePaddleFlashesAThirdAsBright) {
  // Builds its own actors on each call, so the two runs share no state. It returns the brightest
  // flash and the strongest squash seen in either view.
  auto peak = [&](bool gentle) {
    Actors actors(*files);
    actors.paddleActor.boolean("gentle", gentle);
    // The gentle input is taken in before the hit fires, so the bounce starts with it already set.
    actors.paddleActor.advance(0.01);
    actors.paddleActor.fire("hit");
    // Starting values for a maximum and a minimum: no flash, and the paddle at full height.
    double flash = 0, squash = 1;
    for (int i = 0; i < 40; i++) {
      actors.paddleActor.advance(0.01);
      for (bool hud : {false, true}) {
        anim::Artboard& ab = actors.paddleActor.pair.of(hud).artboard();
        flash = std::max(flash, ab.value("flash", "opacity"));
        squash = std::min(squash, ab.value("paddle", "scaleY"));
      }
    }
    return std::pair{flash, squash};
  };
  auto [bright, squash] = peak(false);
  auto [gentle, gentleSquash] = peak(true);
  EXPECT_GT(bright, 0.8);
  // The checks on either side rule out a paddle without any flash, for which 0 = 0 / 3 would pass.
  EXPECT_NEAR(gentle, bright / 3, 1e-6);
  EXPECT_GT(gentle, 0.1);
  // Exact equality holds because both runs take the same steps, and gentle must not touch the
  // squash at all.
  EXPECT_EQ(gentleSquash, squash);
}
