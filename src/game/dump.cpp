// State dump: every field of S under the game's own names, plus the module values.
#include "game/dump.h"

#include "game/game.h"
#include "levels/level.h"

namespace zk {

namespace {

using json = nlohmann::json;

// The type goes out as a one-character string because the JSON library would store a bare char as
// its numeric code. "color" exists only for type 'n', so a reader has to test for the key first.
json brickJson(const Brick& b) {
  json j = {{"r", b.r},         {"c", b.c},   {"x", b.x}, {"y", b.y}, {"alive", b.alive}, {"hit", b.hit},
            {"type", std::string(1, b.type)}, {"pts", b.pts}};
  j["hp"] = b.hp == HP_INFINITE ? json() : json(b.hp);  // gold: infinite, which JSON cannot write
  if (b.type == 'n') j["color"] = b.color;
  return j;
}

json ballJson(const Ball& b) {
  // Starting from an explicit array makes an empty trail come out as [], where a default json
  // value would be null. Only the first trail.n entries of p are written.
  json trail = json::array();
  for (int i = 0; i < b.trail.n; ++i) trail.push_back({{"x", b.trail.p[i].x}, {"y", b.trail.p[i].y}});
  return {{"x", b.x},           {"y", b.y},         {"vx", b.vx},   {"vy", b.vy}, {"stuck", b.stuck},
          {"offset", b.offset}, {"trail", trail},   {"dead", b.dead}};
}

// Two shapes share the "parts" array. A ring carries "ring": true with r and w; every other
// particle has no "ring" key at all, so a missing key means an ordinary one with velocity, size
// and rotation.
json particleJson(const Particle& p) {
  if (p.ring)
    return {{"ring", true}, {"x", p.x}, {"y", p.y}, {"color", p.color}, {"r", p.r},
            {"w", p.w},     {"life", p.life}, {"max", p.max}};
  return {{"x", p.x},       {"y", p.y},       {"vx", p.vx},       {"vy", p.vy},   {"life", p.life},
          {"max", p.max},   {"size", p.size}, {"color", p.color}, {"rot", p.rot}, {"vr", p.vr}};
}

}  // namespace

json dumpState(const Game& g) {
  const State& S = g.S;
  // Made as arrays up front so that an empty list is written as [] and not null.
  json bricks = json::array(), balls = json::array(), caps = json::array(), bolts = json::array(),
       parts = json::array(), popups = json::array(), log = json::array();
  for (const Brick& b : S.bricks) bricks.push_back(brickJson(b));
  json grid;  // absent (null) until a round is loaded
  if (S.grid.rows > 0) {
    grid = json::object();
    // Cells with a negative entry are left out: an entry at row 2, column 5 appears under "2,5",
    // and a loaded grid with no entries is {} as opposed to null.
    for (int r = 0; r < S.grid.rows; ++r)
      for (int c = 0; c < COLS; ++c)
        if (int i = S.grid.at(r, c); i >= 0) grid[std::to_string(r) + "," + std::to_string(c)] = i;
  }
  for (const Ball& b : S.balls) balls.push_back(ballJson(b));
  for (const Capsule& c : S.caps)
    caps.push_back({{"k", std::string(1, c.k)}, {"x", c.x},     {"y", c.y},       {"vy", c.vy},
                    {"got", c.got},             {"dead", c.dead}, {"arcade", bool(c.arcade)}, {"hud", bool(c.hud)}});
  for (const Bolt& b : S.bolts) bolts.push_back({{"x", b.x}, {"y", b.y}, {"age", b.age}, {"dead", b.dead}});
  for (const Particle& p : S.parts) parts.push_back(particleJson(p));
  for (const Popup& p : S.popups) popups.push_back({{"x", p.x}, {"y", p.y}, {"text", p.text}, {"color", p.color}, {"t", p.t}});
  for (const LogEntry& e : S.log) log.push_back({{"t", e.t}, {"text", e.text}, {"cls", e.cls}, {"st", e.st}});

  json effects = json::object();
  // Each table row picks its own timer through the member pointer, so an effect added to EFFECTS
  // shows up here without a change; the laser row, for one, writes S.effects.laser under "laser".
  for (const TimedEffect& e : EFFECTS) effects[e.name] = S.effects.*e.timer;

  // The library turns a braced list into an object only while every element is a pair that starts
  // with a string; one entry of another shape would make the whole list an array.
  json s = {
      {"mode", std::string(name(S.mode))},
      {"score", S.score},
      {"lives", S.lives},
      {"round", S.round},
      {"nextLifeAt", S.nextLifeAt},
      {"bricks", bricks},
      {"grid", grid},
      {"balls", balls},
      {"caps", caps},
      {"bolts", bolts},
      {"parts", parts},
      {"popups", popups},
      {"paddle", {{"x", S.paddle.x}, {"size", S.paddle.size}, {"target", S.paddle.target}, {"vx", S.paddle.vx}}},
      {"fx", effects},
      {"sink", S.sink},
      {"pending", S.pending},
      {"shake", S.shake},
      {"flash", S.flash},
      {"time", S.time},
      {"modeT", S.modeT},
      {"laserCd", S.laserCd},
      {"hits", S.hits},
      {"returns", S.returns},
      {"paused", S.paused},
      {"runT", S.runT},
      {"log", log},
      {"hist", S.hist},
      {"histT", S.histT},
  };
  // What the drawing reads besides S.
  const Level& lv = levelFor(S.round);
  // The seed is null for a level that is not procedural.
  json level = {{"name", lv.name}, {"procedural", lv.procedural}, {"seed", lv.procedural ? json(lv.seed) : json()}};
  json sound = {{"ready", g.sound.ready()}, {"muted", g.sound.muted()}, {"trackName", g.sound.trackName()}};
  // "fired" rises by one with every fireBanner call, so a reader can tell a repeated trigger from
  // an old one even when "trigger" keeps the same text.
  json banner = {{"head", g.banner.head}, {"sub", g.banner.sub}, {"trigger", g.banner.trigger}, {"fired", g.banner.fired}};
  // The hallOfFame pointer is followed unchecked, so it must stay set; Game starts it with the
  // base port.
  return {{"S", s},
          {"view", std::string(name(g.view))},
          {"hiScore", g.hiScore},
          {"scale", g.scale},
          {"banner", banner},
          {"level", level},
          {"Sound", sound},
          {"board", g.hallOfFame->dump()},
          {"options", optionsDump(g)}};
}

// Both calls are virtual, so a derived panel that overrides just these two still reports its own
// state here. The body sits in this file because the port's header sees only the forward
// declaration of json.
json HallOfFamePort::dump() const { return {{"open", isOpen()}, {"entering", isEntering()}}; }

}  // namespace zk
