// The animation runtime on small hand-written files: inputs, transitions, exit times, poses, errors, drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "anim/anim.h"
#include "anim/model.h"
#include "canvas/probe.h"
#include "render/tokens.h"

using namespace zk;
using namespace zk::anim;

namespace {

// One artboard "A" (100 x 50) with a box, and a machine "M" of two layers that the tests drive.
const char* FIXTURE = R"({
  "format": "zenthrak-anim", "version": 1, "fonts": {"ui": {"family": "InterZK"}},
  "artboards": [{
    "name": "A", "width": 100, "height": 50,
    "nodes": [
      {"type": "rect", "name": "box", "x": 50, "y": 25, "w": 20, "h": 10, "fill": "#ff0000"},
      {"type": "path", "name": "line", "d": "M 0 40 L 100 40", "stroke": {"paint": "#00ff00", "width": 4}},
      {"type": "text", "name": "label", "run": "label", "text": "hi", "font": "ui", "size": 10, "x": 50, "y": 10}
    ],
    "animations": [
      {"name": "still", "frames": 1, "tracks": []},
      {"name": "move", "frames": 60, "tracks": [{"node": "box", "prop": "x", "keys": [[0, 0], [60, 60]]}]},
      {"name": "spin", "frames": 6, "loop": true, "tracks": [{"node": "box", "prop": "y", "keys": [[0, 0], [6, 30]]}]},
      {"name": "narrow", "frames": 1, "tracks": [{"node": "box", "prop": "w", "keys": [[0, 10]]}]},
      {"name": "wide", "frames": 1, "tracks": [{"node": "box", "prop": "w", "keys": [[0, 90]]},
                                               {"node": "box", "prop": "h", "keys": [[0, 30]]}]},
      {"name": "trim", "frames": 60, "tracks": [{"node": "line", "prop": "trimEnd", "keys": [[0, 0], [60, 1]]}]}
    ],
    "machines": [{
      "name": "M",
      "inputs": [{"name": "n", "type": "number", "value": 0}, {"name": "b", "type": "bool"},
                 {"name": "go", "type": "trigger"}, {"name": "go2", "type": "trigger"}],
      "layers": [
        {"name": "Main", "states": [
           {"name": "idle", "animation": "still", "transitions": [
              {"to": "first", "when": [["b", "==", true]]},
              {"to": "second", "when": [["b", "==", true]]},
              {"to": "timed", "when": [["n", ">", 5]]}]},
           {"name": "first", "animation": "move", "transitions": [{"to": "idle", "when": [["b", "==", false]]}]},
           {"name": "second", "animation": "move"},
           {"name": "timed", "animation": "spin", "transitions": [{"to": "idle", "exitTime": 250}]},
           {"name": "shot", "animation": "move"},
           {"name": "both", "animation": "still"}],
         "any": [{"to": "shot", "when": [["go"]]}, {"to": "both", "when": [["go2"], ["b", "==", true]]}]},
        {"name": "Size", "states": [
           {"name": "blend", "blend": {"input": "n", "from": ["narrow", 0], "to": ["wide", 10]}}]}
      ]
    }, {
      "name": "Trim", "layers": [{"name": "L", "states": [{"name": "t", "animation": "trim"}]}]
    }]
  }]
})";

// Parses the text anew on every call. A test that wants two instances of one file has to call this
// once and share the pointer.
std::shared_ptr<const File> fixture() { return File::load(FIXTURE, "fixture.riv"); }

// An artboard with one machine running on it. `ab` must stay declared before `sm`, because members
// are built in that order and the machine is constructed from the artboard.
struct Machine {
  Artboard ab;
  StateMachine sm;
  explicit Machine(const std::shared_ptr<const File>& f, const char* m = "M") : ab(f, "A"), sm(ab, m) {}
  // Layer 0 is "Main", where the transitions are; the "Size" layer has a single state.
  const std::string& state() const { return sm.stateName(0); }
  // Advances in steps of one millisecond, so that a test can tell exactly on which step a
  // transition is taken.
  void ms(int n) {
    for (int i = 0; i < n; i++) sm.advance(0.001);
  }
};

}  // namespace

TEST(AnimInputs, WritesTakeEffectAtTheNextAdvance) {
  Machine m(fixture());
  m.sm.setBool(m.sm.input("b"), true);
  EXPECT_EQ(m.state(), "idle");
  EXPECT_TRUE(m.sm.boolean(m.sm.input("b")));  // reads give the written value at once
  // A step of zero applies the inputs and takes transitions without moving the animation on.
  m.sm.advance(0);
  EXPECT_EQ(m.state(), "first");
}

TEST(AnimInputs, TransitionsAreTriedInListedOrder) {
  Machine m(fixture());
  m.sm.setBool(m.sm.input("b"), true);  // "first" and "second" both hold: the first listed wins
  m.ms(1);
  EXPECT_EQ(m.state(), "first");
}

TEST(AnimInputs, AnUnusedTriggerIsGoneAfterOneAdvance) {
  Machine m(fixture());
  m.sm.fire(m.sm.input("go2"));  // needs b as well, which is false
  m.ms(1);
  EXPECT_EQ(m.state(), "idle");
  m.sm.setBool(m.sm.input("b"), true);
  m.ms(1);
  EXPECT_EQ(m.state(), "first");  // not "both": the trigger did not wait
}

// The bool and the trigger are both set before the same advance, which is what makes the two
// conditions hold together. The test above sets them one advance apart and ends in "first".
TEST(AnimInputs, AllConditionsOfATransitionMustHold) {
  Machine m(fixture());
  m.sm.setBool(m.sm.input("b"), true);
  m.sm.fire(m.sm.input("go2"));
  m.ms(1);
  EXPECT_EQ(m.state(), "both");  // any-state transitions come before the state's own
}

TEST(AnimTransitions, AnyStateTriggerRestartsAndOneShotHoldsItsLastFrame) {
  Machine m(fixture());
  m.sm.fire(m.sm.input("go"));
  m.ms(1);
  EXPECT_EQ(m.state(), "shot");
  // "move" takes x from 0 to 60 in 60 frames. At 60 frames a second, half a second gives 30; the
  // millisecond that entered the state does not count towards it.
  m.ms(500);
  EXPECT_NEAR(m.ab.value("box", "x"), 30, 0.01);
  m.ms(2000);
  EXPECT_NEAR(m.ab.value("box", "x"), 60, 1e-6);  // held at the end
  // The machine is already in "shot", so this checks that a transition from any state can enter
  // the current state again and start it from zero.
  m.sm.fire(m.sm.input("go"));
  m.ms(1);
  EXPECT_EQ(m.sm.timeInState(0), 0);
  EXPECT_NEAR(m.ab.value("box", "x"), 0, 1e-6);
}

// One pass of "spin" is 6 frames, or 100 ms. An exit time of 250 can only be reached if the time
// adds up over the passes instead of wrapping with the animation.
TEST(AnimTransitions, ExitTimeCountsTotalTimeInALoopingState) {
  Machine m(fixture());
  m.sm.setNumber(m.sm.input("n"), 6);
  m.ms(1);
  ASSERT_EQ(m.state(), "timed");
  m.ms(249);
  EXPECT_EQ(m.state(), "timed");
  m.ms(1);
  // Checked at once, because n is still 6 and the condition for leaving "idle" towards "timed"
  // holds again.
  EXPECT_EQ(m.state(), "idle");
}

TEST(AnimTransitions, LoopingAnimationWraps) {
  Machine m(fixture());
  m.sm.setNumber(m.sm.input("n"), 6);
  m.ms(1);
  m.ms(125);  // 7.5 frames: 1.5 into the second pass of a 6-frame loop
  // That 7.5 is also the frame count is a coincidence: 1.5 frames into a pass of 6 gives 30 × 1.5
  // / 6 = 7.5. Without wrapping, y would be held at 30.
  EXPECT_NEAR(m.ab.value("box", "y"), 7.5, 1e-3);
}

TEST(AnimTransitions, BlendInterpolatesAndOneSidedPropertiesBlendAgainstSetup) {
  struct Case {
    double n, w, h;
  };
  // At n 5 the blend is halfway: w is (10 + 90) / 2 = 50, and h is midway between the setup value
  // 10 and 30, so 20. The inputs -3 and 20 lie outside the range 0 to 10 and must give the same
  // result as its ends.
  for (Case c : {Case{0, 10, 10}, Case{5, 50, 20}, Case{10, 90, 30}, Case{-3, 10, 10}, Case{20, 90, 30}}) {
    Machine m(fixture());
    m.sm.setNumber(m.sm.input("n"), c.n);
    m.sm.advance(0);
    EXPECT_NEAR(m.ab.value("box", "w"), c.w, 1e-4) << c.n;
    EXPECT_NEAR(m.ab.value("box", "h"), c.h, 1e-4) << c.n;  // "narrow" does not key h: setup 10
  }
}

TEST(AnimInstances, TwoInstancesOfOneArtboardKeepSeparateState) {
  auto f = fixture();
  // Both are built on the same loaded file, so anything an instance wrote into the shared data
  // would show up in the other.
  Machine a(f), b(f);
  a.sm.fire(a.sm.input("go"));
  a.ms(300);
  b.ms(300);
  EXPECT_EQ(a.state(), "shot");
  EXPECT_EQ(b.state(), "idle");
  // In `b` the box keeps its setup x of 50, since "still" has no tracks; in `a` it is at about 18
  // after 299 ms of "move".
  EXPECT_NE(a.ab.value("box", "x"), b.ab.value("box", "x"));
}

// A wrong name in the calling code throws std::logic_error, whereas a bad file throws
// std::runtime_error, as the malformed file cases below expect.
TEST(AnimInstances, MissingNamesAreProgrammingErrors) {
  auto f = fixture();
  EXPECT_THROW(Artboard(f, "Nope"), std::logic_error);
  Artboard ab(f, "A");
  EXPECT_THROW(StateMachine(ab, "Nope"), std::logic_error);
  StateMachine sm(ab, "M");
  EXPECT_THROW(sm.input("nope"), std::logic_error);
  EXPECT_THROW(ab.textRun("nope"), std::logic_error);
  EXPECT_THROW(sm.setBool(sm.input("n"), true), std::logic_error);  // wrong kind of input
}

// The array `c` means something different for each curve: the cubic reads four numbers, the two
// control points as x, y, x, y, while the elastic is given two. It therefore has to be refilled
// whenever the curve changes.
TEST(AnimEasing, CurvesMeetTheirEnds) {
  Key k{0, 0};
  for (Ease e : {Ease::linear, Ease::cubic, Ease::elastic}) {
    k.ease = e;
    if (e == Ease::cubic) k.c[0] = 0.42f, k.c[1] = 0, k.c[2] = 0.58f, k.c[3] = 1;
    if (e == Ease::elastic) k.c[0] = 2.5f, k.c[1] = 5;
    EXPECT_NEAR(ease(k, 0), 0, 1e-9);
    EXPECT_NEAR(ease(k, 1), 1, 1e-9);
  }
  k.ease = Ease::cubic;  // the symmetric ease is 0.5 at 0.5, and y may overshoot
  k.c[0] = 0.42f, k.c[1] = 0, k.c[2] = 0.58f, k.c[3] = 1;
  EXPECT_NEAR(ease(k, 0.5), 0.5, 1e-5);
  // The first control point has y 1.56, above the end value, which pulls the curve past 1 before
  // it settles.
  k.c[0] = 0.34f, k.c[1] = 1.56f, k.c[2] = 0.64f, k.c[3] = 1;
  double peak = 0;
  // Samples the curve at 101 points, since where the peak falls does not matter here, only that it
  // passes the end value.
  for (int i = 0; i <= 100; i++) peak = std::max(peak, ease(k, i / 100.0));
  EXPECT_GT(peak, 1.05);
  k.ease = Ease::elastic, k.c[0] = 2.5f, k.c[1] = 5;
  peak = 0;
  for (int i = 0; i <= 100; i++) peak = std::max(peak, ease(k, i / 100.0));
  EXPECT_GT(peak, 1.1);  // springs past the end
  k.ease = Ease::hold;
  // A hold key stays at its start until the next key, so even at 0.99 there is no progress.
  EXPECT_EQ(ease(k, 0.99), 0);
}

// Each case must throw std::runtime_error with a message containing both the file name and the
// expected fragment. An exception of another type is not caught here and fails the test.
TEST(AnimFiles, MalformedFilesNameTheFileAndThePlace) {
  struct Case {
    std::string json, expect;
  };
  // Leaves the artboard object open, so each case that uses it adds its nodes and then closes the
  // artboard, the list and the file itself.
  std::string head = R"({"format": "zenthrak-anim", "version": 1, "artboards": [{"name": "A", "width": 10, "height": 10, )";
  // The 1e999 case follows the JSON grammar, but the number is too large for a double, and it has
  // to be reported as invalid JSON too.
  Case cases[] = {
      {"{", "bad.riv: not valid JSON"},
      {R"({"format": "zenthrak-anim", "version": 1e999})", "bad.riv: not valid JSON"},
      {R"({"format": "other"})", "bad.riv: top"},
      {head + R"("nodes": [{"type": "blob"}]}]})", "artboard \"A\".nodes[0].type"},
      {head + R"("nodes": [{"type": "rect", "w": 1, "h": 1, "fill": "#zz"}]}]})", "nodes[0].fill"},
      {head + R"("nodes": [], "animations": [{"name": "a", "frames": 10, "tracks": [{"node": "x", "prop": "y", "keys": [[0, 1]]}]}]}]})",
       "no node named \"x\""},
      {head + R"("nodes": [{"type": "path", "d": "M 0 0 X 3"}]}]})", "unknown path command"},
      {head + R"("nodes": [], "machines": [{"name": "M", "layers": [{"name": "L", "states": [{"name": "s", "transitions": [{"to": "t"}]}]}]}]}]})",
       "no state \"t\""},
  };
  for (const Case& c : cases) {
    try {
      File::load(c.json, "bad.riv");
      // Reached only when load() did not throw. It records the failure without stopping, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const std::runtime_error& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find("bad.riv"), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
    }
  }
}

TEST(AnimDraw, FillMapsTheArtboardOntoTheFrame) {
  auto f = fixture();
  Artboard ab(f, "A");
  Raster img(200, 100);
  ab.draw(img.ctx(), 0, 0, 200, 100);  // twice the size: the box (40..60, 20..30) lands at 80..120, 40..60
  EXPECT_TRUE(test::near(test::px(img, 100, 50), 255, 0, 0, 255));
  EXPECT_TRUE(test::near(test::px(img, 82, 42), 255, 0, 0, 255));
  // This sample and the next lie about 3 pixels outside the box, to the left and below. The green
  // line covers rows 76 to 84 at this size and stays clear of both.
  EXPECT_EQ(test::px(img, 77, 50).a, 0);
  EXPECT_EQ(test::px(img, 100, 63).a, 0);
}

TEST(AnimDraw, TrimDrawsPartOfTheStroke) {
  auto f = fixture();
  Artboard ab(f, "A");
  StateMachine sm(ab, "Trim");
  // One large step is enough, as this machine has a single state and no transitions to miss.
  sm.advance(0.5);  // half drawn: the green line reaches x 50
  Raster img(100, 50);
  ab.draw(img.ctx(), 0, 0, 100, 50);
  // The samples keep 10 pixels away from the end of the line on either side, so smoothing at the
  // edge cannot affect them.
  EXPECT_GT(test::px(img, 40, 40).a, 200);
  EXPECT_EQ(test::px(img, 60, 40).a, 0);
}

TEST(AnimDraw, TextRunChangeShows) {
  std::string err;
  // The label's font is an InterZK face, which has to be registered before the text can be drawn.
  ASSERT_TRUE(loadTypefaces(err)) << err;
  auto f = fixture();
  Artboard ab(f, "A");
  // Draws into a new, transparent image each time and counts the clearly covered pixels. Only the
  // top 14 rows are read, because the box begins at row 20 and the line at 38, so the count is the
  // label alone.
  auto ink = [&] {
    Raster img(100, 50);
    ab.draw(img.ctx(), 0, 0, 100, 50);
    int n = 0;
    for (int y = 0; y < 14; y++)
      for (int x = 0; x < 100; x++) n += test::px(img, x, y).a > 100;
    return n;
  };
  int before = ink();
  // No advance follows, so the new text has to show at the very next draw.
  ab.setText(ab.textRun("label"), "WIDE WORD");
  EXPECT_GT(ink(), before * 2);
}
