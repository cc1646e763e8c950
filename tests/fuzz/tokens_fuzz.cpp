// The design-token file: any bytes load or fail with a message, and a failure leaves the tokens as they were.
#include <cstring>
#include <string>

#include "fuzz/fuzz.h"
#include "render/tokens.h"

ZK_FUZZ_TARGET(tokens) {
  const zk::Tokens before = zk::tokens;
  std::string error;
  if (zk::loadTokens(zk::fuzz::text(data, size), error)) {
    ZK_FUZZ_CHECK(error.empty());
  } else {
    ZK_FUZZ_CHECK(!error.empty());
    ZK_FUZZ_CHECK(std::memcmp(&before, &zk::tokens, sizeof before) == 0);
  }
  zk::tokens = before;
}
