// The canvas test card, for checking the drawing layer by eye.
#include "render/testcard.h"

#include <cmath>
#include <cstdio>

#include "render/tokens.h"

namespace zk {

namespace {

// Paints a fixed set of samples, section by section, so that text, alignment, gradients, glows,
// blending, strokes and image drawing can be judged by eye. drawTestCard() clears the canvas, sets
// the scale and runs the sections in turn, each at its own fixed place on the stage. What the
// sections share is the canvas state, so a setting left behind by one is inherited by the next.
// The caption helper sets its own font, fill, alignment and spacing but not the baseline, which
// therefore has to be alphabetic whenever a section begins.
void label(Canvas& c, const char* text, double x, double y) {
  c.font = FU(11, 500);
  c.fillStyle = HP.textMuted;
  c.textAlign = TextAlign::left;
  c.letterSpacing = 0.5;
  c.fillText(text, x, y);
  c.letterSpacing = 0;
}

void fontRows(Canvas& c) {
  struct Row {
    const char* family;
    int weight;
    double size;
    const char* name;
  };
  // Only weight 400 of Audiowide is registered by loadTypefaces(), so the 700 row shows what
  // fonts::font() makes of a weight without a file of its own.
  const Row rows[] = {
      {"Audiowide", 400, 30, "Audiowide 30"},      {"Audiowide", 700, 22, "Audiowide 700 22 (emboldened)"},
      {"Michroma", 400, 20, "Michroma FD(20)"},    {"Rajdhani", 600, 22, "Rajdhani 600 FU(22)"},
      {"Rajdhani", 500, 22, "Rajdhani 500"},       {"InterZK", 400, 18, "InterZK normal 18"},
      {"InterZK", 600, 18, "InterZK 600 18"},
  };
  double y = 50;
  for (const Row& r : rows) {
    label(c, r.name, 30, y);
    c.font = fonts::font(r.family, r.weight, r.size);
    c.fillStyle = HP.text;
    c.fillText("ZENTHRAK Round 12 · 12,345 AVAWA \u2738 \u266a \u221e", 200, y);
    // Each step grows with the row's size: 50, then 50 + 30 + 16 = 96, and so on. After the last
    // row y is 314, where the letter-spacing line goes.
    y += r.size + 16;
  }
  // Letter spacing on display texts, as the HUD panels use it.
  c.font = FD(11);
  c.letterSpacing = 3;
  c.fillStyle = HP.primary;
  c.fillText("TELEMETRY \u00b7 LETTER SPACING 3", 200, y);
  c.letterSpacing = 0;
}

// Draws three words anchored at the same x as a vertical guide. The wide letter spacing makes a
// mistake in how spacing counts towards a word's width visible as a shift against that guide.
void alignment(Canvas& c) {
  double x = 1000, y0 = 40;
  c.strokeStyle = LINE;
  c.lineWidth = 1;
  c.beginPath();
  // The half unit centres the 1-unit line on a pixel column at scale 1; on a whole coordinate it
  // would smear over two columns.
  c.moveTo(x + 0.5, y0 - 30);
  c.lineTo(x + 0.5, y0 + 110);
  c.stroke();
  c.font = FU(15);
  c.letterSpacing = 6;
  c.fillStyle = HUD.orange;
  const TextAlign aligns[] = {TextAlign::left, TextAlign::center, TextAlign::right};
  const char* names[] = {"LEFT", "CENTRE", "RIGHT"};
  for (int i = 0; i < 3; i++) {
    c.textAlign = aligns[i];
    c.fillText(names[i], x, y0 + 30 * i);
  }
  // Middle baseline on a guide line: the em box centred on y.
  double ym = y0 + 95;
  c.strokeStyle = LINE;
  c.beginPath();
  c.moveTo(x - 150, ym + 0.5);
  c.lineTo(x + 150, ym + 0.5);
  c.stroke();
  c.textAlign = TextAlign::center;
  c.textBaseline = TextBaseline::middle;
  c.letterSpacing = 0;
  c.font = fonts::font("Rajdhani", 600, 16);
  c.fillStyle = HUD.red;
  c.fillText("\u2738 middle ?", x, ym);
  // Put back by hand because there is no save() here; otherwise every later caption would sit too
  // low.
  c.textBaseline = TextBaseline::alphabetic;
  c.textAlign = TextAlign::left;
}

void gradients(Canvas& c) {
  double y = 372;
  label(c, "linear gradients: tokens.gradients, WARM, hud.gradients; stops beyond the ends keep their colours", 30, y - 8);
  const ColorPair pairs[] = {tokens.gradients.primary, tokens.gradients.accent, WARM.primary, WARM.accent,
                             tokens.hud.gradients.primary, tokens.hud.gradients.accent};
  // The bound has to match the number of entries in `pairs`.
  for (int i = 0; i < 6; i++) {
    double x = 30 + i * 190;
    // The gradient is 120 units long on a box of 180, so 30 units at each end lie beyond the
    // stops. The second box spans 220 to 400 and its gradient 250 to 370.
    Gradient g = Canvas::createLinearGradient(x + 30, 0, x + 150, 0);
    g.addColorStop(0, pairs[i][0]).addColorStop(1, pairs[i][1]);
    c.fillStyle = g;
    c.beginPath();
    c.rrect(x, y, 180, 36, 10);
    c.fill();
  }
  // Rainbow families: light, base, dark, soft.
  y += 56;
  label(c, "RAINBOW[0..7]: light base dark soft", 30, y - 6);
  for (int i = 0; i < 8; i++) {
    const RainbowFamily& f = RAINBOW[i];
    const Color cs[] = {f.light, f.base, f.dark, f.soft};
    for (int k = 0; k < 4; k++) {
      c.fillStyle = cs[k];
      // Four swatches 34 apart and 32 wide take 134 units, which leaves a gap of 8 before the next
      // family at 142.
      c.fillRect(30 + i * 142 + k * 34, y, 32, 24);
    }
  }
  // Ball cores: radial gradients with the inner circle up and left.
  y += 70;
  label(c, "radial: offset inner circle (ball cores), separate circles", 30, y - 30);
  const Color cores[] = {hex(0xffffff), HP.accent, HUD.orange, HUD.red, P.primary};
  for (int i = 0; i < 5; i++) {
    double x = 60 + i * 70;
    // The inner circle lies wholly inside the outer one: its centre is about 8.5 away and its
    // radius is 2, against 22.
    Gradient g = Canvas::createRadialGradient(x - 6, y - 6, 2, x, y, 22);
    // The last stop is the same colour at zero alpha, so the rim fades out without changing hue.
    g.addColorStop(0, "#fff").addColorStop(0.4, cores[i]).addColorStop(1, withAlpha(cores[i], 0));
    c.fillStyle = g;
    c.beginPath();
    c.arc(x, y, 22, 0, 2 * M_PI);
    c.fill();
  }
  // The centres are 120 apart and the radii 10 and 30, so neither circle contains the other and
  // the colours spread along a cone. Its radius shrinks to 0 at x 380, which puts the left corners
  // of the rectangle outside the cone.
  Gradient cone = Canvas::createRadialGradient(440, y, 10, 560, y, 30);
  cone.addColorStop(0, HUD.red).addColorStop(1, HP.primary);
  c.fillStyle = cone;
  c.fillRect(410, y - 30, 200, 60);
}

void glows(Canvas& c) {
  double y = 600;
  label(c, "glows (blur 8, 16, 30 px) and a glow at scale 0.5", 30, y - 24);
  const Color cs[] = {HP.accent, HUD.orange, P.primary};
  const double blurs[] = {8, 16, 30};
  for (int i = 0; i < 3; i++) {
    // Keeps the shadow settings from leaking into the next bar and the sections that follow.
    c.save();
    c.shadowColor = cs[i];
    c.shadowBlur = blurs[i];
    c.fillStyle = withAlpha(cs[i], 0xe6);
    c.beginPath();
    c.rrect(40 + i * 170, y, 130, 10, 5);
    c.fill();
    c.restore();
  }
  c.save();
  c.translate(560, y);
  c.scale(0.5, 0.5);
  c.shadowColor = HUD.green;
  c.shadowBlur = 16;
  c.fillStyle = HUD.green;
  // Lands as a bar of 100 by 10 units, whose glow can be compared with the middle bar above, also
  // drawn with blur 16.
  c.fillRect(0, 0, 200, 20);
  c.restore();
  // Glowing text.
  c.save();
  c.shadowColor = HP.primary;
  c.shadowBlur = 14;
  c.font = fonts::font("Audiowide", 400, 30);
  c.fillStyle = "#fff";
  c.fillText("GLOW 12,345", 40, y + 70);
  c.restore();
}

void lighter(Canvas& c) {
  double cx = 900, cy = 560;
  label(c, "\"lighter\": red, green, blue discs add to white; source-over at 0.5 beside", 720, 470);
  c.fillStyle = "#000";
  // Additive blending includes whatever lies below, so the discs need a black ground for their sum
  // to come out as pure white.
  c.fillRect(720, 480, 440, 170);
  c.save();
  c.globalCompositeOperation = Composite::lighter;
  const char* cs[] = {"#ff0000", "#00ff00", "#0000ff"};
  for (int i = 0; i < 3; i++) {
    double a = -M_PI / 2 + i * 2 * M_PI / 3;
    c.fillStyle = cs[i];
    c.beginPath();
    // The disc centres sit 20 from the common middle and the radius is 36, so all three overlap
    // there.
    c.arc(cx - 60 + 20 * std::cos(a), cy + 20 * std::sin(a), 36, 0, 2 * M_PI);
    c.fill();
  }
  c.restore();
  c.save();
  // Here the order shows: in the middle, over black, red ends at 0.125, green at 0.25 and blue,
  // drawn last, at 0.5.
  c.globalAlpha = 0.5;
  for (int i = 0; i < 3; i++) {
    double a = -M_PI / 2 + i * 2 * M_PI / 3;
    c.fillStyle = cs[i];
    c.beginPath();
    c.arc(cx + 100 + 20 * std::cos(a), cy + 20 * std::sin(a), 36, 0, 2 * M_PI);
    c.fill();
  }
  c.restore();
}

void strokes(Canvas& c) {
  double y = 700;
  label(c, "strokes: butt, round, square caps; mitre and round joins; dash 4 on 6 off", 30, y - 14);
  const LineCap caps[] = {LineCap::butt, LineCap::round, LineCap::square};
  c.strokeStyle = HP.text;
  c.lineWidth = 8;
  // Each line is 60 units long in steps of 90. With width 8, round and square caps reach 4 units
  // past both ends, while butt stops exactly there.
  for (int i = 0; i < 3; i++) {
    c.lineCap = caps[i];
    c.beginPath();
    c.moveTo(40 + i * 90, y + 10);
    c.lineTo(100 + i * 90, y + 10);
    c.stroke();
  }
  c.lineCap = LineCap::butt;
  const LineJoin joins[] = {LineJoin::miter, LineJoin::round};
  for (int i = 0; i < 2; i++) {
    c.lineJoin = joins[i];
    c.beginPath();
    c.moveTo(320 + i * 80, y + 30);
    c.lineTo(345 + i * 80, y);
    c.lineTo(370 + i * 80, y + 30);
    c.stroke();
  }
  c.lineJoin = LineJoin::miter;
  c.lineWidth = 1;
  c.strokeStyle = "rgba(251,136,45,0.9)";
  c.setLineDash({4, 6});
  c.beginPath();
  c.moveTo(500, y + 10);
  c.lineTo(700, y + 10);
  c.stroke();
  // An empty list returns to solid strokes.
  c.setLineDash({});
}

void bricks(Canvas& c, double scale) {
  // Brick images as the cache makes them: 62 × 32 units at the current scale, drawn back many times.
  Raster brick(int(std::ceil(62 * scale)), int(std::ceil(32 * scale)));
  Canvas& b = brick.ctx();
  b.scale(scale, scale);
  // A margin of 4 units around the 54 × 24 body makes up the 62 × 32 image and leaves room for the
  // outline, which reaches half a unit outside the body.
  b.translate(4, 4);
  Gradient g = Canvas::createLinearGradient(0, 0, 0, 24);
  g.addColorStop(0, RAINBOW[5].light).addColorStop(1, RAINBOW[5].dark);
  b.fillStyle = g;
  b.beginPath();
  b.rrect(0, 0, 54, 24, 5);
  b.fill();
  b.strokeStyle = "rgba(255,255,255,0.5)";
  b.lineWidth = 1;
  b.stroke();
  b.font = fonts::font("Rajdhani", 600, 16);
  b.fillStyle = "#fff";
  b.textAlign = TextAlign::center;
  b.textBaseline = TextBaseline::middle;
  b.fillText("?", 27, 12);
  label(c, "brick raster drawn back with drawImage", 720, 688);
  // Subtracting the margin puts the bodies at 720, 776 and so on, 2 units apart.
  for (int i = 0; i < 7; i++) c.drawImage(brick, 720 - 4 + i * 56, 700 - 4, 62, 32);
}

void sparks(Canvas& c) {
  // Small shapes take the canvas's own rasteriser: turned shards, small discs, additive discs.
  label(c, "sparks: turned shards, discs, additive discs", 860, 190);
  for (int i = 0; i < 40; i++) {
    c.save();
    // Alpha runs through 0.4, 0.55, 0.7, 0.85 and 1, then starts again.
    c.globalAlpha = 0.4 + 0.6 * (i % 5) / 4;
    c.fillStyle = RAINBOW[i % 8].base;
    c.translate(870 + i * 7, 215 + 8 * std::sin(i * 0.7));
    c.rotate(i * 0.45);
    // Centred on the origin, so the shard turns about its own middle.
    c.fillRect(-4, -0.6, 8, 1.2);
    c.restore();
  }
  c.fillStyle = "#ffd9a8";
  for (int i = 0; i < 20; i++) {
    c.beginPath();
    // Radii grow from 1.6 to 4.45, and the uneven step places the centres at different fractions
    // of a pixel.
    c.arc(870 + i * 14.3, 245, 1.6 + i * 0.15, 0, 2 * M_PI);
    c.fill();
  }
  c.save();
  c.globalCompositeOperation = Composite::lighter;
  c.fillStyle = "rgba(18,199,191,0.5)";
  for (int i = 0; i < 12; i++) {
    c.beginPath();
    // The step equals the radius, so neighbours overlap and the overlaps come out brighter.
    c.arc(880 + i * 6, 275, 6, 0, 2 * M_PI);
    c.fill();
  }
  c.restore();
}

}  // namespace

void drawTestCard(Canvas& c, double scale) {
  c.reset();
  c.fillStyle = HP.bgDeep;
  // Filled before scale(), while one unit is still one pixel, so it covers the whole canvas
  // whatever the scale.
  c.fillRect(0, 0, c.width(), c.height());
  c.scale(scale, scale);
  fontRows(c);
  alignment(c);
  gradients(c);
  glows(c);
  lighter(c);
  strokes(c);
  sparks(c);
  bricks(c, scale);
}

}  // namespace zk
