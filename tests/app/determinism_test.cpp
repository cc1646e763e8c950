// The simulation's random sequence belongs to the simulation: a game that is drawn and heard plays
// exactly as one that is neither, number for number, so a recorded game can be played again anywhere.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "game/dump.h"
#include "game/flow.h"
#include "support.h"

namespace zk {
namespace {

// A busy game on a seeded sequence: shaking, a fizzing dynamite ball, sparks, the paddle chasing the
// pointer. Returns the state dump every 30 frames.
std::vector<nlohmann::json> play(bool drawAndHear) {
  test::World w;
  Random seeded(2027);
  w.random.setSource([&seeded] { return seeded.next(); });
  App app{Services{w.timers, w.store, w.random, w.clock.fn()}};
  app.drawing = drawAndHear;
  EXPECT_TRUE(app.startup(600, 1));
  Game& g = app.game();
  if (drawAndHear) g.sound.init();
  app.onKey(" ", true, false);
  app.onKey(" ", false, false);
  std::vector<nlohmann::json> dumps;
  double t = 1000;
  for (int f = 0; f < 600; ++f) {
    if (f % 120 == 10) g.S.shake = 12, g.S.effects.dynamite = 3;
    if (f % 40 == 0) app.onPointerMove(200 + 8 * (f % 100), 600);
    if (f % 90 == 30) app.onKey(" ", true, false), app.onKey(" ", false, false);
    t += 1000.0 / 60;
    w.clock.ms = t;
    w.timers.run();
    app.frame(t);
    if (f % 30 == 29) {
      nlohmann::json d = dumpState(g);
      d.erase("Sound");  // whether the output opened differs by design
      dumps.push_back(std::move(d));
    }
  }
  return dumps;
}

TEST(Determinism, DrawingAndSoundTakeNothingFromTheGamesRandomNumbers) {
  const auto quiet = play(false), shown = play(true);
  ASSERT_EQ(quiet.size(), shown.size());
  for (size_t i = 0; i < quiet.size(); ++i) ASSERT_EQ(quiet[i], shown[i]) << "frame " << 30 * (i + 1);
  EXPECT_GT(quiet.back()["S"]["parts"].size() + quiet.back()["S"]["score"].get<long long>(), 0u) << "a busy game";
}

}  // namespace
}  // namespace zk
