// The player's settings (volumes, gentler flashes and motion, keys) and the options overlay that
// changes them: its rows, where each sits on the stage, and the input it takes while open.
#pragma once
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pointer.h"

namespace zk {

struct Game;
class Store;

// The four controls a player may move to other keys.
enum class Control : unsigned char { left, right, action, pause };
inline constexpr int CONTROLS = 4;

struct Settings {
  int master = 100, music = 100, effects = 100;  // whole percentages, steps of 10
  bool reduceFlashing = false;
  bool reduceMotion = false;
  // Each control's key value; letters are kept in lower case. The arrows, Enter and Escape work beside
  // them and cannot be taken.
  std::array<std::string, CONTROLS> keys{"a", "d", " ", "p"};

  const std::string& key(Control c) const { return keys[size_t(c)]; }
  bool operator==(const Settings&) const = default;
};

// Reads the settings from the store: a missing, unreadable or nonsense value counts as its default.
Settings readSettings(const Store& store);
// Writes each setting under its own key, only those that differ from before when given (a value the
// store could not read is not written over for another's change); a failing store only loses the change.
void writeSettings(Store& store, const Settings& s, const Settings* before = nullptr);
// The keys value as stored ({"left":"a",...}) and back; none for anything but four distinct, bindable keys.
std::string keysText(const std::array<std::string, CONTROLS>& keys);
std::optional<std::array<std::string, CONTROLS>> keysFrom(std::string_view text);

// What a key value is for besides the four controls, or none when it is free to bind. Letters count in
// either case.
std::optional<std::string_view> reservedFor(std::string_view key);
// A key value as the overlay shows it: "SPACE", "A", "LEFT SHIFT".
std::string keyLabel(std::string_view key);

// Whether key (in either case for letters, as the pause and action keys are read) is control c's.
bool isControlKey(const Settings& s, Control c, std::string_view key);

// The overlay's rows, top to bottom.
enum class OptionRow : unsigned char {
  master, music, effects, fullscreen, flashing, motion, left, right, action, pause, defaults, back
};
inline constexpr int OPTION_ROWS = 12;
std::string_view rowName(OptionRow r);    // "master", ... for the dump
std::string_view rowLabel(OptionRow r);   // "MASTER VOLUME", ... as shown
// The control a key row sets, or none.
std::optional<Control> controlOf(OptionRow r);

// The overlay's place on the stage (stage units); drawing and pointer hits share it.
struct OptionsLayout {
  static constexpr double X = 330, Y = 128, WIDTH = 540, HEAD = 70, ROW = 36, FOOT = 54;
  static constexpr double HEIGHT = HEAD + OPTION_ROWS * ROW + FOOT;
  static constexpr double PAD = 30;                    // left and right inside the panel
  static constexpr double VALUE_X = X + WIDTH - PAD - 170, VALUE_W = 170;  // the value column
  static constexpr double STEP_W = 34;                 // the value column's lower and raise ends
  static double rowTop(int i) { return Y + HEAD + i * ROW; }
  static bool inside(double x, double y) { return x >= X && x < X + WIDTH && y >= Y && y < Y + HEIGHT; }
  // The row under a stage point, or -1.
  static int rowAt(double x, double y);
};

// The overlay as it stands.
struct OptionsMenu {
  bool open = false;
  int row = 0;                       // the selected row
  std::optional<Control> rebinding; // waiting for the new key of this control
  std::string message;               // why the last key was refused; empty when none
  Cursor cursor = Cursor::arrow;     // the pointer's shape where it last moved
};

// The window's fullscreen switch as the game sees it. This base only keeps the flag (hosts without a
// window); the window host puts in one that switches the window.
class DisplayPort {
 public:
  virtual ~DisplayPort() = default;
  virtual bool fullscreen() const { return on_; }
  virtual void setFullscreen(bool on) { on_ = on; }

 protected:
  bool on_ = false;
};

// Opens the overlay (title screen with the Hall of Fame closed, or while paused); false when it may not.
bool openOptions(Game& g);
void closeOptions(Game& g);
// Input while the overlay is open: it takes all of it.
void optionsKey(Game& g, const std::string& key, bool repeat);
void optionsPointerMove(Game& g, double x, double y);
void optionsPointerDown(Game& g, double x, double y);
// Puts the settings into effect now (sound volumes, a shake under way) and, remembering, into the store.
void applySettings(Game& g, const Settings& s, bool remember = true);

// The stage's shake (at least amplitude, stage units) and its full-layer flash, as the settings allow:
// no shake with reduced motion; with reduced flashing a third as bright and at most three a second.
// FLASH_GAP is a little over a third of a second, so that no window of one second holds a fourth.
inline constexpr double FLASH = 0.35, REDUCED_FLASH = FLASH / 3, FLASH_GAP = 0.34;
// How bright hit flashes and blinking are drawn, 1 as designed.
inline double flashScale(const Settings& s) { return s.reduceFlashing ? 1.0 / 3 : 1.0; }
void shakeStage(Game& g, double amplitude);
void flashStage(Game& g);

// The overlay's part of the state dump.
nlohmann::json optionsDump(const Game& g);

}  // namespace zk
