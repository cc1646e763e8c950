// Capsule release: the weighted choice of a kind.
#include "game/capsules.h"

#include "game/game.h"

namespace zk {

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

  // Its two view actors (arcade, hud) are left empty until the animation layer can make them.
  Capsule cap;
  cap.k = chosen->key;
  cap.x = x;
  cap.y = y;
  cap.vy = CAPSULE_VY;
  S.caps.push_back(std::move(cap));
}

}  // namespace zk
