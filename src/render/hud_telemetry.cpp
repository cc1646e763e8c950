// The HUD's left panel, PILOT TELEMETRY: four gauges, the round's name, ACTIVE SYSTEMS, CAPSULE INDEX.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/capsules.h"
#include "game/game.h"
#include "game/text.h"
#include "levels/level.h"
#include "render/hud.h"
#include "render/tokens.h"

namespace zk {

namespace {

// Fills the left panel from top to bottom: four gauge rows, the running effects and the capsule
// captions. paintTelemetryFixed draws the labels, tracks and captions, and drawHudTelemetry adds
// the values and bar fills worked out anew from the game state. The two meet through ROW_TOP,
// ROW_PITCH and the shared offsets, so each fill lands on its track only while both use the same
// numbers.
constexpr double ROW_TOP = 126, ROW_PITCH = 60;
constexpr const char* ROW_NAMES[] = {"SCORE", "HI-SCORE", "ROUND", "LIVES"};
constexpr double LIFE_POINTS = 20000;  // score between two extra lives
constexpr double FULL_LIVES = 5;       // lives that fill the LIVES bar

Color classColor(std::string_view cls) {
  if (cls == "bad") return HUD.red;
  if (cls == "size") return HUD.orange;
  return HP.textMuted;
}

}  // namespace

// What the panel shows whatever the game does; drawn once into the HUD's cached base.
void paintTelemetryFixed(Canvas& c) {
  hudPanel(c, 24, 70, 228, 570, "PILOT TELEMETRY", "LIVE");
  for (int i = 0; i < 4; ++i) {
    double y = ROW_TOP + ROW_PITCH * i;
    txt(c, pad2(i + 1), 38, y + 22, FU(13), HP.textMuted);
    c.fillStyle = LINE_DIM;
    c.fillRect(64, y + 6, 1, 40);
    txt(c, ROW_NAMES[i], 76, y + 22, FU(15), HP.text, TextAlign::left, 2);
    chevron(c, 236, y + 17);
    barTrack(c, 76, y + 33, 146);
    c.fillStyle = rgba(255, 255, 255, 0.05);
    c.fillRect(36, y + 52, 204, 1);
  }
  txt(c, "ACTIVE SYSTEMS", 38, 374, FU(10), HP.textMuted, TextAlign::left, 4);
  txt(c, "CAPSULE INDEX", 38, 468, FU(10), HP.textMuted, TextAlign::left, 4);
  txt(c, std::to_string(std::size(KINDS)) + " CLASSES", 238, 468, FU(9), HP.textMuted, TextAlign::right, 2);
  int i = 0;
  for (const Kind& k : KINDS) {
    // The capsule art on the fx layer is placed by the same legendSlot, so the captions follow if
    // the slots move.
    Pt s = legendSlot(i++);
    txt(c, k.short_, s.x + 20, s.y + 29, FU(7.5), classColor(k.cls), TextAlign::center, 0.5);
  }
}

void drawHudTelemetry(Drawing& d, const Game& g) {
  Canvas& c = d.ctx;
  const State& S = g.S;

  // Bricks of type 'g' count in neither number, so the ROUND bar can fill while they still stand:
  // 15 broken of 30 others gives 0.5.
  int nonGold = 0, broken = 0;
  for (const Brick& b : S.bricks)
    if (b.type != 'g') ++nonGold, broken += !b.alive;

  // In the order of ROW_NAMES. SCORE's bar runs from one extra life to the next: with nextLifeAt
  // 40000, a score of 25000 gives (25000 - 20000) / 20000 = 0.25. The ratios are not clamped here:
  // a score above hiScore, or more than five lives, passes barFill a value over 1.
  struct Row {
    std::string value;
    double v;
  } rows[4] = {
      {fmt(S.score), (double(S.score) - double(S.nextLifeAt - (long long)LIFE_POINTS)) / LIFE_POINTS},
      {fmt(std::max(g.hiScore, S.score)), g.hiScore > 0 ? double(S.score) / double(g.hiScore) : 0},
      {pad2(S.round + 1), nonGold > 0 ? double(broken) / nonGold : 0},
      {pad2(S.lives), S.lives / FULL_LIVES},
  };
  for (int i = 0; i < 4; ++i) {
    double y = ROW_TOP + ROW_PITCH * i;
    txt(c, rows[i].value, 226, y + 22, FD(13), i == 2 ? HUD.orange : HP.text, TextAlign::right);
    barFill(c, 76, y + 33, 146, rows[i].v, i == 3 ? HUD.green : HP.primary);
  }
  txt(c, levelFor(S.round).name, 76, 294, FU(9), HP.textMuted, TextAlign::left, 2);

  const ActiveSystems a = activeSystems(S.effects);
  if (a.n == 0) {
    c.fillStyle = HUD.green;
    c.beginPath();
    c.arc(42, 391, 3, 0, 2 * M_PI);
    c.fill();
    txt(c, "ALL SYSTEMS NOMINAL", 52, 395, FU(11), HP.textMuted, TextAlign::left, 2);
  }
  for (int j = 0; j < a.n; ++j) {
    const ActiveSystem& e = a.shown[size_t(j)];
    // Rows at 394, 414, 434 and 454 fit above the CAPSULE INDEX heading at 468; a fifth, at 474,
    // would run into it.
    double yy = 394 + 20 * j;
    txt(c, e.label, 38, yy, FU(11), e.color == HUD.red ? HUD.red : HP.text, TextAlign::left, 1);
    bar(c, 112, yy - 5, 96, e.left / e.full, e.color);
    txt(c, secondsText(e.left), 238, yy, FU(10), HP.textMuted, TextAlign::right);
  }
  if (a.more > 0) txt(c, "+" + std::to_string(a.more), 238, 374, FU(10), HP.textMuted, TextAlign::right);
}

}  // namespace zk
