// Ball, paddle and laser physics.
#include "game/physics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/flow.h"
#include "game/game.h"
#include "game/palette.h"
#include "game/scoring.h"
#include "game/bricks.h"

namespace zk {

namespace {

int cellOf(double v) { return int(std::floor(v)); }

bool held(const Game& g, std::string_view a, std::string_view b) {
  return g.keys.find(a) != g.keys.end() || g.keys.find(b) != g.keys.end();
}

// Puts a ball whose centre lies inside a live brick just outside its nearest open face (no brick, no wall
// behind it), heading away from that face. A brick closed on every side leaves the ball where it is.
void leaveBrick(Game& g, Ball& b, const Brick& br) {
  State& S = g.S;
  struct Face {
    int dr, dc;
    double x, y;
  } faces[] = {
      {-1, 0, b.x, br.y - BALL_R}, {1, 0, b.x, br.y + BH + BALL_R},
      {0, -1, br.x - BALL_R, b.y}, {0, 1, br.x + BW + BALL_R, b.y},
  };
  const Face* best = nullptr;
  double bestD = 0;
  for (const Face& f : faces) {
    if (S.brickAt(br.r + f.dr, br.c + f.dc)) continue;
    if (f.x - BALL_R < FIELD.left || f.x + BALL_R > FIELD.right || f.y - BALL_R < FIELD.top) continue;
    const double d = std::abs(f.x - b.x) + std::abs(f.y - b.y);
    if (!best || d < bestD) best = &f, bestD = d;
  }
  if (!best) return;
  b.x = best->x;
  b.y = best->y;
  if (best->dr) b.vy = best->dr * std::abs(b.vy);
  if (best->dc) b.vx = best->dc * std::abs(b.vx);
}

}  // namespace

double baseSpeed(const Game& g) {
  const State& S = g.S;
  double s = 400 + std::min(S.round, 10) * 18 + S.returns * 10;
  if (S.effects.slow > 0) s *= 0.72;
  if (S.effects.fast > 0) s *= 1.25;
  return std::min(s, MAX_BALL_SPEED);
}

void normalise(const Game& g, Ball& b) {
  const double sp = baseSpeed(g);
  double m = std::hypot(b.vx, b.vy);
  if (m == 0) m = 1;
  b.vx = b.vx / m * sp;
  b.vy = b.vy / m * sp;
  if (std::abs(b.vy) < MIN_VERTICAL * sp) {
    b.vy = (b.vy > 0 ? 1 : -1) * MIN_VERTICAL * sp;  // a flat ball leaves upward
    b.vx = (b.vx < 0 ? -1 : 1) * std::sqrt(sp * sp - b.vy * b.vy);
  }
}

void retime(Game& g) {
  for (Ball& b : g.S.balls)
    if (!b.stuck) normalise(g, b);
}

void launch(Game& g, Ball& b) {
  State& S = g.S;
  const double sp = baseSpeed(g);
  double angle = clamp(b.offset / (paddleWidth(S.paddle.size) / 2), -1.0, 1.0) * 0.9;
  if (b.offset == 0) angle += g.rand(-0.25, 0.25);
  b.stuck = false;
  b.vx = std::sin(angle) * sp;
  b.vy = -std::cos(angle) * sp;
  if (S.mode == Mode::ready) setMode(g, Mode::play);
  g.sound.launch();
}

void fireLaser(Game& g) {
  State& S = g.S;
  if (S.laserCd > 0) return;
  S.laserCd = LASER_COOLDOWN;
  const double a = (60 + 2.2 * S.paddle.size) / 2;  // the bar's ends, where the caps sit
  S.bolts.push_back(Bolt{S.paddle.x - a, BOLT_START_Y, 0, false});
  S.bolts.push_back(Bolt{S.paddle.x + a, BOLT_START_Y, 0, false});
  g.sound.laser();
}

void stepBall(Game& g, Ball& b, double dt, double half) {
  State& S = g.S;
  const double ox = b.x, oy = b.y;
  b.x += b.vx * dt;
  b.y += b.vy * dt;

  if (b.x - BALL_R < FIELD.left) {
    b.x = FIELD.left + BALL_R;
    b.vx = std::abs(b.vx);
    g.sound.wall();
  }
  if (b.x + BALL_R > FIELD.right) {
    b.x = FIELD.right - BALL_R;
    b.vx = -std::abs(b.vx);
    g.sound.wall();
  }
  if (b.y - BALL_R < FIELD.top) {
    b.y = FIELD.top + BALL_R;
    b.vy = std::abs(b.vy);
    g.sound.wall();
  }
  if (b.y - BALL_R > FIELD.bottom) {
    b.dead = true;
    return;
  }

  // Paddle: only a ball arriving from above is returned.
  const Paddle& pd = S.paddle;
  if (b.vy > 0 && b.y + BALL_R >= PADDLE_TOP && oy + BALL_R <= PADDLE_TOP + 8 &&
      std::abs(b.x - pd.x) <= half + BALL_R) {
    b.y = PADDLE_TOP - BALL_R;
    S.returns += 1;
    if (S.returns % 8 == 0) {
      const double v = std::floor(baseSpeed(g) + 0.5);
      logEvent(g, v >= MAX_BALL_SPEED ? std::string("VELOCITY CAP") : "VELOCITY " + std::to_string(int(v)), "BALL",
               "warn");
    }
    const double off = clamp((b.x - pd.x) / half, -1.0, 1.0);
    const double sp = baseSpeed(g);
    const double angle = off * 1.05 + clamp(pd.vx / 4000, -0.15, 0.15);
    b.vx = std::sin(angle) * sp;
    b.vy = -std::abs(std::cos(angle) * sp);
    normalise(g, b);
    g.paddleActors.hits += 1;
    g.sound.paddle();
    if (S.effects.catch_ > 0) {
      b.stuck = true;
      b.offset = b.x - pd.x;
    }
    if (g.bounceTap) g.bounceTap(b);
    return;
  }

  // Bricks in the cells the ball's bounding square overlaps, row by row, left to right.
  struct Contact {
    Brick* br;
    double dx, dy;  // centre minus the brick's nearest point
  };
  Contact contacts[4];
  int n = 0;
  const int c0 = cellOf((b.x - BALL_R - FIELD.left) / BW), c1 = cellOf((b.x + BALL_R - FIELD.left) / BW);
  const int r0 = cellOf((b.y - BALL_R - BRICK_TOP - S.sink) / BH), r1 = cellOf((b.y + BALL_R - BRICK_TOP - S.sink) / BH);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      Brick* br = S.brickAt(r, c);
      if (!br) continue;
      const double dx = b.x - clamp(b.x, br->x, br->x + BW);
      const double dy = b.y - clamp(b.y, br->y, br->y + BH);
      if (dx * dx + dy * dy > BALL_R * BALL_R) continue;
      contacts[n++] = {br, dx, dy};
    }
  if (n == 0) return;

  // A brickthrough ball passes every brick but gold; the first brick it cannot pass is the one it bounces
  // off. In an inner corner that brick may be the one the ball slides along while it sinks into the
  // diagonal one (a slot beside gold above gold): bounce off the brick it is deepest in instead.
  auto passes = [&](const Contact& k) { return S.effects.mega > 0 && k.br->type != 'g'; };
  auto depth2 = [](const Contact& k) { return k.dx * k.dx + k.dy * k.dy; };
  int bounce = -1;
  for (int i = 0; i < n; ++i) {
    if (passes(contacts[i])) continue;
    if (bounce < 0) {
      bounce = i;
    } else {
      const Brick& a = *contacts[bounce].br;
      const Brick& d = *contacts[i].br;
      if (d.r != a.r && d.c != a.c && depth2(contacts[i]) < depth2(contacts[bounce])) bounce = i;
    }
  }

  for (int i = 0; i < n; ++i) {
    const bool mega = passes(contacts[i]);
    if (!mega && i != bounce) continue;  // a ball strikes at most one brick it bounces off per sub-step
    Brick* br = contacts[i].br;
    const double dx = contacts[i].dx, dy = contacts[i].dy;
    S.hits += 1;
    if (S.effects.dynamite > 0) {
      S.effects.dynamite = 0;
      explode(g, *br);
    }
    damage(g, *br, mega);
    if (mega) continue;

    const int fromX = ox < br->x ? -1 : (ox > br->x + BW ? 1 : 0);
    const int fromY = oy < br->y ? -1 : (oy > br->y + BH ? 1 : 0);
    bool vertical = fromY != 0 && (fromX == 0 || std::abs(dy) >= std::abs(dx));
    // At the joint of two bricks the "corner" is not a corner: the face it would bounce off is covered
    // by the neighbour, and bouncing off it would push the ball into that neighbour (and, with gold,
    // trap it there). Take the other face of the corner when that one is open.
    if (fromX != 0 && fromY != 0) {
      const bool coveredX = S.brickAt(br->r, br->c + fromX) != nullptr;
      const bool coveredY = S.brickAt(br->r + fromY, br->c) != nullptr;
      if (vertical && coveredY && !coveredX) vertical = false;
      else if (!vertical && coveredX && !coveredY) vertical = true;
    }
    if (vertical) {
      b.vy = fromY * std::abs(b.vy);
      b.y = fromY < 0 ? br->y - BALL_R : br->y + BH + BALL_R;
    } else if (fromX != 0) {
      b.vx = fromX * std::abs(b.vx);
      b.x = fromX < 0 ? br->x - BALL_R : br->x + BW + BALL_R;
    } else {
      b.vy = -b.vy;
      b.x = ox;
      b.y = oy;
    }
    // Wherever the bounce put the centre, it must not be inside a live brick: from there every later
    // sub-step would only strike that brick again (gold for good).
    if (Brick* in = S.brickAt(cellOf((b.y - BRICK_TOP - S.sink) / BH), cellOf((b.x - FIELD.left) / BW));
        in && b.x > in->x && b.x < in->x + BW && b.y > in->y && b.y < in->y + BH)
      leaveBrick(g, b, *in);
    if (br->type == 'g') {
      const double a = g.rand(-0.08, 0.08);
      const double vx = b.vx * std::cos(a) - b.vy * std::sin(a);
      const double vy = b.vx * std::sin(a) + b.vy * std::cos(a);
      b.vx = vx;
      b.vy = vy;
    }
    normalise(g, b);
    if (g.bounceTap) g.bounceTap(b);
    return;
  }
}

double stepPaddle(Game& g, double dt) {
  State& S = g.S;
  Paddle& pd = S.paddle;
  const double oldX = pd.x;
  pd.size += (pd.target - pd.size) * std::min(1.0, 10 * dt);
  const double half = paddleWidth(pd.size) / 2;
  if (held(g, "ArrowLeft", g.settings.key(Control::left))) {
    pd.x -= PADDLE_KEY_SPEED * dt;
    g.pointerX.reset();
  }
  if (held(g, "ArrowRight", g.settings.key(Control::right))) {
    pd.x += PADDLE_KEY_SPEED * dt;
    g.pointerX.reset();
  }
  if (g.pointerX) pd.x += (*g.pointerX - pd.x) * std::min(1.0, 30 * dt);
  pd.x = clamp(pd.x, FIELD.left + half, FIELD.right - half);
  pd.vx = (pd.x - oldX) / std::max(dt, 0.0001);

  g.paddleActors.size = pd.size;
  g.paddleActors.laser = S.effects.laser > 0;
  g.paddleActors.magnet = S.effects.catch_ > 0;
  return half;
}

void stepBalls(Game& g, double dt, double half) {
  State& S = g.S;
  const bool gravity = S.effects.gravity > 0, repel = S.effects.repel > 0;
  for (size_t i = 0; i < S.balls.size(); ++i) {
    Ball& b = S.balls[i];
    if (b.stuck) {
      b.x = S.paddle.x + b.offset;
      b.y = PADDLE_TOP - BALL_R;
      b.trail.clear();
      continue;
    }
    b.trail.push({b.x, b.y});
    if (gravity) b.vy += GRAVITY * dt;
    if (repel && b.vy > 0 && b.y > REPEL_ZONE_Y) {
      const double dx = b.x - S.paddle.x;
      const double k = clamp(1 - std::abs(dx) / REPEL_REACH, 0.0, 1.0);
      b.vx += (dx >= 0 ? 1 : -1) * REPEL_PUSH * dt * k;
    }
    double sp = std::hypot(b.vx, b.vy);
    if ((gravity || repel) && sp > MAX_BALL_SPEED) {
      b.vx *= MAX_BALL_SPEED / sp;
      b.vy *= MAX_BALL_SPEED / sp;
      sp = MAX_BALL_SPEED;
    }
    const int steps = std::max(1, int(std::ceil(sp * dt / SUB_STEP)));
    for (int k = 0; k < steps && !b.dead && !b.stuck; ++k) stepBall(g, b, dt / steps, half);
  }
}

void removeDeadBalls(Game& g) {
  State& S = g.S;
  const size_t before = S.balls.size();
  std::erase_if(S.balls, [](const Ball& b) { return b.dead; });
  if (before > 0 && S.balls.empty() && inRound(S.mode)) loseLife(g);
}

void stepSink(Game& g, double dt) {
  State& S = g.S;
  if (!(S.effects.quicksand > 0) || S.mode != Mode::play) return;
  double lowest = 0;
  for (const Brick& b : S.bricks)
    if (b.alive) lowest = std::max(lowest, BRICK_TOP + BH * (b.r + 1));
  S.sink = std::min(S.sink + SINK_RATE * dt, std::max(S.sink, SINK_STOP - lowest));
}

void placeBricks(Game& g) {
  State& S = g.S;
  for (Brick& b : S.bricks) b.y = BRICK_TOP + BH * b.r + S.sink;
}

void stepBolts(Game& g, double dt) {
  State& S = g.S;
  for (Bolt& bo : S.bolts) {
    const double from = bo.y;
    bo.y -= BOLT_SPEED * dt;
    bo.age += dt;
    // The head sweeps its whole path of this frame, nearest row first: at a long frame a single point
    // would jump a 24-unit row.
    const int c = cellOf((bo.x - FIELD.left) / BW);
    const int rFrom = cellOf((from - BRICK_TOP - S.sink) / BH);
    const int rTo = cellOf((std::max(bo.y, FIELD.top) - BRICK_TOP - S.sink) / BH);
    Brick* br = nullptr;
    for (int r = rFrom; r >= rTo && !br; --r) br = S.brickAt(r, c);
    if (!br) {
      if (bo.y < FIELD.top) bo.dead = true;
      continue;
    }
    bo.y = std::max(bo.y, br->y + BH);  // the head stops where it struck
    damage(g, *br);
    bo.dead = true;
    if (g.view == View::hud)
      ping(g, bo.x, br->y + BH, palette::HP_ACCENT, 18);
    else
      burst(g, bo.x, bo.y, palette::WARM_PRIMARY_0, 4, 120);
  }
  std::erase_if(S.bolts, [](const Bolt& b) { return b.dead; });
}

void stepParticles(Game& g, double dt) {
  State& S = g.S;
  for (Particle& p : S.parts) {
    p.life -= dt;
    if (p.ring) continue;
    p.vy += SPARK_GRAVITY * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
    p.rot += p.vr * dt;
  }
  std::erase_if(S.parts, [](const Particle& p) { return p.life <= 0; });
  for (Popup& p : S.popups) p.t += dt;
  std::erase_if(S.popups, [](const Popup& p) { return p.t >= POPUP_LIFE; });
  for (Brick& b : S.bricks)
    if (b.hit > 0) b.hit = std::max(0.0, b.hit - HIT_FLASH_DECAY * dt);
}

}  // namespace zk
