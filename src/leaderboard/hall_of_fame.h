// The Hall of Fame controller: browsing the top 20, the name entry after a qualifying game, the
// submission, and the panel drawn over every layer. The game reaches it through HallOfFamePort.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/hall_of_fame_port.h"
#include "game/modes.h"
#include "leaderboard/client.h"
#include "leaderboard/panel.h"
#include "platform/clock.h"

namespace zk {

class Timers;
class Store;
class Surface;
class Raster;

class HallOfFame : public HallOfFamePort {
 public:
  // view: the game's current view, read when the panel lays out and draws.
  HallOfFame(Timers& timers, Store& store, ClockFn clock, const View& view,
             std::unique_ptr<LeaderboardClient> client);
  ~HallOfFame() override;

  // HallOfFamePort.
  bool isOpen() const override { return state_ != "closed"; }
  bool isEntering() const override { return state_ == "entry"; }
  bool typing() const override { return state_ == "entry" && panel_.focused; }
  bool covers(double x, double y) const override;
  void show() override;
  void close() override;
  void gameOver(long long score, int round, std::function<void()> done) override;
  void key(const std::string& key) override;
  void text(const std::string& typed) override;
  bool press(double x, double y) override;
  void hover(double x, double y) override;
  bool wheel(double x, double y, double dy) override;
  Cursor cursor() const override;
  void confirm() override;
  void back() override;
  nlohmann::json dump() const override;

  // Host side: answers that came in (call between frames); the stage's width in screen pixels, for
  // the panel's pixel-thin lines; the panel over the top layer at `scale` pixels per stage unit.
  void poll();
  void settle(double ms);  // waits (real time) for every answer; tools and tests only
  void setStageWidth(double cssW);
  void draw(Surface& top, double scale);

  const std::string& state() const { return state_; }
  const PanelState& panel() const { return panel_; }
  const std::string& savedName() const { return savedName_; }
  std::optional<Rect> fieldRect() const;  // the name field while the form shows, stage units
  LeaderboardClient& client() { return *client_; }

 private:
  PanelLayout layout() const;
  void open(const char* state);
  void toList();
  void fill(const std::optional<Scores>& scores, long long highlight = 0);
  struct Pending {
    long long score;
    int round;
  };
  void submit();
  void submitted(unsigned gen, const std::string& name, const Pending& p, const SubmitResult& r);
  void leaveEntry();
  Hot hotAt(const PanelLayout& l, double x, double y) const;
  void focusField(bool selectAll);
  bool caretOn() const;
  void changed() { ++rev_; }

  Timers& timers_;
  Store& store_;
  ClockFn clock_;
  const View& view_;
  std::unique_ptr<LeaderboardClient> client_;

  std::string state_ = "closed";
  std::function<void()> onContinue_;
  std::optional<Pending> pending_;
  std::string savedName_;
  PanelState panel_;
  unsigned gen_ = 0;            // bumped when the panel opens or closes: older answers are dropped
  uint64_t focusTimer_ = 0;
  double blinkFrom_ = 0;        // caret blink phase starts here (ms)
  double px_ = 1;               // one screen pixel in stage units
  std::optional<std::pair<double, double>> pointer_;  // where the pointer last moved (stage units)

  // The panel's pixels, redrawn only when what it shows changes.
  unsigned rev_ = 1, drawnRev_ = 0;
  bool drawnCaret_ = false, drawnHud_ = true;
  double drawnScale_ = 0;
  std::unique_ptr<Raster> image_;
  int imageX_ = 0, imageY_ = 0;
};

// The factory the start-up sequence calls: origin empty means no service (the board reads offline).
std::unique_ptr<HallOfFame> createHallOfFame(Timers& timers, Store& store, ClockFn clock, const View& view,
                                        const std::string& origin);

}  // namespace zk
