// Headless scripts: any text reads into time-ordered events or is refused with a message naming the line.
#include <cmath>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz.h"
#include "main/script.h"

ZK_FUZZ_TARGET(script) {
  std::vector<zk::headless::ScriptEvent> events;
  try {
    events = zk::headless::parseScript(zk::fuzz::text(data, size), "fuzz.txt");
  } catch (const std::runtime_error& e) {
    ZK_FUZZ_CHECK(std::string(e.what()).rfind("fuzz.txt", 0) == 0);
    return;
  }
  for (size_t i = 0; i < events.size(); i++) {
    const auto& e = events[i];
    ZK_FUZZ_CHECK(std::isfinite(e.ms) && !e.name.empty() && e.line >= 1);
    if (i) {
      const auto& p = events[i - 1];
      ZK_FUZZ_CHECK(p.ms < e.ms || (p.ms == e.ms && p.line < e.line));
    }
  }
}
