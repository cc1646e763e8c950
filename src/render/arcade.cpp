// The ARCADE view on the game layer: title texts, field, side panels, brick images, balls, view tabs.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/capsules.h"
#include "game/game.h"
#include "game/input.h"
#include "game/text.h"
#include "game/brick.h"
#include "levels/level.h"
#include "render/drawing.h"
#include "render/tokens.h"

namespace zk {

namespace {

// Paints the ARCADE view in stage units on the canvas held by Drawing. Fixed art, such as the
// field with its panels and the view tabs, is painted once into an image and copied on later
// calls, while drawHud writes the changing texts over it. The field copy replaces the whole layer,
// so drawField has to come before anything else drawn in a frame. Balls are copied from ready-made
// sprites and bricks are painted by paintArcadeBrick into cached images. The painters share one
// context, so each puts back the alpha, letter spacing, baseline or origin that the next one takes
// for granted.
constexpr double TAU = 2 * std::numbers::pi;

// Leaves the font, fill and alignment as set, but returns letter spacing to 0 so that text drawn
// without this helper is not spread out.
void text(Canvas& c, const Font& f, Color col, TextAlign align, double spacing, std::string_view t, double x, double y) {
  c.font = f;
  c.fillStyle = col;
  c.textAlign = align;
  c.letterSpacing = spacing;
  c.fillText(t, x, y);
  c.letterSpacing = 0;
}

// Fills with whatever fillStyle and alpha are current, and replaces the current path.
void fillRrect(Canvas& c, double x, double y, double w, double h, double r) {
  c.beginPath();
  c.rrect(x, y, w, h, r);
  c.fill();
}

void disc(Canvas& c, double x, double y, double r) {
  c.beginPath();
  c.arc(x, y, r, 0, TAU);
  c.fill();
}

// Two rows of four icons, at y 390 and 412, fit between the LIVES and ACTIVE captions.
constexpr int MAX_LIFE_ICONS = 8;
// Two rows, at y 474 and 496, fit above the panel's bottom edge at 524.
constexpr int ACTIVE_SHOWN = 2;
// The sixteenth name has its baseline at 123 + 38 * 15 = 693, which stays above the key hint at
// 752.
static_assert(std::size(KINDS) <= 16, "ARCADE's capsule list has room for sixteen names");

// Compares the characters, not the pointers, so cls must not be null. A class without a case here
// gets the normal text colour.
Color classColor(const char* cls) {
  std::string_view c = cls;
  if (c == "bad") return WARM.accent[0];
  if (c == "size") return hex(0xffd36b);
  return P.text;
}

}  // namespace

void panel(Canvas& c, double x, double y, double w, double h) {
  c.fillStyle = rgba(20, 18, 28, 0.72);
  fillRrect(c, x, y, w, h, 16);
  Gradient edge = Canvas::createLinearGradient(x, y, x + w, y + h);
  edge.addColorStop(0, P.primarySoft).addColorStop(1, P.accentSoft);
  c.strokeStyle = edge;
  c.lineWidth = 1.5;
  c.beginPath();
  // Inset by half the 1.5 line width, so the outer edge of the stroke meets the edge of the fill.
  c.rrect(x + 0.75, y + 0.75, w - 1.5, h - 1.5, 16);
  c.stroke();
}

void label(Canvas& c, const DrawFonts& f, std::string_view t, double x, double y) {
  text(c, f.inter600x12, P.textMuted, TextAlign::left, 3, t, x, y);
}

// ---- title ----

void drawArcadeTitle(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const DrawFonts& f = d.fonts;
  c.fillStyle = rgba(9, 8, 17, 0.35);
  // Reaches 20 units past a 1200 by 800 stage on each side, so a shaken frame shows no undimmed
  // strip.
  c.fillRect(-20, -20, 1240, 840);
  if (g.hiScore > 0) {
    d.text.assign("HI-SCORE  ");
    d.text += fmt(g.hiScore);
    text(c, f.audiowide16, P.primary, TextAlign::center, 0, d.text, 600, 760);
  }
  text(c, f.inter600x12, P.textMuted, TextAlign::center, 0, "H  \u00b7  HALL OF FAME", 600, 784);
  // The two pieces use different fonts, so each has its own right edge. A longer second text would
  // need this 1104 moved left.
  text(c, f.inter600x12, P.textMuted, TextAlign::right, 2, "DEVELOPED BY ", 1104, 784);
  text(c, f.audiowide14, P.accent, TextAlign::right, 2, "VURO", 1168, 784);
  if (!g.sound.ready()) {
    // With flashScale at 1 the alpha swings between 0.2 and 1; at 0 it rests at a steady 0.6.
    c.globalAlpha = 0.6 + 0.4 * std::sin(3 * g.S.time) * flashScale(g.settings);
    text(c, f.inter13, P.textMuted, TextAlign::right, 0, "\u266a  PRESS M FOR MUSIC", 1168, 40);
    c.globalAlpha = 1;
  }
}

// ---- field and panels ----

namespace {

void paintField(Canvas& c) {
  c.fillStyle = rgba(9, 8, 17, 0.74);
  c.fillRect(276, 64, 648, 736);
  Gradient bars = Canvas::createLinearGradient(0, 64, 0, 800);
  bars.addColorStop(0, P.accent).addColorStop(1, P.primaryStrong);
  // Save and restore keep the glow to the three bars; otherwise the scanlines below would be
  // blurred too.
  c.save();
  c.shadowColor = P.accent;
  c.shadowBlur = 18;
  c.fillStyle = bars;
  c.fillRect(266, 54, 8, 746);
  c.fillRect(926, 54, 8, 746);
  c.fillRect(266, 54, 668, 8);
  c.restore();
  c.fillStyle = rgba(255, 255, 255, 0.018);
  // One faint line every 4 units, at y 64, 68 and so on to 796.
  for (double y = 64; y < 800; y += 4) c.fillRect(276, y, 648, 1);
}

// What the two panels show whatever the game does: frames, captions and the capsule names.
void paintPanels(Canvas& c, const DrawFonts& f) {
  panel(c, 28, 64, 216, 460);
  label(c, f, "SCORE", 50, 104);
  label(c, f, "HI-SCORE", 50, 190);
  label(c, f, "ROUND", 50, 270);
  label(c, f, "LIVES", 50, 374);
  label(c, f, "ACTIVE", 50, 460);
  panel(c, 956, 64, 216, 700);
  label(c, f, "CAPSULES", 978, 96);
  int i = 0;
  for (const Kind& k : KINDS) {
    // Rows are 38 units apart in KINDS order, so the third name sits at y 199. The space from 978
    // to 1028 is left for the chips.
    text(c, f.inter600x12, classColor(k.cls), TextAlign::left, 0, k.name, 1028, 123 + 38 * i);
    ++i;
  }
}

// Beyond the stage by more than any shake, so a shaken copy still has art at its edges.
constexpr double BASE_MARGIN = 20;

}  // namespace

void paintArcadeBase(Canvas& c, const DrawFonts& f) {
  paintField(c);
  paintPanels(c, f);
}

// The field together with the panels' fixed art: one copy that also clears the rest of the layer.
void drawField(Drawing& d) {
  // Painted on the first call and then kept as long as this Drawing. A view switch need not drop
  // it, since nothing in it depends on the view or the game state.
  if (!d.arcadeBase.image.raster) {
    const DrawFonts& f = d.fonts;
    d.arcadeBase = d.makeArt(-BASE_MARGIN, -BASE_MARGIN, W + 2 * BASE_MARGIN, H + 2 * BASE_MARGIN,
                             [&f](Canvas& c) { paintArcadeBase(c, f); });
  }
  d.replaceWith(d.arcadeBase);
}

// The panels' changing texts and marks; their frames and captions came with the field.
void drawHud(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const DrawFonts& f = d.fonts;
  const State& S = g.S;

  text(c, f.audiowide30, P.text, TextAlign::left, 0, fmt(S.score), 50, 142);
  // Follows the score as soon as it passes the record: with a record of 5000 and a score of 5200
  // it shows 5200.
  text(c, f.audiowide22, P.primary, TextAlign::left, 0, fmt(std::max(g.hiScore, S.score)), 50, 222);
  // S.round counts from 0, so the first round is shown as 1, while levelFor takes the raw index.
  text(c, f.audiowide30, P.accent, TextAlign::left, 0, pad2(S.round + 1), 50, 306);
  text(c, f.inter12, P.textMuted, TextAlign::left, 0, levelFor(S.round).name, 50, 326);

  // A negative count draws nothing and 11 lives draw 8 icons. Icon 5 lands in the second row at x
  // 94, y 412.
  int icons = std::clamp(S.lives, 0, MAX_LIFE_ICONS);
  for (int i = 0; i < icons; ++i) {
    d.at(50 + 44 * (i % 4), 390 + 22 * (i / 4));  // a small paddle, drawn around its top-left
    // This gradient runs from y 0 to 10 around the local origin, so it only fits because at() has
    // moved the origin to the icon.
    c.fillStyle = d.lifeBar;
    fillRrect(c, 5, 1, 26, 8, 3);
    c.fillStyle = P.accent;
    fillRrect(c, 0, 0, 8, 10, 3);
    fillRrect(c, 28, 0, 8, 10, 3);
  }
  // Without this the rows below would be placed relative to the last icon.
  d.home();

  int shown = 0;
  for (const TimedEffect& e : EFFECTS) {
    double left = S.effects.*e.timer;
    if (!(left > 0)) continue;
    // Counts the rows drawn, not the table index, so effects that are not running leave no gap.
    double y = 474 + 22 * shown;
    text(c, f.inter11, P.text, TextAlign::left, 0, e.arcadeLabel, 50, y + 9);
    c.fillStyle = P.outline;
    fillRrect(c, 102, y + 2, 118, 6, 3);
    c.fillStyle = e.timer == &Effects::fast ? WARM.accent[1] : P.accent;
    // The bar shrinks with the time left: 6 of 12 seconds give 59 of the 118 units. A timer above
    // e.seconds would run past the track.
    fillRrect(c, 102, y + 2, 118 * left / e.seconds, 6, 3);
    // When more effects run at once, the first two in EFFECTS order are the ones shown.
    if (++shown == ACTIVE_SHOWN) break;
  }
  if (shown == 0) text(c, f.inter12, P.outline, TextAlign::left, 0, "\u2014", 50, 484);

  // Right panel; the capsule chips are actors beside the names.
  text(c, f.inter11, P.textMuted, TextAlign::center, 0, g.sound.muted() ? "SOUND OFF \u00b7 M" : "P PAUSE \u00b7 M MUTE",
       1064, 752);
}

// ---- bricks ----

void paintBrick(Canvas& c, Color top, Color bottom, Color rim, double highlight) {
  Gradient body = Canvas::createLinearGradient(0, 0, 0, 20);
  body.addColorStop(0, top).addColorStop(1, bottom);
  c.fillStyle = body;
  fillRrect(c, 2, 2, 50, 20, 5);
  c.globalAlpha = highlight;
  c.fillStyle = P.text;
  fillRrect(c, 7, 4.5, 40, 3, 1.5);
  c.globalAlpha = 0.35;
  c.fillStyle = hex(0x000000);
  fillRrect(c, 5, 18, 44, 2, 1);
  c.globalAlpha = 1;
  c.strokeStyle = rim;
  c.lineWidth = 1;
  c.beginPath();
  // Half a unit inside the tile with a radius smaller by the same half, so the 1-unit rim stays
  // within the body's edge.
  c.rrect(2.5, 2.5, 49, 19, 4.5);
  c.stroke();
}

void brickGlyph(Canvas& c, const Font& f, Color col, std::string_view t, double y) {
  c.font = f;
  c.fillStyle = col;
  c.textAlign = TextAlign::center;
  c.textBaseline = TextBaseline::middle;
  c.fillText(t, 25, y);
  // The text helper does not set a baseline, so a middle one left here would shift later texts.
  c.textBaseline = TextBaseline::alphabetic;
}

void paintArcadeBrick(Canvas& c, const Brick& b) {
  const Color whiteRim = hex(0xffffff, 0xaa / 255.0);
  switch (b.type) {
    case 's':
      // Below 2 hit points the tile turns darker and gets two cracks, drawn as separate lines of
      // one path. The sprite key includes hp, so both looks are cached side by side.
      if (b.hp >= 2) {
        paintBrick(c, hex(0xf2f1f7), hex(0x7d7a92), whiteRim, 0.8);
      } else {
        paintBrick(c, hex(0xc9c7d6), hex(0x5d5a70), whiteRim, 0.8);
        c.strokeStyle = hex(0x000000, 0x88 / 255.0);
        c.lineWidth = 1.2;
        c.beginPath();
        c.moveTo(14, 4);
        c.lineTo(20, 12);
        c.lineTo(16, 20);
        c.moveTo(34, 5);
        c.lineTo(30, 13);
        c.stroke();
      }
      break;
    case 'g':
      paintBrick(c, hex(0xffe08a), WARM.primary[0], hex(0xffffff, 0x33 / 255.0), 0.7);
      c.strokeStyle = hex(0x7a3d00, 0xaa / 255.0);
      c.lineWidth = 1.5;
      c.beginPath();
      c.rrect(7, 6, 40, 12, 3);
      c.stroke();
      break;
    case 'x':
      paintBrick(c, hex(0x3a1420), hex(0x1c0a10), WARM.accent[1], 0.2);
      brickGlyph(c, fonts::font("Audiowide", 700, 13), WARM.accent[1], "\u2738", 11);
      break;
    case '?':
      paintBrick(c, tokens.gradients.primary[0], tokens.gradients.primary[1], hex(0xffffff, 0x66 / 255.0), 0.5);
      brickGlyph(c, fonts::font("Audiowide", 400, 15), P.text, "?", 11);
      break;
    default: {
      // The clamp keeps the index within 0 to 7 for an odd colour number, so RAINBOW needs at
      // least eight entries.
      const RainbowFamily& r = RAINBOW[size_t(std::clamp(b.color, 0, 7))];
      paintBrick(c, r.light, r.dark, withAlpha(r.base, 0xaa), 0.45);
    }
  }
}

// ---- balls ----

void drawBalls(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const State& S = g.S;
  const bool mega = S.effects.mega > 0;

  const Gradient& glowFill = mega ? d.ballGlowMega : d.ballGlow;
  const Gradient& coreFill = mega ? d.ballCoreMega : d.ballCore;
  auto glow = [&glowFill](Canvas& a, int) {
    // The half strength is painted into the sprite, so the copy can be made at alpha 1, which
    // drawSprite needs for its direct path.
    a.globalAlpha = 0.5;
    a.fillStyle = glowFill;
    // The glow and core gradients have fixed radii of 25.6 and 8, which match these discs at a
    // BALL_R of 8; a change to BALL_R has to be made there as well.
    disc(a, 0, 0, 3.2 * BALL_R);
  };
  auto core = [&coreFill](Canvas& a, int) {
    a.fillStyle = coreFill;
    disc(a, 0, 0, BALL_R);
  };

  c.globalCompositeOperation = Composite::lighter;
  for (const Ball& b : S.balls) {
    const int n = b.trail.n;
    for (int i = 0; i < n; ++i) {
      // Grows from 1 / n to 1, so the last trail point is the largest and brightest. With four
      // points the first has k 0.25 and, without mega, alpha 0.075. An empty trail skips the loop
      // and never divides by zero.
      double k = double(i + 1) / n;
      c.globalAlpha = k * (mega ? 0.55 : 0.3);
      c.fillStyle = mega ? (i % 2 ? WARM.primary[0] : WARM.primary[1]) : P.accent;
      disc(c, b.trail.p[size_t(i)].x, b.trail.p[size_t(i)].y, BALL_R * (mega ? 1.3 : 0.9) * k);
    }
    // Glow and core are copied from pre-painted sprites: a radial gradient per ball is costly.
    c.globalAlpha = 1;
    d.stamp(d.ballGlowSprite[mega], 3.2 * BALL_R, glow, b.x, b.y);
  }
  c.globalCompositeOperation = Composite::sourceOver;
  // A second pass after all glows, so that no ball's glow is added on top of another ball's core.
  for (const Ball& b : S.balls) d.stamp(d.ballCoreSprite[mega], BALL_R, core, b.x, b.y);
}

// ---- view tabs ----

void paintViewTabs(Canvas& c, const DrawFonts& f, View view) {
  c.fillStyle = rgba(9, 8, 17, 0.7);
  c.beginPath();
  c.rrect(488, 12, 216, 34, 17);
  c.fill();
  c.strokeStyle = P.primarySoft;
  c.lineWidth = 1;
  // Filling does not use up the path, so the outline follows the same rounded box.
  c.stroke();
  // Centred as if the trailing letter space were not there.
  text(c, f.inter600x11, P.textMuted, TextAlign::center, 2, "VIEW", 516 + 1, 34);
  for (const Tab& t : TABS) {
    std::string_view name = t.view == View::hud ? "HUD" : "ARCADE";
    text(c, f.inter600x11, view == t.view ? P.accent : P.textMuted, TextAlign::center, 2, name, t.x + t.w / 2 + 1, 34);
  }
}

void drawViewTabs(Drawing& d, const Game& g) {
  // The image has one tab lit, so it holds for one view only; drawingFor empties it when the view
  // changes. The box is 2 units larger than the pill on each side to leave room for its outline.
  if (!d.viewTabs.image.raster) {
    const DrawFonts& f = d.fonts;
    const View view = g.view;
    d.viewTabs = d.makeArt(486, 10, 220, 38, [&f, view](Canvas& c) { paintViewTabs(c, f, view); });
  }
  d.blit(d.viewTabs);
}

}  // namespace zk
