// Capsules: the weighted release, the fall and catch, every kind's effect and the effect countdown.
#include "game/capsules.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/game.h"
#include "game/palette.h"
#include "game/physics.h"
#include "game/scoring.h"
#include "game/bricks.h"

namespace zk {

// Every timed effect is started by a capsule kind.
static_assert(std::ranges::all_of(EFFECTS, [](const TimedEffect& e) {
  return std::ranges::any_of(KINDS, [&e](const Kind& k) { return k.key == e.kind; });
}));

namespace {

constexpr double CATCH_REACH = 30;  // beyond the paddle's half-width
constexpr double CAPSULE_HALF_H = 12;
constexpr double SPLIT_ANGLE = 0.45;  // multiball: each new ball's turn from its source
constexpr size_t SPLIT_SOURCES = 4;

void makeActors(Game& g, Capsule& cap) {
  if (!g.actors.makeCapsule) return;
  cap.arcade = g.actors.makeCapsule(cap.k, View::arcade);
  cap.hud = g.actors.makeCapsule(cap.k, View::hud);
}

// Turns gold into a brick that breaks at once, one brick every 45 ms, all on wall-clock timers.
void zapGold(Game& g) {
  State& S = g.S;
  const uint64_t gen = S.gen;
  int i = 0;
  for (const Brick& b : S.bricks) {
    if (!b.alive || b.type != 'g') continue;
    const int r = b.r, c = b.c;
    // The zap keeps the cell and the round, never the brick: the round may be gone when it fires.
    g.timers.setTimeout(
        [&g, r, c, gen] {
          State& S = g.S;
          if (S.gen != gen) return;
          Brick* br = S.brickAt(r, c);
          if (!br || br->type != 'g') return;
          br->type = 'n';
          br->color = 2;
          br->hp = 1;
          br->pts = 100;
          damage(g, *br, true);
          ping(g, br->x + BW / 2, br->y + BH / 2, g.view == View::hud ? palette::HUD_ORANGE : palette::WARM_PRIMARY_0, 40,
               0.4, 2);
        },
        ZAP_STEP_MS * i++);
  }
}

void multiball(Game& g) {
  State& S = g.S;
  std::vector<Ball> born;
  const size_t n = std::min(SPLIT_SOURCES, S.balls.size());
  for (size_t i = 0; i < n; ++i) {
    Ball& src = S.balls[i];
    if (src.stuck) launch(g, src);
    const double sp = std::hypot(src.vx, src.vy), a = std::atan2(src.vy, src.vx);
    for (double turn : {-SPLIT_ANGLE, SPLIT_ANGLE}) {
      Ball b;
      b.x = src.x;
      b.y = src.y;
      b.vx = std::cos(a + turn) * sp;
      b.vy = std::sin(a + turn) * sp;
      born.push_back(b);
    }
  }
  S.balls.insert(S.balls.end(), born.begin(), born.end());
}

}  // namespace

void dropCapsule(Game& g, double x, double y, bool rare) {
  State& S = g.S;
  if (S.caps.size() >= MAX_CAPS || S.balls.size() > MAX_BALLS_FOR_DROP) return;

  bool goldLeft = false;
  for (const Brick& b : S.bricks) goldLeft = goldLeft || (b.alive && b.type == 'g');

  auto inPool = [&](const Kind& k) { return !(rare && !k.good) && !(k.key == 'Z' && !goldLeft); };

  double total = 0;
  const Kind* first = nullptr;
  for (const Kind& k : KINDS)
    if (inPool(k)) {
      total += k.w;
      if (!first) first = &k;
    }

  // A roll on a boundary goes to the earlier kind; a roll that rounding leaves above 0 keeps the first.
  double roll = g.random.next() * total;
  const Kind* chosen = first;
  for (const Kind& k : KINDS) {
    if (!inPool(k)) continue;
    roll -= k.w;
    if (roll <= 0) {
      chosen = &k;
      break;
    }
  }

  Capsule cap;
  cap.k = chosen->key;
  cap.x = x;
  cap.y = y;
  cap.vy = CAPSULE_VY;
  makeActors(g, cap);
  S.caps.push_back(std::move(cap));
}

void applyCapsule(Game& g, char k) {
  State& S = g.S;
  const Kind* kd = kindOf(k);
  if (!kd) return;
  const std::string cls = kd->cls;
  g.sound.power(kd->good);
  addScore(g, kd->good ? 100 : 250);
  const char* color = g.view == View::hud ? (cls == "bad" ? palette::HUD_RED : cls == "size" ? palette::HUD_ORANGE : palette::HP_PRIMARY)
                                      : (kd->good ? palette::P_ACCENT : palette::WARM_ACCENT_0);
  popup(g, S.paddle.x, PADDLE_Y - 44, kd->name, color);
  logEvent(g, kd->name, std::string("CAPSULE ") + k, cls == "bad" ? "bad" : cls == "size" ? "warn" : "good");
  g.paddleActors.hits += 1;

  if (const TimedEffect* e = effectOf(k)) {
    S.effects.*e->timer = e->seconds;
    if (e->ends) S.effects.*e->ends = 0;
    if (e->paces) retime(g);
    return;
  }
  switch (k) {
    case 'E': S.paddle.target = SIZE.expand; break;
    case 'D': S.paddle.target = SIZE.shrink; break;
    case 'N': S.pending.push_back("next"); break;
    case 'K': S.pending.push_back("kill"); break;
    case 'Z': zapGold(g); break;
    case 'P':
      S.lives += 1;
      popup(g, S.paddle.x, PADDLE_Y - 70, "1UP!", palette::P_ACCENT);
      break;
    case 'M': multiball(g); break;
    default: break;
  }
}

void stepCapsules(Game& g, double dt, double half) {
  State& S = g.S;
  const bool catching = inRound(S.mode);
  // applyCapsule never adds or removes capsules, so the walk can hold its place by index.
  for (size_t i = 0; i < S.caps.size(); ++i) {
    Capsule& c = S.caps[i];
    c.y += CAPSULE_VY * dt;
    if (g.actors.advance) {
      if (c.arcade) g.actors.advance(*c.arcade, dt);
      if (c.hud) g.actors.advance(*c.hud, dt);
    }
    // Only a round in progress catches: a capsule still falling after the round or the game has ended
    // must not pay out (a life after GAME OVER).
    if (catching && c.y + CAPSULE_HALF_H >= PADDLE_Y - 12 && c.y - CAPSULE_HALF_H <= PADDLE_Y + 12 &&
        std::abs(c.x - S.paddle.x) <= half + CATCH_REACH) {
      c.got = true;
      applyCapsule(g, c.k);
    }
    if (c.got || c.y > H + 30) {
      c.dead = true;
      c.arcade.reset();
      c.hud.reset();
    }
  }
  std::erase_if(S.caps, [](const Capsule& c) { return c.dead; });
}

void countdownEffects(Game& g, double dt) {
  Effects& on = g.S.effects;
  for (const TimedEffect& e : EFFECTS) {
    double& left = on.*e.timer;
    if (!(left > 0)) continue;
    left = std::max(0.0, left - dt);
    if (left == 0 && e.paces) retime(g);
  }
}

}  // namespace zk
