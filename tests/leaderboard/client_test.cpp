// The leaderboard client against a real HTTP server on loopback: every kind of answer, the wire format,
// the origin rule and the platform tag.
#include "leaderboard/client.h"

#include <gtest/gtest.h>

#include "test_server.h"

namespace zk {
namespace {

using test::Answer;
using test::ScoreServer;

// Runs LeaderboardClient against a local server whose answers are scripted, and checks what the
// callbacks receive. Requests are asynchronous: a test scripts the answer with onGet or onPost,
// issues the request, calls settle to have the answer delivered, and only then reads the result
// its callback stored. fetchFrom packs the last three steps into one call with a new client, and
// gives back a default FetchResult when nothing came. The rules for URLs and platform tags are
// plain functions, tested from tables without a server.
FetchResult fetchFrom(const std::string& origin, HttpLimits limits = {}) {
  LeaderboardClient c(origin, "linux", limits);
  std::optional<FetchResult> got;
  c.fetchScores([&](const FetchResult& r) { got = r; });
  EXPECT_FALSE(got) << "answers never arrive inside the call";
  c.settle(10000);
  EXPECT_TRUE(got) << "no answer";
  return got.value_or(FetchResult{});
}

struct FetchCase {
  const char* what;
  Answer answer;
  bool ok;
  const char* error;  // exact message, or "" when ok; "*" when any message will do
  int rows;           // -1: no list
};

TEST(LeaderboardClient, EveryKindOfAnswerToAFetch) {
  const std::string markup = R"({"scores":[{"rank":1,"name":"<b>ACE</b><script>x</script>","round":3,"platform":"mac","score":10}]})";
  // These 60,000 brackets are expected to count as a success without a list, so their size is
  // accepted and only the depth is on trial. The 100 KiB body further down is the one refused for
  // its size.
  const std::string nested = std::string(30000, '[') + std::string(30000, ']');
  const FetchCase cases[] = {
      {"normal list", {200, test::scoresJson(3)}, true, "", 3},
      {"empty list", {200, R"({"scores":[]})"}, true, "", 0},
      {"19 entries", {200, test::scoresJson(19)}, true, "", 19},
      {"20 entries", {200, test::scoresJson(20)}, true, "", 20},
      {"more than 20 are cut to 20", {200, test::scoresJson(25)}, true, "", 20},
      {"success without scores", {200, "{}"}, true, "", -1},
      {"scores not a list", {200, R"({"scores":{"rank":1}})"}, true, "", -1},
      {"success that is not JSON", {200, "<html>ok</html>", "text/html"}, true, "", -1},
      {"malformed JSON", {200, R"({"scores":[{"rank":1,"name":)"}, true, "", -1},
      {"deeply nested JSON", {200, nested}, true, "", -1},
      {"404 HTML page", {404, "<html><body>Not Found</body></html>", "text/html"}, false, "HTTP 404", -1},
      {"500 with error", {500, R"({"error":"database unavailable"})"}, false, "database unavailable", -1},
      {"500 with empty error", {500, R"({"error":""})"}, false, "HTTP 500", -1},
      {"500 with a non-text error", {500, R"({"error":42})"}, false, "HTTP 500", -1},
      {"500 without JSON", {500, "Internal Server Error", "text/plain"}, false, "HTTP 500", -1},
      {"503 error with control characters", {503, R"({"error":"down\nfor\tmaintenance"})"}, false, "down for maintenance", -1},
      {"huge body", {200, R"({"scores":[],"pad":")" + std::string(100 * 1024, 'x') + "\"}"}, false, "*", -1},
      {"names with markup", {200, markup}, true, "", 1},
  };
  ScoreServer server;
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new onGet replaces the scripted answer, so one server does for the whole table.
    server.onGet(c.answer);
    FetchResult r = fetchFrom(server.origin());
    EXPECT_EQ(r.ok, c.ok);
    // The conversion to std::string makes this compare text; two const char pointers would be
    // compared by address.
    if (std::string(c.error) == "*") EXPECT_FALSE(r.error.empty());
    else EXPECT_EQ(r.error, c.error);
    // No list and an empty list are different results: rows of -1 wants scores unset, rows of 0
    // wants it set and empty.
    EXPECT_EQ(r.scores.has_value(), c.rows >= 0);
    if (r.scores && c.rows >= 0) {
      EXPECT_EQ(int(r.scores->size()), c.rows);
    }
  }
  server.onGet({200, markup});
  EXPECT_EQ(fetchFrom(server.origin()).scores->at(0).name, "<b>ACE</b><script>x</script>") << "plain text, kept as sent";
  server.onGet({200, R"({"scores":[],"pad":")" + std::string(100 * 1024, 'x') + "\"}"});
  // The table accepts any message for this body; here the message has to give the size as the
  // reason.
  EXPECT_NE(fetchFrom(server.origin()).error.find("too large"), std::string::npos);
}

TEST(LeaderboardClient, EntriesWithBadNumbersAreLeftOut) {
  // Only the first and last entries are whole numbers in range.
  const char* body = R"({"scores":[
    {"rank":1,"name":"OK1","round":4,"platform":"windows","score":5000},
    {"rank":-2,"name":"NEG","round":4,"platform":"linux","score":10},
    {"rank":2.5,"name":"FRAC","round":4,"platform":"linux","score":10},
    {"rank":"3","name":"TEXT","round":4,"platform":"linux","score":10},
    {"rank":4,"name":"NOSCORE","round":4,"platform":"linux"},
    {"rank":5,"name":"HUGE","round":4,"platform":"linux","score":1e300},
    {"rank":6,"name":"BIGINT","round":4,"platform":"linux","score":18446744073709551615},
    {"rank":7,"name":"NEGSCORE","round":4,"platform":"linux","score":-1},
    {"rank":8,"name":"NEGROUND","round":-4,"platform":"linux","score":1},
    "not an entry", null,
    {"rank":9.0,"name":42,"round":2.0,"platform":7,"score":1200.0}
  ]})";
  ScoreServer server;
  server.onGet({200, body});
  FetchResult r = fetchFrom(server.origin());
  ASSERT_TRUE(r.scores);
  // Twelve items were sent and ten are dropped one by one: a bad entry costs its own row, not the
  // list. Among them, 2.5 has a fraction, "3" is text, and 18446744073709551615 is beyond a signed
  // 64-bit integer.
  ASSERT_EQ(r.scores->size(), 2u);
  const ScoreEntry& a = r.scores->at(0);
  EXPECT_EQ(a.rank, 1);
  EXPECT_EQ(a.name, "OK1");
  EXPECT_EQ(a.round, 4);
  EXPECT_EQ(a.platform, "windows");
  EXPECT_EQ(a.score, 5000);
  const ScoreEntry& b = r.scores->at(1);
  // Sent as 9.0: a number written with a decimal point passes as long as its fraction is zero.
  EXPECT_EQ(b.rank, 9);
  EXPECT_EQ(b.score, 1200);
  EXPECT_EQ(b.name, "") << "a name that is not text shows as nothing";
  EXPECT_EQ(b.platform, "") << "an unknown platform (shown as WEB)";
}

TEST(LeaderboardClient, ConnectionRefusedAndSlowAnswers) {
  FetchResult refused = fetchFrom(test::refusedOrigin());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "no connection") << "ours, not the transport's";
  EXPECT_FALSE(refused.scores);

  // A slow answer: the caller goes on at once; the list comes later from poll().
  ScoreServer server;
  // The last value holds the answer back for 300 ms, long enough for the checks before settle to
  // find both requests still open.
  server.onGet({200, test::scoresJson(2), "application/json", 300});
  LeaderboardClient c(server.origin(), "linux");
  std::optional<FetchResult> first, second;
  c.fetchScores([&](const FetchResult& r) { first = r; });
  c.fetchScores([&](const FetchResult& r) { second = r; });
  // This poll comes well before the 300 ms are over, so it has nothing to deliver and neither
  // callback may have run.
  c.poll();
  EXPECT_FALSE(first || second);
  EXPECT_EQ(c.inFlight(), 2u) << "several requests in flight";
  c.settle(10000);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->scores->size(), 2u);
  EXPECT_EQ(second->scores->size(), 2u);

  // Slower than the whole-request limit: a failure, not a hang.
  server.onGet({200, test::scoresJson(2), "application/json", 800});
  // The answer takes 800 ms and the whole request may take 200, so the client has to give up
  // first.
  FetchResult late = fetchFrom(server.origin(), HttpLimits{200, 200, 64 * 1024});
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.error, "timed out");
}

// A busy service may store a score well after a list would have timed out: submissions wait longer,
// and one that still times out says so, since it may have arrived all the same.
TEST(LeaderboardClient, SubmissionsWaitLongerThanLists) {
  ScoreServer server;
  server.onGet({200, test::scoresJson(2), "application/json", 1500});
  server.onPost({200, R"({"rank":1,"scores":[]})", "application/json", 1500});
  // The second value is the one that matters here: 300 ms for the whole request, which the 1500 ms
  // answer overruns. The first, 4000, would have left it time.
  const HttpLimits lists{4000, 300, 64 * 1024};
  std::optional<FetchResult> fetched;
  std::optional<SubmitResult> patient, hasty;
  // The fourth argument limits submissions separately. On this one client the list fails at 300 ms
  // while the submission, with 20000 ms, outlasts the same 1500 ms delay.
  LeaderboardClient c(server.origin(), "linux", lists, 20000);
  c.fetchScores([&](const FetchResult& r) { fetched = r; });
  c.submitScore("ACE", 10, 1, [&](const SubmitResult& r) { patient = r; });
  // The same delay against a submission limit of 300 ms gives the timeout, which has a flag of its
  // own beside the message.
  LeaderboardClient quick(server.origin(), "linux", lists, 300);
  quick.submitScore("ACE", 10, 1, [&](const SubmitResult& r) { hasty = r; });
  c.settle(20000);
  quick.settle(20000);
  ASSERT_TRUE(fetched && patient && hasty);
  EXPECT_EQ(fetched->error, "timed out");
  EXPECT_TRUE(patient->ok) << patient->error;
  EXPECT_EQ(patient->rank, 1);
  EXPECT_FALSE(hasty->ok);
  EXPECT_TRUE(hasty->timedOut);
  EXPECT_EQ(hasty->error, "timed out");
  // The clients above had limits made up for the test; this compares the defaults.
  EXPECT_GT(SUBMIT_TIMEOUT_MS, HttpLimits{}.totalMs) << "the game's own limits";
}

TEST(LeaderboardClient, SubmissionWireFormat) {
  ScoreServer server;
  // substr(10) cuts the ten characters {"scores": off the generated text. What remains, the array
  // and the closing brace, completes the object begun here.
  server.onPost({200, R"({"rank":7,"scores":)" + test::scoresJson(3).substr(10)});
  LeaderboardClient c(server.origin(), "windows");
  std::optional<SubmitResult> got;
  c.submitScore("ACE", 34560, 12, [&](const SubmitResult& r) { got = r; });
  c.settle(10000);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok);
  EXPECT_EQ(got->rank, 7);
  ASSERT_TRUE(got->scores);
  EXPECT_EQ(got->scores->size(), 3u);
  auto sent = server.received();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].contentType, "application/json");
  // The body is compared as text, so the order of the keys and the lack of spaces are part of the
  // check. The platform comes from the client's constructor, not from the call.
  EXPECT_EQ(sent[0].body, R"({"name":"ACE","score":34560,"round":12,"platform":"windows"})");

  server.onPost({500, R"({"error":"name rejected"})"});
  // Without the reset, the assertion below would be satisfied by the earlier result even if no new
  // answer came.
  got.reset();
  c.submitScore("ACE", 1, 1, [&](const SubmitResult& r) { got = r; });
  c.settle(10000);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->error, "name rejected");

  // A GET carries no body and no content type.
  c.fetchScores([](const FetchResult&) {});
  c.settle(10000);
  sent = server.received();
  // received() lists requests in the order they came, so the last one is the fetch just made.
  EXPECT_EQ(sent.back().method, "GET");
  EXPECT_EQ(sent.back().body, "");
  EXPECT_EQ(sent.back().contentType, "");
}

TEST(LeaderboardClient, PlainHttpOnlyForLoopback) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://scores.example.com/api/scores", true},
      {"http://127.0.0.1:8787/api/scores", true},
      {"http://127.3.2.1/api/scores", true},
      {"http://localhost:8787/api/scores", true},
      {"http://[::1]:8787/api/scores", true},
      {"http://scores.example.com/api/scores", false},
      {"http://127.0.0.1.example.com/api/scores", false},
      {"http://10.0.0.1/api/scores", false},
      {"ftp://127.0.0.1/api/scores", false},
      {"file:///etc/passwd", false},
      {"/api/scores", false},
  };
  for (const Case& c : cases) EXPECT_EQ(urlProblem(c.url).empty(), c.allowed) << c.url;

  // A request to a plain-http origin elsewhere fails without touching the network.
  FetchResult r = fetchFrom("http://scores.example.com");
  EXPECT_FALSE(r.ok);
  // The word "loopback" shows that the URL rule stopped the request; a failed connection would
  // read differently.
  EXPECT_NE(r.error.find("loopback"), std::string::npos) << r.error;
  // No origin at all: the board is simply offline.
  EXPECT_FALSE(fetchFrom("").ok);
}

TEST(LeaderboardClient, PlatformTagAndOrigin) {
  struct Case {
    bool desktop;
    const char* ua;
    const char* tag;
  } cases[] = {
      {false, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "web"},
      {true, "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"},
      {true, "mozilla/5.0 (WINDOWS nt)", "windows"},
      {true, "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "mac"},
      {true, "Mozilla/5.0 (X11; Linux x86_64)", "linux"},
  };
  // The desktop flag decides first: a Windows user agent still gives "web" when it is false. With
  // it true, the user agent is searched without regard to case.
  for (const Case& c : cases) EXPECT_EQ(platformFor(c.desktop, c.ua), c.tag) << c.ua;
  EXPECT_EQ(platformTag(), "linux");
  // The trailing slash is dropped, so that appending a path such as /api/scores does not give two
  // slashes.
  EXPECT_EQ(LeaderboardClient("https://scores.example.com/", "linux").origin(), "https://scores.example.com");
  EXPECT_EQ(urlProblem(defaultBoardOrigin() + "/api/scores"), "") << "the build's origin is usable";
}

}  // namespace
}  // namespace zk
