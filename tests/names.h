// Modes and views by name in test messages and failures.
#pragma once
#include <ostream>

#include "game/modes.h"

namespace zk {

inline std::ostream& operator<<(std::ostream& os, Mode m) { return os << name(m); }
inline std::ostream& operator<<(std::ostream& os, View v) { return os << name(v); }

}  // namespace zk
