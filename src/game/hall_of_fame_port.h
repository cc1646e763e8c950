// The Hall of Fame as the game sees it: open or not, taking a name or not, and the input it takes.
#pragma once
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>

#include "platform/pointer.h"

namespace zk {

// The Hall of Fame as the game drives it. This base keeps only whether it is open, so the game can run
// (and be tested) without the real panel.
class HallOfFamePort {
 public:
  virtual ~HallOfFamePort() = default;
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
  virtual nlohmann::json dump() const;                  // its part of the state dump
  virtual void show() { open_ = true; }                  // browse the list
  virtual void close() {
    open_ = false;
    if (auto done = std::exchange(done_, nullptr)) done();
  }
  // After a game: the final score and round number; done runs when the player closes the Hall of Fame.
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

}  // namespace zk
