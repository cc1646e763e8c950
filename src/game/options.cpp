// Settings in the store and the options overlay's input.
#include "game/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "game/flow.h"  // the pause banner's texts
#include "game/game.h"
#include "game/input.h"
#include "game/text.h"
#include "platform/store.h"

namespace zk {

namespace {

constexpr std::string_view KEY_MASTER = "zenthrak-volume-master", KEY_MUSIC = "zenthrak-volume-music",
                           KEY_EFFECTS = "zenthrak-volume-effects", KEY_FLASHING = "zenthrak-reduce-flashing",
                           KEY_MOTION = "zenthrak-reduce-motion", KEY_KEYS = "zenthrak-keys";
// In the order of Control, which indexes it. The names are also the members of the stored keys
// object, so renaming one makes keysFrom reject keys saved earlier.
constexpr std::string_view CONTROL_NAMES[CONTROLS] = {"left", "right", "action", "pause"};
constexpr size_t MAX_KEY = 32;  // bytes of one key value; the platform's names are far shorter

// A whole percentage 0..100, put on the nearest step of 10; none for anything else.
std::optional<int> percent(std::string_view s) {
  // 44 gives 49 / 10 * 10 = 40 and 45 gives 50. The top stays in range, since 100 gives 105 / 10 *
  // 10 = 100.
  const auto v = storedWhole(s, 100);
  if (!v) return std::nullopt;
  return int(*v + 5) / 10 * 10;
}

std::optional<bool> flag(std::string_view s) {
  const auto v = storedWhole(s, 1);
  if (!v) return std::nullopt;
  return *v == 1;
}

// The parser returns an optional, so a failed read and a text it rejects both end in the fallback.
template <class T, class Parse>
T stored(const Store& store, std::string_view key, T fallback, Parse parse) {
  Store::Read r = store.read(key);
  if (r.status != Store::Read::value) return fallback;
  return parse(r.text).value_or(fallback);
}

// Letters in lower case; every other key value as it is.
std::string folded(std::string_view key) {
  std::string k(key);
  // Only one-byte values are folded, so "A" becomes "a" while "Enter" keeps its capital. The cast
  // matters because isalpha and tolower are undefined for a negative char.
  if (k.size() == 1 && std::isalpha(static_cast<unsigned char>(k[0]))) k[0] = char(std::tolower(static_cast<unsigned char>(k[0])));
  return k;
}

bool sameKey(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

// Any row other than master and music yields effects, so callers check isVolume first.
int& volumeOf(Settings& s, OptionRow r) {
  return r == OptionRow::master ? s.master : r == OptionRow::music ? s.music : s.effects;
}
// Null means the row has no flag in Settings; fullscreen is such a row, as its state lives in
// g.display.
bool* flagOf(Settings& s, OptionRow r) {
  return r == OptionRow::flashing ? &s.reduceFlashing : r == OptionRow::motion ? &s.reduceMotion : nullptr;
}
bool isVolume(OptionRow r) { return r == OptionRow::master || r == OptionRow::music || r == OptionRow::effects; }

// Works on a copy so that applySettings can still compare with the old values. At 100 a further
// +10 is clamped back to 100, nothing differs and nothing is stored.
void step(Game& g, OptionRow r, int by) {
  Settings s = g.settings;
  int& v = volumeOf(s, r);
  v = std::clamp(v + by, 0, 100);
  applySettings(g, s);
}

// Takes only fullscreen, flashing and motion: for other rows flagOf is null and would be
// dereferenced below.
void flip(Game& g, OptionRow r) {
  if (r == OptionRow::fullscreen) {
    g.display->setFullscreen(!g.display->fullscreen());
    return;
  }
  Settings s = g.settings;
  bool* f = flagOf(s, r);
  *f = !*f;
  applySettings(g, s);
}

// Once key rows, defaults, back and volumes are sorted out, only the three rows flip accepts are
// left. A volume row does nothing here, since it needs a direction.
void activate(Game& g, OptionRow r) {
  OptionsMenu& m = g.options;
  m.message.clear();
  if (auto c = controlOf(r)) {
    m.rebinding = c;
  } else if (r == OptionRow::defaults) {
    // Resets volumes, flags and keys together; fullscreen is not part of Settings and stays as it
    // is.
    applySettings(g, Settings{});
  } else if (r == OptionRow::back) {
    closeOptions(g);
  } else if (!isVolume(r)) {
    flip(g, r);
  }
}

// The new key for the control being rebound, or the reason it is refused.
void bind(Game& g, const std::string& key) {
  OptionsMenu& m = g.options;
  const Control c = *m.rebinding;
  // Must come before the reservedFor check, which lists Escape and would refuse it instead of
  // cancelling.
  if (key == "Escape") {
    m.rebinding.reset();
    m.message.clear();
    return;
  }
  if (key.empty() || key.size() > MAX_KEY) return;
  std::optional<std::string_view> use = reservedFor(key);
  // Skips the control's own key, so pressing the present key again is accepted. The label relies
  // on the key rows following Control's order: i = 1 gives row 6 + 1, "RIGHT".
  for (int i = 0; i < CONTROLS && !use; ++i)
    if (Control(i) != c && sameKey(g.settings.keys[size_t(i)], key)) use = rowLabel(OptionRow(int(OptionRow::left) + i));
  if (use) {
    // Rebinding stays set after a refusal, so the player can try another key at once. Pressing "m"
    // shows "M IS ALREADY USED FOR SOUND".
    m.message = keyLabel(key) + " IS ALREADY USED FOR " + std::string(*use);
    return;
  }
  Settings s = g.settings;
  // Stored folded, because isControlKey compares left and right exactly: a stored "A" would not
  // match an unshifted press.
  s.keys[size_t(c)] = folded(key);
  applySettings(g, s);
  m.rebinding.reset();
  m.message.clear();
}

}  // namespace

Settings readSettings(const Store& store) {
  Settings s;
  s.master = stored(store, KEY_MASTER, s.master, percent);
  s.music = stored(store, KEY_MUSIC, s.music, percent);
  s.effects = stored(store, KEY_EFFECTS, s.effects, percent);
  s.reduceFlashing = stored(store, KEY_FLASHING, s.reduceFlashing, flag);
  s.reduceMotion = stored(store, KEY_MOTION, s.reduceMotion, flag);
  s.keys = stored(store, KEY_KEYS, s.keys, keysFrom);
  return s;
}

// Without before, all six values are written. The member pointer lets one lambda compare fields of
// different types.
void writeSettings(Store& store, const Settings& s, const Settings* before) {
  auto put = [&](std::string_view key, auto Settings::*member, const std::string& text) {
    if (!before || before->*member != s.*member) store.set(key, text);
  };
  put(KEY_MASTER, &Settings::master, std::to_string(s.master));
  put(KEY_MUSIC, &Settings::music, std::to_string(s.music));
  put(KEY_EFFECTS, &Settings::effects, std::to_string(s.effects));
  put(KEY_FLASHING, &Settings::reduceFlashing, s.reduceFlashing ? "1" : "0");
  put(KEY_MOTION, &Settings::reduceMotion, s.reduceMotion ? "1" : "0");
  put(KEY_KEYS, &Settings::keys, keysText(s.keys));
}

std::string keysText(const std::array<std::string, CONTROLS>& keys) {
  nlohmann::json j = nlohmann::json::object();
  for (int i = 0; i < CONTROLS; ++i) j[std::string(CONTROL_NAMES[i])] = keys[size_t(i)];
  return j.dump();
}

std::optional<std::array<std::string, CONTROLS>> keysFrom(std::string_view text) {
  // With exceptions switched off, broken text gives a discarded value, which is no object and
  // fails the next test.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  // Four members, with all four names found below, leaves no room for an unknown one.
  if (!j.is_object() || j.size() != CONTROLS) return std::nullopt;
  std::array<std::string, CONTROLS> keys;
  for (int i = 0; i < CONTROLS; ++i) {
    auto it = j.find(CONTROL_NAMES[i]);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    const std::string& k = it->get_ref<const std::string&>();
    if (k.empty() || k.size() > MAX_KEY || reservedFor(k)) return std::nullopt;
    // Comparing with the earlier controls covers each pair once. Left "A" and right "a" count as
    // the same key, so the whole set is refused rather than partly used.
    for (int o = 0; o < i; ++o)
      if (sameKey(keys[size_t(o)], k)) return std::nullopt;
    keys[size_t(i)] = folded(k);
  }
  return keys;
}

std::optional<std::string_view> reservedFor(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> FIXED[] = {
      {"ArrowLeft", "LEFT"}, {"ArrowRight", "RIGHT"},   {"Enter", "ACTION"},   {"Escape", "PAUSE"},
      {"v", "VIEW"},         {"m", "SOUND"},            {"h", "HALL OF FAME"}, {"o", "OPTIONS"},
      {"F1", "OPTIONS"},     {"ArrowUp", "THE MENUS"}, {"ArrowDown", "THE MENUS"}};
  // The table holds its letters in lower case, so "V" is found as "v". Longer names must match
  // exactly.
  const std::string k = folded(key);
  for (auto& [fixed, use] : FIXED)
    if (k == fixed) return use;
  return std::nullopt;
}

std::string keyLabel(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> NAMES[] = {
      {" ", "SPACE"},        {"ArrowLeft", "LEFT ARROW"}, {"ArrowRight", "RIGHT ARROW"}, {"ArrowUp", "UP ARROW"},
      {"ArrowDown", "DOWN ARROW"}, {"Escape", "ESC"}};
  for (auto& [k, label] : NAMES)
    if (key == k) return std::string(label);
  std::string s(key);
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));  // bytes above 127 stay
  return s;
}

bool isControlKey(const Settings& s, Control c, std::string_view key) {
  const std::string& mine = s.key(c);
  if (key == mine) return true;
  // Pause and action take a letter in either case; the paddle's letters only in lower case, so that
  // Shift or Caps Lock does not move it.
  return (c == Control::action || c == Control::pause) && sameKey(key, mine);
}

std::string_view rowName(OptionRow r) {
  constexpr std::string_view NAMES[OPTION_ROWS] = {"master", "music",  "effects", "fullscreen", "flashing", "motion",
                                                   "left",   "right",  "action",  "pause",      "defaults", "back"};
  return NAMES[size_t(r)];
}

std::string_view rowLabel(OptionRow r) {
  constexpr std::string_view LABELS[OPTION_ROWS] = {
      "MASTER VOLUME", "MUSIC VOLUME", "EFFECTS VOLUME", "FULLSCREEN", "REDUCED FLASHING", "REDUCED MOTION",
      "LEFT",          "RIGHT",        "ACTION",         "PAUSE",      "DEFAULTS",         "BACK"};
  return LABELS[size_t(r)];
}

// Subtraction works because left to pause are consecutive and in the same order in both enums:
// pause is 9 - 6 = 3.
std::optional<Control> controlOf(OptionRow r) {
  if (r >= OptionRow::left && r <= OptionRow::pause) return Control(int(r) - int(OptionRow::left));
  return std::nullopt;
}

int OptionsLayout::rowAt(double x, double y) {
  if (x < X + PAD / 2 || x >= X + WIDTH - PAD / 2) return -1;
  // Floor keeps points just above the first row out: y = 190 gives -8 / 36, which floors to -1,
  // while a plain cast would make it row 0. Row 0 covers 198 up to but not including 234.
  const double i = std::floor((y - (Y + HEAD)) / ROW);
  return i >= 0 && i < OPTION_ROWS ? int(i) : -1;
}

bool openOptions(Game& g) {
  const bool title = g.S.mode == Mode::title && !g.hallOfFame->isOpen();
  if (g.options.open || !(title || g.S.paused)) return false;
  // A fresh menu puts the selection back on the first row and drops any old message.
  g.options = OptionsMenu{};
  g.options.open = true;
  return true;
}

void closeOptions(Game& g) {
  g.options.open = false;
  g.options.rebinding.reset();
  g.options.message.clear();
  // The pause banner names the key that resumes; it may have changed. New texts, no new entrance.
  if (g.S.paused) setBannerText(g, "PAUSED", pauseHint(g));
}

void optionsKey(Game& g, const std::string& key, bool repeat) {
  OptionsMenu& m = g.options;
  // Comes first so that arrows, "o" or "m" reach bind and are refused with a reason instead of
  // acting on the menu. Repeats are dropped, so the key held down to start rebinding is not taken
  // as the answer.
  if (m.rebinding) {
    if (!repeat) bind(g, key);
    return;
  }
  const OptionRow r = OptionRow(m.row);
  if (key == "ArrowUp" || key == "ArrowDown") {
    // Up adds 11 rather than -1 because % keeps a negative sign: from row 0, (0 + 11) % 12 is 11,
    // and down from 11 gives 0.
    m.row = (m.row + (key == "ArrowUp" ? OPTION_ROWS - 1 : 1)) % OPTION_ROWS;
    m.message.clear();
  } else if (key == "ArrowLeft" || key == "ArrowRight") {
    // A held arrow keeps moving a volume, but a switch flips once per press, in whichever
    // direction, or it would flicker.
    if (isVolume(r)) step(g, r, key == "ArrowLeft" ? -10 : 10);
    else if (!repeat && (r == OptionRow::fullscreen || flagOf(g.settings, r))) flip(g, r);
  } else if (repeat) {
    return;
  } else if (key == " " || key == "Enter") {
    activate(g, r);
  } else if (key == "Escape" || sameKey(key, "o") || key == "F1") {
    closeOptions(g);
  } else if (sameKey(key, "m")) {
    soundKey(g);
  }
}

// The pointer only shapes itself over the rows: the selection follows presses and keys, never a
// resting pointer that a resize or fullscreen has put over another row.
void optionsPointerMove(Game& g, double x, double y) {
  g.pointerX = x;  // the paddle's target, as always: the game waits, but resumes toward the pointer
  g.options.cursor = OptionsLayout::rowAt(x, y) >= 0 ? Cursor::hand : Cursor::arrow;
}

void optionsPointerDown(Game& g, double x, double y) {
  OptionsMenu& m = g.options;
  // Tested before the panel's bounds, so a press outside while rebinding leaves the overlay open.
  if (m.rebinding) {  // a button is no key: the press only cancels
    m.rebinding.reset();
    m.message.clear();
    return;
  }
  if (!OptionsLayout::inside(x, y)) {
    closeOptions(g);
    return;
  }
  const int i = OptionsLayout::rowAt(x, y);
  if (i < 0) return;
  m.row = i;
  const OptionRow r = OptionRow(i);
  if (isVolume(r)) {
    using L = OptionsLayout;
    // The lower end spans 670 to 704 and the raise end 806 to 840. A press elsewhere on a volume
    // row only selects it.
    if (x >= L::VALUE_X && x < L::VALUE_X + L::STEP_W) step(g, r, -10);
    else if (x >= L::VALUE_X + L::VALUE_W - L::STEP_W && x < L::VALUE_X + L::VALUE_W) step(g, r, 10);
    return;
  }
  activate(g, r);
}

void applySettings(Game& g, const Settings& s, bool remember) {
  // The old settings are kept for writeSettings to compare with; with remember false the store is
  // left untouched.
  const Settings old = std::exchange(g.settings, s);
  g.sound.setVolumes(s.master, s.music, s.effects);
  if (s.reduceMotion) g.S.shake = 0;
  if (remember) writeSettings(g.store, s, &old);
}

void shakeStage(Game& g, double amplitude) {
  // Taking the larger value keeps a weak shake from cutting a stronger one short.
  if (!g.settings.reduceMotion) g.S.shake = std::max(g.S.shake, amplitude);
}

// Full flashes record their time too, so turning on reduced flashing just after one still waits
// out the gap. A dropped flash leaves flashedAt alone, so steady requests cannot put off the next:
// after one at 10.0, a request at 10.2 is dropped and one at 10.4 shows.
void flashStage(Game& g) {
  State& S = g.S;
  if (!g.settings.reduceFlashing) {
    S.flash = FLASH;
  } else if (S.time - S.flashedAt >= FLASH_GAP) {
    S.flash = REDUCED_FLASH;
  } else {
    return;
  }
  S.flashedAt = S.time;
}

// When no control is being rebound, "rebinding" is null rather than an empty string.
nlohmann::json optionsDump(const Game& g) {
  const Settings& s = g.settings;
  const OptionsMenu& m = g.options;
  nlohmann::json keys = nlohmann::json::object();
  for (int i = 0; i < CONTROLS; ++i) keys[std::string(CONTROL_NAMES[i])] = s.keys[size_t(i)];
  return {{"open", m.open},
          {"row", rowName(OptionRow(m.row))},
          {"rebinding", m.rebinding ? nlohmann::json(CONTROL_NAMES[size_t(*m.rebinding)]) : nlohmann::json()},
          {"message", m.message},
          {"master", s.master},
          {"music", s.music},
          {"effects", s.effects},
          {"fullscreen", g.display->fullscreen()},
          {"reduceFlashing", s.reduceFlashing},
          {"reduceMotion", s.reduceMotion},
          {"keys", keys}};
}

}  // namespace zk
