// The HUD's two bottom strips: BALL VECTOR (the ball's state and speed) and SECTOR TIMELINE (broken bricks
// per second, the eight-round window, seed and music).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/game.h"
#include "game/text.h"
#include "levels/level.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

namespace {

// Paints two panels in two passes: paintStripsFixed draws the frames, boxes, bar track and
// captions that don't depend on the game, and drawHudStrips lays the changing values over them.
// Both place things by the same literal coordinates, such as the speed bar at 38, 728, 200 wide,
// so a move in one needs the same move in the other. The longer texts are built in d.text, which
// must be drawn before the next one is assembled there.
constexpr double STRIP_Y = 652, STRIP_W = 228, STRIP_H = 128;
constexpr double VECTOR_X = 24, TIMELINE_X = 948;
constexpr double MULTIPLE_UNIT = 400;  // speed that reads 1.00×

// Bounds the width of printed numbers so they fit buf: at -1e9, "%.1f" gives 13 characters.
double bounded(double v) { return std::clamp(v, -1e9, 1e9); }

}  // namespace

void paintStripsFixed(Canvas& c) {
  hudPanel(c, VECTOR_X, STRIP_Y, STRIP_W, STRIP_H, "BALL VECTOR", "", true);
  c.strokeStyle = LINE;
  c.lineWidth = 1;
  c.strokeRect(38, 684, 34, 30);  // state box
  c.strokeRect(78, 684, 50, 30);  // multiple box
  txt(c, "PX/S", 210, 708, FU(10), HP.textMuted);
  barTrack(c, 38, 728, 200);

  hudPanel(c, TIMELINE_X, STRIP_Y, STRIP_W, STRIP_H, "SECTOR TIMELINE", "", true);
  c.fillStyle = LINE;
  c.fillRect(962, 732, 200, 1);  // base rule, under the history's ticks and marker
}

void drawHudStrips(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const State& S = g.S;

  // ---- BALL VECTOR ----
  hudPanelMeta(c, VECTOR_X, STRIP_Y, STRIP_W, S.effects.fast > 0 ? "FAST" : S.effects.slow > 0 ? "SLOW" : "LIVE", true);
  c.fillStyle = HP.text;
  if (S.paused) {
    c.fillRect(49, 692, 4, 14);
    c.fillRect(57, 692, 4, 14);
  } else {
    c.beginPath();
    c.moveTo(50, 691);
    c.lineTo(62, 699);
    c.lineTo(50, 707);
    c.closePath();
    c.fill();
  }
  // May be null: vectorSpeed is handed it unchecked, and the position text below tests it before
  // reading x and y.
  const Ball* ball = vectorBall(g);
  const double sp = vectorSpeed(ball);
  const bool capped = atSpeedCap(sp);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.2f\u00d7", bounded(sp / MULTIPLE_UNIT));
  txt(c, buf, 103, 704, FU(13), HP.text, TextAlign::center);
  char speed[32];
  // Capped before the cast so that the value fits a long long, then rounded half up: 87.5 shows as
  // 088.
  std::snprintf(speed, sizeof speed, "%03lld", (long long)std::floor(std::min(sp, 1e9) + 0.5));
  txt(c, speed, 204, 708, FD(20), capped ? HUD.orange : HP.text, TextAlign::right);
  barFill(c, 38, 728, 200, sp / MAX_BALL_SPEED, capped ? HUD.orange : HP.primary);
  c.fillStyle = LINE_DIM;
  for (int k = 0; k <= 10; ++k) c.fillRect(38 + 20 * k, 734, 1, k % 5 == 0 ? 6 : 3);
  txt(c, "CAP", 238, 748, FU(8), HP.textMuted, TextAlign::right, 1);
  if (ball) {
    std::snprintf(buf, sizeof buf, "X %.1f \u00b7 Y %.1f \u00b7 RET ", bounded(ball->x), bounded(ball->y));
    d.text.assign(buf).append(pad2(S.returns));
  } else {
    d.text.assign("NO BALL IN PLAY");
  }
  txt(c, d.text, 38, 766, FU(9.5, 500), HP.textMuted, TextAlign::left, 1.5);

  // ---- SECTOR TIMELINE ----
  const Level& lv = levelFor(S.round);
  hudPanelMeta(c, TIMELINE_X, STRIP_Y, STRIP_W, lv.procedural ? "\u221e GEN" : "LIVE \u00b7 SYNCED", true);
  // The scale's top is at least 4, so an empty history never divides by zero and a quiet one stays
  // low: with a peak of 2, that bar is 2 + 34 * 2 / 4 = 19 tall, not the full 36.
  const double m = std::max(4, *std::max_element(S.hist.begin(), S.hist.end()));
  c.fillStyle = rgba(69, 163, 250, 0.55);
  for (int i = 0; i < HIST_LEN; ++i) {
    if (i == HIST_LEN - 1) c.fillStyle = HUD.orange;  // the current second
    double h = 2 + 34 * std::max(0, S.hist[size_t(i)]) / m;
    c.fillRect(962 + 4.2 * i, 722 - h, 2.6, h);
  }
  const TimelineWindow tw = timelineWindow(S.round);
  for (int i = 0; i < 8; ++i) {
    // Eight ticks leave seven gaps, so the last lands on 1162, the base rule's right end.
    double x = 962 + 200.0 * i / 7;
    c.fillStyle = i <= tw.cur ? HP.primary : LINE_DIM;
    c.fillRect(x, 728, 1, 9);
    // The current round's orange wins over the accent for rounds from HANDCRAFTED on.
    Color col = i == tw.cur ? HUD.orange : tw.base + i >= HANDCRAFTED ? HP.accent : HP.textMuted;
    txt(c, pad2(tw.base + i + 1), x, 750, FU(9), col, TextAlign::center);
  }
  c.fillStyle = HUD.orange;
  c.fillRect(962 + 200.0 * tw.cur / 7 - 1, 718, 2, 20);

  d.text.clear();
  if (lv.procedural) d.text.append("SEED ").append(hexUpper(lv.seed)).append("  \u00b7  ");
  // Muting is tested first, so muted sound reads SOUND OFF even before it is ready.
  if (g.sound.muted()) d.text += "SOUND OFF";
  else if (g.sound.ready()) d.text.append("\u266a ").append(g.sound.trackName());
  else d.text += "AUDIO STANDBY";
  txt(c, d.text, 962, 768, FU(9.5, 500), HP.textMuted, TextAlign::left, 1.5);
}

}  // namespace zk
