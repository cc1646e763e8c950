// What the simulation tells the presentation and the Hall of Fame: banner texts, paddle inputs, actor
// factories and the board. Plain values and small hooks, so the animation and board code plug in later.
#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "game/modes.h"
#include "platform/pointer.h"

namespace zk {

class RiveActor;

// The text runs and the last trigger shared by both views' banner actors (they always agree, so the
// view can switch during a message). `fired` counts triggers so a repeated one is still seen.
struct Banner {
  std::string head;     // text run "headline"
  std::string sub;      // text run "sub"
  std::string trigger;  // last trigger fired: "flash", "enter" or "exit"
  int fired = 0;        // triggers fired so far
};

// Inputs of both views' paddle actors, set by the paddle step.
struct PaddleActors {
  double size = 20;     // number "size": the eased size parameter
  bool laser = false;   // bool "laser"
  bool magnet = false;  // bool "magnet"
  int hits = 0;         // trigger "hit", counted
};

// Makers and drivers of animation actors; unset members mean "no actor" and are skipped.
struct ActorHooks {
  std::function<std::shared_ptr<RiveActor>(char kind, View view)> makeCapsule;
  std::function<std::shared_ptr<RiveActor>(View view)> makeTitle;  // newTitle()
  std::function<void(RiveActor&, double dt)> advance;
  std::function<void(double dt)> advancePlay;    // paddle actors and legend chips; not while paused
  std::function<void(double dt)> advanceAlways;  // backdrop or orbits, and the banners; also while paused
  std::function<void(const Banner&)> banner;     // a trigger was fired: texts and trigger to both banners
};

// The Hall of Fame board as the game drives it. This base keeps only whether it is open, so the game
// can run (and be tested) without the real panel.
class Board {
 public:
  virtual ~Board() = default;
  virtual bool isOpen() const { return open_; }
  virtual bool isEntering() const { return false; }      // taking a name: presses outside it do nothing
  virtual bool typing() const { return false; }          // a text field has the keyboard
  virtual bool covers(double x, double y) const { return false; }  // a press the overlay handles itself
  virtual void key(const std::string& key) {}           // a key pressed while typing()
  virtual void text(const std::string& typed) {}        // typed or pasted text, while typing()
  virtual bool press(double x, double y) { return covers(x, y); }  // true: the overlay took the press
  virtual void hover(double x, double y) {}             // the pointer moved (stage units)
  virtual bool wheel(double x, double y, double dy) { return false; }  // true: the overlay scrolled
  virtual Cursor cursor() const { return Cursor::arrow; }  // the pointer's shape where it last moved
  // A controller's accept and back buttons during a name entry: send it, or leave it (as Enter and
  // Escape in the field).
  virtual void confirm() {}
  virtual void back() {}
  virtual nlohmann::json dump() const;                  // the board's part of the state dump
  virtual void show() { open_ = true; }                  // browse the list
  virtual void close() {
    open_ = false;
    if (auto done = std::exchange(done_, nullptr)) done();
  }
  // After a game: the final score and round number; done runs when the player closes the board.
  virtual void gameOver(long long score, int round, std::function<void()> done) {
    lastScore = score;
    lastRound = round;
    open_ = true;
    done_ = std::move(done);
  }

  long long lastScore = -1;  // what the last gameOver handed over
  int lastRound = -1;

 protected:
  bool open_ = false;
  std::function<void()> done_;
};

// The held-key set: key values down now, looked up without building strings.
using HeldKeys = std::set<std::string, std::less<>>;

}  // namespace zk
