// The leaderboard client's answers: any status and body read as a result the panel can show as it is:
// at most twenty entries with numbers in range and printable names, or a failure with a readable text.
// Input: one byte of status, one byte choosing the request (even: fetch, odd: submit), then the body.
#include <string>

#include "fuzz/fuzz.h"
#include "leaderboard/client.h"
#include "leaderboard/field.h"

namespace {

void printable(const std::string& s, size_t maxChars) {
  const std::u32string cs = zk::decodeUtf8(s);
  ZK_FUZZ_CHECK(zk::encodeUtf8(cs) == s);  // valid UTF-8 as it stands
  ZK_FUZZ_CHECK(cs.size() <= maxChars);
  for (char32_t c : cs) ZK_FUZZ_CHECK(c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0));
}

void scores(const std::optional<zk::Scores>& list) {
  if (!list) return;
  ZK_FUZZ_CHECK(list->size() <= size_t(zk::TOP));
  for (const zk::ScoreEntry& e : *list) {
    ZK_FUZZ_CHECK(e.rank >= 1 && e.round >= 0 && e.score >= 0);
    printable(e.name, 32);
    printable(e.platform, 16);
  }
}

}  // namespace

ZK_FUZZ_TARGET(client) {
  if (size < 2) return;
  static const int STATUS[] = {200, 201, 204, 301, 400, 404, 409, 413, 429, 500, 502, 503};
  const int status = data[0] < 12 ? STATUS[data[0]] : 100 + data[0] * 2;
  const bool submit = data[1] % 2;
  const std::string_view body = zk::fuzz::text(data + 2, size - 2);
  const bool ok2xx = status >= 200 && status <= 299;
  if (submit) {
    zk::SubmitResult r = zk::LeaderboardClient::readSubmitAnswer(status, body);
    ZK_FUZZ_CHECK(r.ok == ok2xx);
    if (!r.ok) ZK_FUZZ_CHECK(!r.error.empty() && !r.rank && !r.scores);
    if (!r.ok) printable(r.error, 120);
    if (r.rank) ZK_FUZZ_CHECK(*r.rank >= 1);
    scores(r.scores);
  } else {
    zk::FetchResult r = zk::LeaderboardClient::readFetchAnswer(status, body);
    ZK_FUZZ_CHECK(r.ok == ok2xx);
    if (!r.ok) ZK_FUZZ_CHECK(!r.error.empty() && !r.scores);
    if (!r.ok) printable(r.error, 120);
    scores(r.scores);
  }
}
