// The board service's submissions: any body yields a clean entry or a refusal a player can read, and
// what is accepted is exactly what the ranking may store. The request log line of any path is one
// printable line.
#include <string>

#include "board/entry.h"
#include "board/service.h"
#include "fuzz/fuzz.h"

ZK_FUZZ_TARGET(board) {
  const std::string_view body = zk::fuzz::text(data, size);
  zk::board::Parsed p = zk::board::parseSubmission(body);
  if (p.entry) {
    const zk::board::Entry& e = *p.entry;
    ZK_FUZZ_CHECK(p.error.empty() && zk::board::nameAllowed(e.name));
    ZK_FUZZ_CHECK(e.score >= 1 && e.score <= zk::board::MAX_SCORE);
    ZK_FUZZ_CHECK(e.round >= 1 && e.round <= zk::board::MAX_ROUND);
    bool known = false;
    for (const char* pl : zk::board::PLATFORMS) known |= e.platform == pl;
    ZK_FUZZ_CHECK(known);
  } else {
    ZK_FUZZ_CHECK(!p.error.empty());
    for (char c : p.error) ZK_FUZZ_CHECK((c >= 'A' && c <= 'Z') || c == ' ' || c == ',');
  }
  const std::string line = zk::board::logLine("127.0.0.1", "POST", std::string(body), 400, 1.5);
  for (char c : line) ZK_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
}
