// Stored values: whatever bytes sit in the store's files (not only what the game wrote), the hi-score
// reads as a number in range, the view as "hud" or "arcade", the name as a field's worth of UTF-8.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz.h"
#include "game/flow.h"
#include "game/game.h"
#include "game/scoring.h"
#include "leaderboard/field.h"

namespace {

struct Rig {
  std::filesystem::path dir;
  zk::Timers timers{[] { return 0.0; }};
  zk::Store store;
  zk::Random random;
  zk::Game game{zk::Services{timers, store, random, [] { return 0.0; }}};
  Rig() : dir(makeDir()), store(dir) {}
  ~Rig() { std::filesystem::remove_all(dir); }
  static std::filesystem::path makeDir() {
    std::string t = (std::filesystem::temp_directory_path() / "zk-fuzz-store-XXXXXX").string();
    ZK_FUZZ_CHECK(::mkdtemp(t.data()) != nullptr);
    return t;
  }
};

bool digitsOnly(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

}  // namespace

ZK_FUZZ_TARGET(store) {
  static Rig rig;
  const std::string_view bytes = zk::fuzz::text(data, size);
  for (const char* key : {"zenthrak-hi", "zenthrak-view", "zenthrak-name"})
    std::ofstream(rig.dir / key, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(size));

  auto got = rig.store.get("zenthrak-hi");
  ZK_FUZZ_CHECK(size > zk::Store::MAX_VALUE ? !got : got && *got == bytes);

  // The hi-score: digits, blanks around them allowed, none past HI_SCORE_MAX; anything else is none.
  const long long hi = zk::readHiScore(rig.game);
  ZK_FUZZ_CHECK(hi >= 0 && hi <= zk::HI_SCORE_MAX);
  const size_t a = bytes.find_first_not_of(" \t\r\n"), b = bytes.find_last_not_of(" \t\r\n");
  const std::string_view core = a == std::string_view::npos ? std::string_view{} : bytes.substr(a, b - a + 1);
  if (hi > 0) ZK_FUZZ_CHECK(digitsOnly(core) && std::to_string(hi) == core.substr(core.find_first_not_of('0')));
  if (!digitsOnly(core) || size > zk::Store::MAX_VALUE) ZK_FUZZ_CHECK(hi == 0);

  // The name goes into the entry field as it stands: valid UTF-8 of at most twelve characters.
  zk::TextField field;
  field.set(zk::fuzz::text(data, std::min(size, zk::Store::MAX_VALUE)));
  ZK_FUZZ_CHECK(field.chars().size() <= zk::TextField::MAX_CHARS);
  ZK_FUZZ_CHECK(zk::decodeUtf8(field.text()) == field.chars());

  const zk::View view = zk::readView(rig.store);
  ZK_FUZZ_CHECK(view == (bytes == "arcade" ? zk::View::arcade : zk::View::hud));
}
