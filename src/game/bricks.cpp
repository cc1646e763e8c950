// Live bricks: construction from a round's map, strikes and blasts, and the visual records they leave.
#include "game/bricks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "game/capsules.h"
#include "game/game.h"
#include "game/scoring.h"
#include "levels/level.h"

namespace zk {

namespace {

constexpr const char* SILVER_COLOR = "#d9d7e6";
constexpr int SILVER_PTS_STEP = 50;

// Caps only the upper end. Callers do the sum in long long first, so a huge round number ends at
// INT_MAX instead of overflowing int.
int clampInt(long long v) { return int(std::min<long long>(v, INT_MAX)); }

}  // namespace

void loadRound(Game& g, int n) { loadLevel(g, levelFor(n), n); }

// Builds the new list locally from the map's characters, then swaps it in and indexes it. Rows
// longer than COLS are cut off, and shorter ones leave their remaining cells empty.
void loadLevel(Game& g, const Level& lv, int n) {
  State& S = g.S;
  std::vector<Brick> bricks;
  bricks.reserve(lv.map.size() * COLS);
  for (int r = 0; r < int(lv.map.size()); ++r) {
    const std::string& row = lv.map[size_t(r)];
    for (int c = 0; c < COLS && c < int(row.size()); ++c) {
      const char ch = row[size_t(c)];
      Brick b;
      b.r = r;
      b.c = c;
      b.x = FIELD.left + BW * c;
      b.y = BRICK_TOP + BH * r;
      if (ch >= '1' && ch <= '8') {
        // The digit sets both colour and worth: '1' gives colour 0 and 50 points, '8' gives colour
        // 7 and 120.
        const int d = ch - '0';
        b.type = 'n';
        b.color = d - 1;
        b.hp = 1;
        b.pts = 40 + 10 * d;
      } else if (ch == 's') {
        b.type = 's';
        // Integer division makes silver grow in steps: rounds 0 to 7 give 2 hits, round 8 gives 3.
        // Points step every 4 rounds, so round 3 pays 50 and round 4 pays 100.
        b.hp = clampInt(2 + (long long)n / 8);
        b.pts = clampInt(SILVER_PTS_STEP * (1 + (long long)n / 4));
      } else if (ch == 'g') {
        b.type = 'g';
        b.hp = HP_INFINITE;
        b.pts = 0;
      } else if (ch == 'x') {
        b.type = 'x';
        b.hp = 1;
        b.pts = 100;
      } else if (ch == '?') {
        b.type = '?';
        b.hp = 1;
        b.pts = 150;
      } else {
        continue;  // '.' and anything outside the legend
      }
      bricks.push_back(b);
    }
  }
  S.bricks = std::move(bricks);
  S.grid.reset(int(lv.map.size()));
  // Skipped cells leave no record, so a brick's index differs from its cell number and must be
  // written into the grid. This relies on reset having just sized the grid to the map's rows.
  for (size_t i = 0; i < S.bricks.size(); ++i) S.grid.cell[size_t(S.bricks[i].r) * COLS + S.bricks[i].c] = int(i);
  S.sink = 0;
  // Blast and zap timers compare this number with the one they captured, so those set in the
  // previous round return without touching the new bricks.
  ++S.gen;
}

void clearRound(Game& g) {
  g.S.bricks.clear();
  g.S.grid.reset(0);
  ++g.S.gen;
}

const char* brickColor(const Brick& b) {
  switch (b.type) {
    case 'n': return palette::RAINBOW_BASE[std::clamp(b.color, 0, 7)];
    case 's': return SILVER_COLOR;
    case 'x': return palette::WARM_ACCENT_1;
    case '?': return palette::P_PRIMARY;
    default: return palette::P_TEXT;  // gold never breaks as gold
  }
}

// A broken brick is ignored, so overlapping blasts score it once. Gold returns before its hit
// points are touched, even for byMega; zapGold gets round this by retyping the brick to 'n' first.
void damage(Game& g, Brick& b, bool byMega) {
  State& S = g.S;
  if (!b.alive) return;
  if (b.type == 'g') {
    b.hit = 1;
    g.sound.gold();
    return;
  }
  b.hp = byMega ? 0 : b.hp - 1;
  b.hit = 1;
  const double cx = b.x + BW / 2, cy = b.y + BH / 2;
  if (b.hp > 0) {
    g.sound.metal();
    burst(g, cx, cy, "#ffffff", 5, 160);
    return;
  }

  // The brick leaves the grid before its effects run, while its record stays in the list, so b
  // remains usable below.
  b.alive = false;
  S.grid.erase(b.r, b.c);
  // Needs at least one entry in hist, since back() on an empty container is undefined.
  S.hist.back() += 1;
  addScore(g, b.pts);

  const std::string color = brickColor(b);
  burst(g, cx, cy, color, b.type == 'x' ? 26 : 14, 260);
  if (g.view == View::hud) ping(g, cx, cy, color, 34, 0.4, 1.5);

  if (b.type == 's')
    g.sound.metal();
  else
    g.sound.brick(b.r);

  // A mystery brick always asks for a capsule, from the good kinds only. The random number is
  // drawn just for normal and silver bricks; explosive ones drop nothing.
  if (b.type == '?')
    dropCapsule(g, cx, cy, true);
  else if ((b.type == 'n' || b.type == 's') && g.random.next() < CAPSULE_CHANCE)
    dropCapsule(g, cx, cy, false);

  if (b.type == 'x') explode(g, b);
}

// Called by damage once b is already marked broken. Neighbouring explosive bricks come back here
// through damage, so a chain spreads one timer delay at a time instead of recursing.
void explode(Game& g, Brick& b) {
  State& S = g.S;
  shakeStage(g, 10);
  flashStage(g);
  g.sound.boom();
  logEvent(g, "DETONATION", "HAZARD", "warn");
  ping(g, b.x + BW / 2, b.y + BH / 2, g.view == View::hud ? palette::HUD_RED : palette::WARM_PRIMARY_0, 110, 0.45, 6);

  // The step keeps the cell and the round it belongs to, never the brick: by the time it runs the
  // bricks may have been replaced by another round or emptied by the title screen.
  const int r = b.r, c = b.c;
  const uint64_t gen = S.gen;
  g.timers.setTimeout(
      [&g, r, c, gen] {
        State& S = g.S;
        if (S.gen != gen) return;
        for (int rr = r - 1; rr <= r + 1; ++rr)
          for (int cc = c - 1; cc <= c + 1; ++cc) {
            Brick* nb = S.brickAt(rr, cc);
            if (nb && nb->type != 'g') damage(g, *nb, true);
          }
      },
      BLAST_DELAY_MS);
}

void burst(Game& g, double x, double y, const std::string& color, int n, double speed) {
  auto& parts = g.S.parts;
  // The limit is tested before each spark, so a burst may be cut short: with room for 3, a call
  // for 14 adds 3.
  for (int i = 0; i < n && parts.size() < MAX_PARTS; ++i) {
    Particle p;
    const double a = g.rand(0, 2 * std::numbers::pi);
    const double v = g.rand(0.3 * speed, speed);
    p.x = x;
    p.y = y;
    p.vx = std::cos(a) * v;
    p.vy = std::sin(a) * v - 80;  // a small upward kick
    p.life = g.rand(0.4, 0.9);
    p.max = 0.9;
    p.size = g.rand(2, 5);
    p.color = color;
    p.rot = g.rand(0, 6);
    p.vr = g.rand(-10, 10);
    parts.push_back(std::move(p));
  }
}

void ping(Game& g, double x, double y, const std::string& color, double r, double life, double w) {
  Particle p;
  p.ring = true;
  p.x = x;
  p.y = y;
  p.color = color;
  p.r = r;
  p.w = w;
  p.life = life;
  // Life starts equal to max, so a ring begins at its full span, whereas a spark's life may start
  // below its max of 0.9.
  p.max = life;
  g.S.parts.push_back(std::move(p));
}

void popup(Game& g, double x, double y, std::string text, const std::string& color) {
  g.S.popups.push_back(Popup{x, y, std::move(text), color, 0});
}

}  // namespace zk
