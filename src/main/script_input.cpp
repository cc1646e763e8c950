// Script input events, shared by the headless host and the window's scripted runs.
#include <cstdio>
#include <stdexcept>

#include "app/app.h"
#include "main/script.h"

namespace zk::headless {

namespace {
// The game's key names in scripts, with "Space" for " ".
std::string keyArg(const std::string& k) { return k == "Space" ? " " : k; }
}  // namespace

bool playInput(App& app, const ScriptEvent& e) {
  auto need = [&](size_t n) { needArgs(e, n); };
  const std::string& n = e.name;
  if (n == "keydown" || n == "keyup") {
    need(1);
    app.onKey(keyArg(e.args[0]), n == "keydown", e.args.size() > 1 && e.args[1] == "repeat");
  } else if (n == "pointermove" || n == "pointerdown") {
    need(2);
    double x = number(e.args[0], "x", -1e6, 1e6), y = number(e.args[1], "y", -1e6, 1e6);
    n == "pointermove" ? app.onPointerMove(x, y) : app.onPointerDown(x, y);
  } else if (n == "text") {
    app.onText(e.rest);  // to whatever has the keyboard: the name field, or nothing
  } else if (n == "wheel") {
    need(3);
    app.onWheel(number(e.args[0], "x", -1e6, 1e6), number(e.args[1], "y", -1e6, 1e6), number(e.args[2], "notches", -1e6, 1e6));
  } else if (n == "blur") {
    app.onBlur();
  } else if (n == "hook") {
    need(1);
    const HookMember* m = app.hookMember(e.args[0]);
    if (!m) throw std::runtime_error("script line " + std::to_string(e.line) + ": no hook member " + e.args[0]);
    nlohmann::json r = m->call({e.args.begin() + 1, e.args.end()});
    if (!r.is_null()) std::printf("%s\n", r.dump().c_str());
  } else {
    return false;
  }
  return true;
}

}  // namespace zk::headless
