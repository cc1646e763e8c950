// The panel's look, probed in pixels: both views' bodies and outlines, row tints and the highlight,
// the hover and busy states, the scale; and the board drawing itself over the top layer.
#include "leaderboard/panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "canvas/canvas.h"
#include "game/text.h"
#include "leaderboard/hall_of_fame.h"
#include "platform/surface.h"
#include "render/tokens.h"
#include "support.h"

namespace zk {
namespace {

// Channels are plain ints, so two probes can be subtracted or summed without wrapping below zero
// or above 255.
struct Px {
  int r, g, b;
};

// The shared fixture. A test calls draw first, then reads pixels with at, passing coordinates
// taken from the returned layout. Both work in stage units, and scale carries the pixel ratio from
// one to the other, so the same probe points hold at any drawing size.
struct PanelLook : testing::Test {
  static void SetUpTestSuite() {
    std::string e;
    // Typefaces are loaded only if the tokens load, so e holds the message of the step that
    // failed.
    ASSERT_TRUE(loadTokens(e) && loadTypefaces(e)) << e;
  }

  // The panel over opaque black at `scale` pixels per stage unit; returns the stage-unit probe.
  std::unique_ptr<Raster> img;
  double scale = 1;
  // Each call replaces img, so pixels to be compared across two states must be read before the
  // next draw. The layout is computed the same way whatever sc is; only the canvas transform
  // enlarges the result.
  PanelLayout draw(const PanelState& s, double sc = 1) {
    scale = sc;
    img = std::make_unique<Raster>(int(W * sc), int(H * sc));
    Canvas& c = img->ctx();
    c.fillStyle = Color{0, 0, 0, 1};
    // The black backdrop is sized in image pixels, so it is filled before the transform starts
    // scaling coordinates.
    c.fillRect(0, 0, img->width(), img->height());
    c.setTransform(sc, 0, 0, sc, 0, 0);
    PanelLayout l = layoutPanel(s, 1);  // a stage 1200 screen pixels wide
    drawPanel(c, s, l);
    img->flush();
    return l;
  }
  // Truncates to the pixel containing the point: at scale 2, x = 10.75 lands in pixel column 21.
  // The point must lie inside the image last drawn.
  Px at(double x, double y) const {
    int px = int(x * scale), py = int(y * scale);
    const uint8_t* p = img->data() + py * img->stride() + px * 4;
    return {p[2], p[1], p[0]};  // opaque, so premultiplied is plain
  }
};

// Makes n rows ranked from 1 with falling scores: P1 has 9000, P2 has 8999. The default highlight
// of 0 matches no row because ranks start at 1.
PanelState listOf(bool hud, int n, long long highlight = 0) {
  PanelState s;
  s.hud = hud;
  s.meta = "GLOBAL \u00b7 TOP 20";
  for (int i = 0; i < n; ++i) s.rows.push_back({i + 1, "P" + std::to_string(i + 1), 3, "linux", 9000 - i});
  s.highlight = highlight;
  s.cont = true;
  return s;
}

// The tolerance applies to each channel separately, and a tolerance of 0 demands the exact colour,
// as used where the backdrop must be untouched.
void expectNear(Px got, Px want, int tol, const char* what) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
}

TEST_F(PanelLook, HudBodyOctagonAndHighlight) {
  PanelLayout l = draw(listOf(true, 5, 2));
  // The stage is 1200 wide, and 1200 * 0.46 = 552. The next two checks put the panel's centre at
  // the middle of the stage.
  EXPECT_NEAR(l.panel.w, 552, 1e-9) << "46 %W";
  EXPECT_NEAR(l.panel.x + l.panel.w / 2, 600, 1e-9);
  EXPECT_NEAR(l.panel.y + l.panel.h / 2, 400, 1e-9);
  // Below the top gradient, inside the left padding: rgba(5,12,21,.92) over black.
  expectNear(at(l.panel.x + 10, l.panel.y + l.panel.h * 0.6), {5, 11, 19}, 2, "fill");
  expectNear(at(l.panel.x + 2, l.panel.y + 2), {0, 0, 0}, 0, "cut corner");
  Px edge = at(l.panel.x + 0.5, l.panel.y + l.panel.h / 2);
  EXPECT_GT(edge.b, 40) << "the inner line along the edge";
  // Row 2 is highlighted: the orange bar at its left edge and an orange tint.
  double mid2 = l.list.y + l.rowH * 1.5;
  expectNear(at(l.list.x + 0.5, mid2), {0xfb, 0x88, 0x2d}, 3, "bar");
  // Both probes sit 4 units into the list, past the bar, at the middle of rows 2 and 3, so they
  // differ only by the row's tint.
  Px tint = at(l.list.x + 4, mid2), plain = at(l.list.x + 4, l.list.y + l.rowH * 2.5);
  EXPECT_GT(tint.r, plain.r + 15) << "highlighted row tinted orange";
}

TEST_F(PanelLook, ArcadeBodyGlowAndRowTints) {
  PanelLayout l = draw(listOf(false, 5, 4));
  expectNear(at(l.panel.x + 10, l.panel.y + l.panel.h / 2), {18, 17, 26}, 3, "fill");
  Px glow = at(l.panel.x - 12, l.panel.y + l.panel.h / 2);
  EXPECT_GT(glow.b, 8) << "outer glow";
  EXPECT_GT(glow.b, glow.g);
  Px ring = at(l.panel.x - 0.75, l.panel.y + l.panel.h / 2);
  EXPECT_GT(ring.b, 60) << "the ring hugging the outline";
  Px corner = at(l.panel.x + 1, l.panel.y + 1);
  Px inside = at(l.panel.x + 10, l.panel.y + 30);
  // Compared by total brightness: the corner of the bounding box must be darker than a point well
  // inside the body.
  EXPECT_LT(corner.r + corner.g + corner.b, inside.r + inside.g + inside.b) << "rounded corner";
  // Rows 1, 3 tinted, 2 not; row 4 highlighted cyan instead of its (even) plain look.
  auto rowPx = [&](int i) { return at(l.list.x + 4, l.list.y + l.rowH * (i - 0.5)); };
  EXPECT_GT(rowPx(1).r, rowPx(2).r);
  EXPECT_GT(rowPx(3).r, rowPx(2).r);
  EXPECT_GT(rowPx(4).b, rowPx(3).b + 20) << "highlight";
}

// The layout from the first draw serves all three states, so the idle, hovered and busy pixels are
// read at identical points. Hover is cleared before busy is set, so each change is measured alone.
TEST_F(PanelLook, HoverAndBusyForm) {
  for (bool hud : {true, false}) {
    SCOPED_TRACE(hud ? "hud" : "arcade");
    PanelState s = listOf(hud, 3);
    s.form = true;
    s.cont = false;
    s.label = "NEW HIGH SCORE";
    PanelLayout l = draw(s);
    const double bx = l.submit.x + 3, by = l.submit.y + 3;
    Px idle = at(bx, by);
    Px border = at(l.submit.x + 0.5, l.submit.y + l.submit.h / 2);
    s.hover = Hot::submit;
    draw(s);
    Px hot = at(bx, by);
    EXPECT_GT(hot.g, idle.g + 5) << "hover fill";
    s.hover = Hot::none;
    s.busy = true;
    draw(s);
    Px busy = at(l.submit.x + 0.5, l.submit.y + l.submit.h / 2);
    EXPECT_LT(busy.r + busy.g + busy.b, border.r + border.g + border.b) << "half opacity";
    // Guards the check above, which would also pass if the busy button were not drawn at all.
    EXPECT_GT(busy.r + busy.g + busy.b, 10) << "still drawn";
  }
}

TEST_F(PanelLook, ScalesWithTheStage) {
  PanelLayout l = draw(listOf(true, 3), 2);
  expectNear(at(l.panel.x + 10, l.panel.y + l.panel.h * 0.6), {5, 11, 19}, 2, "fill at 2x");
  expectNear(at(l.panel.x - 3, l.panel.y + l.panel.h * 0.6), {0, 0, 0}, 0, "outside at 2x");
  EXPECT_EQ(rankText(7), "07");
  EXPECT_EQ(roundText(12), "R12");
  // A tag that is not recognised, the empty one included, falls back to WEB.
  for (auto [tag, label] : {std::pair{"mac", "MAC"}, {"windows", "WIN"}, {"linux", "LNX"}, {"web", "WEB"}, {"amiga", "WEB"}, {"", "WEB"}})
    EXPECT_EQ(platformLabel(tag), label) << tag;
}

TEST_F(PanelLook, WrappedLinesFitAndKeepEveryLetter) {
  const Font f = fonts::font("Rajdhani", 600, 10.35);
  const double spacing = 1.5, width = 200;
  std::string accents;
  // Each of these letters takes two bytes and there is no space among them, so the wrapper must
  // break inside the run without splitting a letter.
  for (int i = 0; i < 90; ++i) accents += "\u00c9";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"words", "YOUR SCORE 5,000 \u00b7 TOP 20 NEEDS 5,001 AND SOME MORE WORDS TO BREAK"},
      {"one word longer than a line", "COULD NOT SUBMIT (" + std::string(120, 'X') + ")"},
      {"a long word among short ones", "A " + std::string(200, 'W') + " B"},
      {"letters of two bytes", accents},
      {"empty", ""},
  };
  // A space may vanish where a line breaks, so both sides are compared without spaces: "A B"
  // wrapped into "A" and "B" joins to "AB".
  auto noSpaces = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lines = wrapText(f, spacing, c.text, width);
    // Empty text must still yield at least one line.
    ASSERT_FALSE(lines.empty());
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(textWidth(f, spacing, line), width) << line;
      // Decoding half a character would give the replacement character U+FFFD, so its absence
      // shows that no line was cut inside one.
      EXPECT_EQ(decodeUtf8(line).find(U'\ufffd'), std::u32string::npos) << "cut between characters";
      joined += line;
    }
    EXPECT_EQ(noSpaces(joined), noSpaces(c.text));
  }
}

TEST_F(PanelLook, LongServiceErrorStaysInsideThePanel) {
  PanelState s = listOf(true, 3);
  s.note = "COULD NOT SUBMIT (" + std::string(120, 'X') + ")";
  PanelLayout l = draw(s);
  ASSERT_GT(l.noteLines.size(), 2u);
  const double right = l.panel.x + l.panel.w;
  // Walks the full height of the wrapped note in steps of one unit, so overflow on any line is
  // caught, not just on the first.
  for (double y = l.note.y; y < l.note.y + l.note.h; y += 1) {
    for (double x = l.note.x + l.note.w + 2; x < right - 2; x += 1)
      expectNear(at(x, y), {5, 11, 19}, 3, "the right padding stays clear");
    for (double x = right + 1; x < right + 20; x += 1) expectNear(at(x, y), {0, 0, 0}, 0, "outside the panel");
  }
}

TEST_F(PanelLook, LongNumbersShrinkIntoTheirCells) {
  const ScoreEntry ordinary{7, "ACE", 12, "linux", 34560};
  const ScoreEntry huge{1'000'000'000, std::string(32, 'W'), 1'000'000'000, "windows", 1'000'000'000'000'000};
  for (bool hud : {true, false}) {
    SCOPED_TRACE(hud ? "hud" : "arcade");
    PanelState s = listOf(hud, 1);
    // The layout comes from the single ordinary row in s, and both entries are then fitted to it.
    // The huge values therefore cannot widen the columns and have to shrink.
    PanelLayout l = layoutPanel(s, 1);
    auto small = rowCells(s, l, ordinary), big = rowCells(s, l, huge);
    for (const ScoreEntry* e : {&ordinary, &huge}) {
      auto cells = rowCells(s, l, *e);
      for (int i = 0; i < 5; ++i) {
        EXPECT_LE(textWidth(cells[i].font, cells[i].spacing, cells[i].text), cells[i].w + 1e-9) << cells[i].text;
        if (i < 4) {
          EXPECT_LE(cells[i].x + cells[i].w, cells[i + 1].x + 1e-9) << "cells side by side";
        }
      }
      // The rank, round and score must appear in full. The name in cell 1 has no such check, so it
      // need only fit its cell.
      EXPECT_EQ(cells[4].text, fmt(e->score)) << "a number is never cut";
      EXPECT_EQ(cells[0].text, rankText(e->rank));
      EXPECT_EQ(cells[2].text, roundText(e->round));
    }
    for (int i : {0, 2, 4}) {
      EXPECT_LT(big[i].font.size, small[i].font.size) << "shrunk: cell " << i;
      // A row of single-digit numbers gives the unshrunk size, which the ordinary entry must
      // share.
      EXPECT_EQ(small[i].font.size, rowCells(s, l, {1, "", 1, "", 1})[i].font.size) << "ordinary numbers keep their size";
    }
  }
}

// The caret stands in the letter spacing: a clear column on either side of it.
TEST_F(PanelLook, CaretKeepsClearOfTheLetters) {
  // Draws the field twice, with the caret off and then on. Columns holding letters come from the
  // first image and columns holding the caret from the difference between the two. The caret is
  // tried after the last letter, between the second and third, and before the first.
  for (bool hud : {true, false})
    for (size_t caret : {4u, 2u, 0u}) {
      SCOPED_TRACE(std::string(hud ? "hud" : "arcade") + " caret " + std::to_string(caret));
      PanelState s = listOf(hud, 1);
      s.form = true;
      s.cont = false;
      s.label = "NEW HIGH SCORE";
      s.field.set("MWMW");
      s.field.moveCaret(caret);
      s.focused = true;
      s.caretOn = false;
      const double sc = 2;
      PanelLayout l = draw(s, sc);
      const Rect f = l.field;
      // The scan starts and ends 3 units inside the field, so its border is not mistaken for
      // letters.
      const int x0 = int((f.x + 3) * sc), x1 = int((f.x + f.w - 3) * sc);
      // Rows clear of the rounded corners, through the caret's height.
      const int y0 = int((f.y + 8) * sc), y1 = int((f.y + f.h - 8) * sc);
      // The caret-off pixels are copied row by row because the second draw discards that image.
      // Dividing by a scale of 2 and multiplying back is exact, so at returns the very pixel asked
      // for.
      std::vector<Px> off;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) off.push_back(at(x / sc, y / sc));
      s.caretOn = true;
      draw(s, sc);
      const Px fill = at(f.x + 3, f.y + f.h / 2);
      auto differs = [](Px a, Px b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6; };
      // One flag per pixel column: ink for letters in the caret-off image, mark for anything the
      // caret changed.
      std::vector<bool> ink(x1 - x0), mark(x1 - x0);
      for (int y = y0, i = 0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++i) {
          Px was = off[i], now = at(x / sc, y / sc);
          if (differs(was, fill)) ink[x - x0] = true;
          if (differs(was, now)) mark[x - x0] = true;
        }
      int first = -1, last = -1;
      for (int i = 0; i < x1 - x0; ++i)
        if (mark[i]) {
          if (first < 0) first = i;
          last = i;
        }
      ASSERT_GE(first, 0) << "a caret is drawn";
      for (int i = first; i <= last; ++i) EXPECT_FALSE(ink[i]) << "the caret over a letter at " << i;
      // Keeps the column on either side of the caret within the arrays for the two lookups below.
      ASSERT_GT(first, 0);
      ASSERT_LT(last + 1, x1 - x0);
      EXPECT_FALSE(ink[first - 1]) << "no clear column before the caret";
      EXPECT_FALSE(ink[last + 1]) << "no clear column after the caret";
      bool before = false, after = false;
      for (int i = 0; i < first; ++i) before |= ink[i];
      for (int i = last + 1; i < x1 - x0; ++i) after |= ink[i];
      // Ties the caret to its position, not merely to some gap: at 2 there are letters on both
      // sides, at 0 none before it, at 4 none after it.
      EXPECT_EQ(before, caret > 0);
      EXPECT_EQ(after, caret < 4);
    }
}

TEST_F(PanelLook, TheBoardDrawsOverTheTopLayerOnlyWhileOpen) {
  test::World w;
  View view = View::hud;
  // The board follows the local view variable, so assigning to it later changes the look of the
  // same open board.
  auto board = createHallOfFame(w.timers, w.store, w.clock.fn(), view, "");
  board->setStageWidth(1200);
  Surface top(1200, 800);
  board->draw(top, 1);
  EXPECT_EQ(top.at(600, 400).a, 0) << "closed: nothing";
  board->show();
  // The board is given time to settle before its state is read, so the dump shows the outcome of
  // opening.
  board->settle(1000);
  EXPECT_EQ(board->dump()["message"], "LEADERBOARD OFFLINE");
  board->draw(top, 1);
  EXPECT_GT(top.at(600, 400).a, 200);
  // A view switch redraws in the other look.
  Surface again(1200, 800);
  view = View::arcade;
  board->draw(again, 1);
  auto hudPx = top.at(600, 360), arcadePx = again.at(600, 360);
  EXPECT_NE(hudPx.b, arcadePx.b);
}

}  // namespace
}  // namespace zk
