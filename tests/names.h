// Modes, views and settings by name in test messages and failures.
#pragma once
#include <ostream>

#include "game/modes.h"
#include "game/options.h"

namespace zk {

// These inserters sit in the enclosing namespace so that argument-dependent lookup finds them when
// the test library prints a failed comparison.
inline std::ostream& operator<<(std::ostream& os, Mode m) { return os << name(m); }
inline std::ostream& operator<<(std::ostream& os, View v) { return os << name(v); }
// Control values must run in the same order as the option rows from left onwards: value 0 prints
// the name of row left, value 2 that of the second row after it.
inline std::ostream& operator<<(std::ostream& os, Control c) { return os << rowName(OptionRow(int(OptionRow::left) + int(c))); }
inline std::ostream& operator<<(std::ostream& os, OptionRow r) { return os << rowName(r); }
inline std::ostream& operator<<(std::ostream& os, const Settings& s) {
  return os << "{volumes " << s.master << "/" << s.music << "/" << s.effects << ", flashing " << s.reduceFlashing
            << ", motion " << s.reduceMotion << ", keys " << keysText(s.keys) << "}";
}

}  // namespace zk
