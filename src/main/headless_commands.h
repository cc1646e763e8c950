// Sub-commands of zenthrak-headless: each lives in its own src/main/headless_*.cpp and registers itself.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "main/script.h"  // number, integer

namespace zk::headless {

using Args = std::vector<std::string>;  // the arguments after the command's name
using Command = std::function<int(const Args&)>;

struct Registrar {
  Registrar(const char* name, const char* usage, Command run);
};

}  // namespace zk::headless

// ZK_HEADLESS_COMMAND(levels, "levels FROM TO    print rounds as JSON lines", [](const Args& a) { ... });
#define ZK_HEADLESS_COMMAND(name, usage, fn) \
  static const ::zk::headless::Registrar zkHeadlessCommand_##name(#name, usage, fn)
