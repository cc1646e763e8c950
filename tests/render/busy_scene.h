// The busy scene the frame benchmarks time and the allocation test draws: a full wall, many balls with
// trails, sparks, rings, bolts, popups, effects, shake and flash; in the HUD a full ledger and history too.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "game/game.h"
#include "game/palette.h"
#include "game/brick.h"

namespace zk::test {

inline void busyScene(Game& g, View view) {
  g.view = view;
  g.utc = [] { return 1709251199000.0; };
  State& S = g.S;
  S.mode = Mode::play;
  S.score = 48210;
  S.lives = 5;
  S.round = 6;
  // A full wall: silver, gold, eight rainbow rows, explosives and mystery bricks.
  for (int r = 0; r < 11; ++r)
    for (int c = 0; c < 12; ++c) {
      Brick b;
      b.r = r, b.c = c;
      b.x = FIELD.left + BW * c, b.y = BRICK_TOP + BH * r;
      b.type = r == 0 ? 's' : r == 1 ? 'g' : r == 10 ? (c % 2 ? 'x' : '?') : 'n';
      b.color = (r + c) % 8;
      b.hp = r == 0 ? 1 + c % 3 : 1;
      b.hit = c % 5 == 0 ? 0.5 : 0;
      S.bricks.push_back(b);
    }
  for (int i = 0; i < 24; ++i) {
    Ball b;
    b.x = 300 + 25 * i, b.y = 420 + 120 * std::sin(i);
    const double speed = 400 + 12 * i, a = -0.5 - 0.1 * i;  // from cool to capped, for the HUD's heat
    b.vx = speed * std::cos(a), b.vy = speed * std::sin(a);
    for (int k = 0; k < Trail::MAX; ++k) b.trail.push({b.x - 3.0 * (12 - k), b.y + 4.0 * (12 - k)});
    S.balls.push_back(b);
  }
  for (int i = 0; i < 640; ++i) {
    Particle p;
    p.x = 290 + std::fmod(i * 37.0, 620), p.y = 120 + std::fmod(i * 53.0, 560);
    p.size = 2 + i % 4, p.life = 0.2 + 0.7 * std::fmod(i * 0.13, 1), p.max = 0.9, p.rot = i;
    p.color = palette::RAINBOW_BASE[i % 8];
    S.parts.push_back(p);
  }
  for (int i = 0; i < 12; ++i) {
    Particle p;
    p.ring = true, p.x = 320 + 50 * i, p.y = 300, p.r = 60, p.w = 3, p.life = 0.2, p.max = 0.35;
    p.color = palette::WARM_ACCENT_1;
    S.parts.push_back(p);
  }
  for (int i = 0; i < 8; ++i) S.bolts.push_back({400.0 + 40 * i, 500.0 - 30 * i, 0.3, false});
  for (int i = 0; i < 6; ++i) S.popups.push_back({350.0 + 90 * i, 600, "+" + std::to_string(100 * (i + 1)), palette::P_TEXT, 0.1 * i});
  S.effects.laser = 8, S.effects.catch_ = 4, S.effects.dynamite = 12;
  S.shake = 6, S.flash = 0.2;
  if (view == View::hud) {
    // The HUD's panels full: a generated round, four effects, a long ledger, a busy history.
    S.round = 8;
    S.effects.slow = 6;
    for (int i = 0; i < 40; ++i)
      S.log.push_back({3.5 * i, i % 3 ? "BRICK CHAIN x" + std::to_string(i) : "CAPSULE MAGNETISM ENGAGED", "BALL",
                       i % 4 == 0 ? "good" : i % 4 == 1 ? "bad" : i % 4 == 2 ? "warn" : "info"});
    for (int i = 0; i < HIST_LEN; ++i) S.hist[size_t(i)] = (i * 7) % 11;
  }
}

// A frame's worth of change without the game's update: time runs, sparks spin, timers run down and the
// balls drift, so every changing text changes.
inline void busyStep(Game& g) {
  State& S = g.S;
  S.time += 1.0 / 60;
  for (Particle& p : S.parts) p.rot += 0.1;
  for (double* t : {&S.effects.laser, &S.effects.catch_, &S.effects.dynamite, &S.effects.slow})
    if (*t > 0) *t = std::max(0.01, *t - 1.0 / 60);
  for (Ball& b : S.balls) b.x += b.x < 900 ? 0.37 : -300;
}

}  // namespace zk::test
