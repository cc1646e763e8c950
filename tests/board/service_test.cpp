// The board over real HTTP: ranking and ties, rank below the top, refusals, size cap, 404/405, limits,
// and what hostile clients send: encoded bodies, smuggled requests, pipelines, forwarded addresses.
#include <brotli/encode.h>

#include <regex>
#include <sstream>

#include "board/backend.h"

namespace zk::board::test {
namespace {

using Scores = Backend;

std::vector<std::string> names(const nlohmann::ordered_json& scores) {
  std::vector<std::string> out;
  for (auto& e : scores) out.push_back(e["name"]);
  return out;
}

TEST_P(Scores, BestFirstTiesInOrderOfArrivalAndRankBelowTheTop) {
  harness::Board board(freshDb(), {"--rate-limit", "0"});
  int port = board.port();

  Reply empty = request(port, "GET", "/api/scores");
  ASSERT_EQ(empty.status, 200) << empty.raw;
  EXPECT_EQ(empty.raw, R"({"scores":[]})");

  struct Step {
    const char* name;
    long long score;
    int rank;  // answered rank
  } steps[] = {
      {"MID", 5000, 1}, {"TOP", 9000, 1}, {"TIE", 5000, 3},   // an equal score ranks below the one there
      {"LOW", 100, 4},  {"TIE2", 5000, 4}, {"TOP2", 9000, 2},
  };
  for (auto& s : steps) {
    Reply r = submit(port, s.name, s.score);
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["rank"], s.rank) << s.name;
  }
  Reply list = request(port, "GET", "/api/scores");
  std::vector<std::string> want = {"TOP", "TOP2", "MID", "TIE", "TIE2", "LOW"};
  EXPECT_EQ(names(list.body["scores"]), want);
  // Entries carry exactly the client's members, in its order, and ranks 1..n.
  EXPECT_EQ(list.body["scores"][0].dump(), R"({"rank":1,"name":"TOP","round":3,"platform":"linux","score":9000})");
  for (std::size_t i = 0; i < list.body["scores"].size(); ++i) EXPECT_EQ(list.body["scores"][i]["rank"], i + 1);

  // Fill to 21 entries; a score below all of them is stored and told its true rank, outside the list.
  for (int i = 0; i < 15; ++i) ASSERT_EQ(submit(port, "F" + std::to_string(i), 200 + i).status, 200);
  Reply low = submit(port, "LAST", 1);
  ASSERT_EQ(low.status, 200) << low.raw;
  EXPECT_EQ(low.body["rank"], 22);  // all 21 earlier entries are above it
  ASSERT_EQ(low.body["scores"].size(), 20u);
  EXPECT_EQ(low.body["scores"][19]["rank"], 20);
  EXPECT_EQ(request(port, "GET", "/api/scores").body["scores"], low.body["scores"]);
}

TEST_P(Scores, RefusesBadSubmissionsAndStoresNothing) {
  std::string db = freshDb();
  harness::Board board(db, {"--rate-limit", "0"});
  struct Case {
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {"", 400, "BODY MUST BE JSON"},
      {"{\"name\":\"ACE\"", 400, "BODY MUST BE JSON"},
      {"[1,2]", 400, "BODY MUST BE AN OBJECT"},
      {R"({"name":"ACE","score":5,"round":1})", 400, "EXPECTED NAME, SCORE, ROUND AND PLATFORM"},
      {R"({"name":"ACE","score":5,"round":1,"platform":"web","x":1})", 400, "EXPECTED NAME, SCORE, ROUND AND PLATFORM"},
      {R"({"name":"ACE","score":5,"round":1,"platform":"web","name":"BOB"})", 400,
       "EXPECTED NAME, SCORE, ROUND AND PLATFORM"},
      {submission("ace", 5), 400, "NAME NOT ALLOWED"},
      {submission("", 5), 400, "NAME NOT ALLOWED"},
      {submission(" ACE", 5), 400, "NAME NOT ALLOWED"},
      {submission("ACE ", 5), 400, "NAME NOT ALLOWED"},
      {submission("ABCDEFGHIJKLM", 5), 400, "NAME NOT ALLOWED"},
      {submission("<B>", 5), 400, "NAME NOT ALLOWED"},
      {submission("ÄCE", 5), 400, "NAME NOT ALLOWED"},
      {R"({"name":12,"score":5,"round":1,"platform":"web"})", 400, "NAME NOT ALLOWED"},
      {submission("ACE", 0), 400, "SCORE NOT ALLOWED"},
      {submission("ACE", -5), 400, "SCORE NOT ALLOWED"},
      {submission("ACE", 2'000'000'001), 400, "SCORE NOT ALLOWED"},
      {R"({"name":"ACE","score":5.5,"round":1,"platform":"web"})", 400, "SCORE NOT ALLOWED"},
      {R"({"name":"ACE","score":5.0,"round":1,"platform":"web"})", 400, "SCORE NOT ALLOWED"},
      {R"({"name":"ACE","score":"5","round":1,"platform":"web"})", 400, "SCORE NOT ALLOWED"},
      {R"({"name":"ACE","score":18446744073709551615,"round":1,"platform":"web"})", 400, "SCORE NOT ALLOWED"},
      {submission("ACE", 5, 0), 400, "ROUND NOT ALLOWED"},
      {submission("ACE", 5, 100'001), 400, "ROUND NOT ALLOWED"},
      {R"({"name":"ACE","score":5,"round":null,"platform":"web"})", 400, "ROUND NOT ALLOWED"},
      {submission("ACE", 5, 1, "amiga"), 400, "PLATFORM NOT ALLOWED"},
      {submission("ACE", 5, 1, "Linux"), 400, "PLATFORM NOT ALLOWED"},
      {std::string(2000, ' '), 413, "BODY TOO LARGE"},
  };
  for (auto& c : cases) {
    Reply r = request(board.port(), "POST", "/api/scores", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body.value("error", ""), c.error) << c.body;
  }
  // Not JSON by its type: a cross-site form post is refused before its body is read.
  Reply form = request(board.port(), "POST", "/api/scores", submission("ACE", 5), {}, "text/plain");
  EXPECT_EQ(form.status, 415);
  EXPECT_EQ(form.body.value("error", ""), "BODY MUST BE JSON");

  EXPECT_TRUE(harness::namesInRankOrder(db).empty());
  // The edges that are allowed.
  for (auto body : {submission("A", 1, 1, "mac"), submission("Z9 ._-Z9 ._-", 2'000'000'000, 100'000, "windows")})
    EXPECT_EQ(request(board.port(), "POST", "/api/scores", body).status, 200) << body;
}

TEST_P(Scores, BodyCapHoldsForSlowAndChunkedBodies) {
  harness::Board board(freshDb(), {"--rate-limit", "0"});
  httplib::Client cli("127.0.0.1", board.port());
  std::string big = submission("ACE", 5);
  big.insert(1, std::string(1100, ' '));
  auto r = cli.Post("/api/scores", big.size(),
                    [&](size_t off, size_t len, httplib::DataSink& sink) {
                      sink.write(big.data() + off, std::min<size_t>(len, 100));
                      return true;
                    },
                    "application/json");
  // The length is refused before the body is read: the answer is 413, unless the service closed the
  // connection while the client was still sending, which the client sees as a reset. Either way
  // nothing is stored and the service answers the next request.
  if (r) {
    EXPECT_EQ(r->status, 413);
  }
  httplib::Client fresh("127.0.0.1", board.port());
  auto chunked = fresh.Post("/api/scores",
                            [&, sent = false](size_t, httplib::DataSink& sink) mutable {
                              if (!sent) sink.write(big.data(), big.size());
                              else sink.done();
                              sent = true;
                              return true;
                            },
                            "application/json");
  // A chunked body has no length to check up front, so it is refused unread (the same race as above).
  if (chunked) {
    EXPECT_EQ(chunked->status, 411);
    EXPECT_EQ(chunked->body, R"({"error":"LENGTH REQUIRED"})");
  }
  EXPECT_EQ(request(board.port(), "GET", "/api/scores").body["scores"].size(), 0u);
}

std::string brotli(const std::string& in) {
  std::string out(BrotliEncoderMaxCompressedSize(in.size()), '\0');
  size_t n = out.size();
  if (!BrotliEncoderCompress(9, 24, BROTLI_MODE_TEXT, in.size(), reinterpret_cast<const uint8_t*>(in.data()), &n,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli failed");
  out.resize(n);
  return out;
}

std::string post(const std::string& body, const std::string& extra = "") {
  return "POST /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_P(Scores, EncodedBodiesAreRefusedUnread) {
  std::string db = freshDb();
  harness::Board board(db, {"--rate-limit", "0"});
  const std::string valid = submission("BOMB", 5);
  // 32 MiB of blanks ahead of a valid submission, a few dozen bytes on the wire: a server that decoded
  // it would hold all of it, and then store the entry.
  const std::string bomb = brotli(std::string(32 << 20, ' ') + valid);
  ASSERT_LT(bomb.size(), 200u);
  struct Case {
    const char* encoding;
    std::string body;
  } cases[] = {
      {"br", bomb}, {"br", brotli(valid)}, {"BR", brotli(valid)}, {"gzip", brotli(valid)}, {"identity", valid},
  };
  for (auto& c : cases) {
    harness::Raw conn(board.port());
    ASSERT_TRUE(conn.send(post(c.body, std::string("Content-Encoding: ") + c.encoding + "\r\n")));
    auto got = harness::responses(conn.receive());  // to the end: the connection closes after a refusal
    ASSERT_EQ(got.size(), 1u) << c.encoding;
    EXPECT_EQ(got[0].status, 415) << c.encoding;
    EXPECT_EQ(got[0].body, R"({"error":"BODY MUST NOT BE ENCODED"})") << c.encoding;
  }
  EXPECT_TRUE(harness::namesInRankOrder(db).empty());
  EXPECT_EQ(request(board.port(), "POST", "/api/scores", valid).status, 200) << "the service goes on";
}

TEST_P(Scores, AFramingErrorEndsTheConnectionSoNothingIsSmuggled) {
  std::string db = freshDb();
  harness::Board board(db, {"--rate-limit", "0"});
  // Behind a proxy that passes these on, the bytes after the refused request would be a request of
  // their own from another user: they must never be read.
  const std::string smuggled = post(submission("SMUGGLED", 77));
  const std::string head = "POST /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"chunked GET", "GET /api/scores HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"other coding", head + "Transfer-Encoding: gzip\r\n\r\n", 411},
      {"chunked and a length", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"a length and chunked", head + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400},
      {"two lengths", head + "Content-Length: 2\r\nContent-Length: 90\r\n\r\n{}", 400},
      {"bad length", head + "Content-Length: 2x\r\n\r\n{}", 400},
      {"space before the colon", head + "Content-Length : 2\r\n\r\n{}", 400},
      {"bare line feeds", "POST /api/scores HTTP/1.1\nContent-Length: 2\n\n{}", 400},
      {"too long", head + "Content-Length: 99999999\r\n\r\n", 413},
      {"headers too large", "GET /api/scores HTTP/1.1\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"too many fields", "GET /api/scores HTTP/1.1\r\n" + [] {
         std::string f;
         for (int i = 0; i < 200; ++i) f += "a" + std::to_string(i) + ":\r\n";
         return f;
       }() + "\r\n", 431},
  };
  for (auto& c : cases) {
    harness::Raw conn(board.port());
    ASSERT_TRUE(conn.send(c.request + smuggled)) << c.what;
    std::string got = conn.receive();  // to the end of the stream
    EXPECT_EQ(harness::statuses(got), std::vector<int>{c.status}) << c.what << "\n" << got;
    EXPECT_NE(got.find("Connection: close"), std::string::npos) << c.what;
  }
  EXPECT_TRUE(harness::namesInRankOrder(db).empty());
}

TEST_P(Scores, PipelinedRequestsAreAnsweredInOrder) {
  harness::Board board(freshDb(), {"--rate-limit", "0"});
  harness::Raw conn(board.port());
  const std::string get = "GET /api/scores HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_TRUE(conn.send(get + post(submission("LOW", 10)) + "GET /nope HTTP/1.1\r\nHost: x\r\n\r\n" +
                        post(submission("HIGH", 20)) + "GET /api/scores HTTP/1.1\r\nConnection: close\r\n\r\n"));
  auto got = harness::responses(conn.receive());
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0].body, R"({"scores":[]})");
  EXPECT_EQ(nlohmann::json::parse(got[1].body)["rank"], 1);
  EXPECT_EQ(got[2].status, 404);
  EXPECT_EQ(nlohmann::json::parse(got[3].body)["rank"], 1);
  EXPECT_EQ(names(nlohmann::json::parse(got[4].body)["scores"]), (std::vector<std::string>{"HIGH", "LOW"}));
}

TEST_P(Scores, EveryRequestIsOneLogLineOfSixColumns) {
  harness::Board board(freshDb(), {"--rate-limit", "0", "--request-timeout", "1"});
  const std::string stream[] = {
      "GARBAGE\r\n\r\n",
      "POST /api/scores HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
      "POST /api/scores HTTP/1.1\r\nContent-Length: 5000\r\n\r\n",
      "POST /api/scores HTTP/1.1\r\nContent-Encoding: br\r\nContent-Length: 1\r\n\r\nx",
      "GET /a%20b%0Ac HTTP/1.1\r\n\r\n",
      "\x01\x02 \x03 HTTP/1.1\r\n\r\n",
      "GET /api/scores HTTP/1.1\r\nHost: x",  // cut off by the deadline: 408
  };
  for (auto& s : stream) {
    harness::Raw conn(board.port());
    ASSERT_TRUE(conn.send(s));
    EXPECT_TRUE(conn.closes());
  }
  board.stop();
  std::istringstream log(board.log());
  const std::regex columns(R"(zenthrak-board: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \S+ \S+ \S+ \d{3} [0-9.]+ms)");
  std::vector<std::string> statuses;
  for (std::string line; std::getline(log, line);) {
    if (line.find(" listening on ") != std::string::npos || line.find(" stopp") != std::string::npos) continue;
    EXPECT_TRUE(std::regex_match(line, columns)) << line;
    statuses.push_back(line.substr(line.rfind(' ', line.rfind(' ') - 1) + 1, 3));
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"400", "411", "413", "415", "404", "400", "408"}));
}

TEST_P(Scores, UnknownPathsAndWrongMethodsAnswerJson) {
  harness::Board board(freshDb(), {"--rate-limit", "0"});
  struct Case {
    const char* method;
    const char* path;
    std::string body;
    int status;
    const char* error;
  } cases[] = {
      {"GET", "/", "", 404, "NOT FOUND"},
      {"GET", "/api/scores/", "", 404, "NOT FOUND"},
      {"GET", "/api/scores/../../etc/passwd", "", 404, "NOT FOUND"},
      {"POST", "/api/score", submission("ACE", 5), 404, "NOT FOUND"},
      {"PUT", "/api/scores", "", 405, "METHOD NOT ALLOWED"},
      {"PUT", "/api/scores", submission("ACE", 5), 405, "METHOD NOT ALLOWED"},
      {"DELETE", "/api/scores", "", 405, "METHOD NOT ALLOWED"},
      {"OPTIONS", "/api/scores", "", 405, "METHOD NOT ALLOWED"},
      {"DELETE", "/nowhere", "", 404, "NOT FOUND"},
  };
  for (auto& c : cases) {
    Reply r = request(board.port(), c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.body.value("error", ""), c.error) << c.method << " " << c.path;
  }
  EXPECT_EQ(request(board.port(), "GET", "/api/scores?limit=5").status, 200);  // queries are ignored
  EXPECT_EQ(request(board.port(), "GET", "/api/scores").body["scores"].size(), 0u);

  // One line per request on stderr, control characters never reach the log.
  Reply r = request(board.port(), "GET", "/x%0Afake%20200");
  EXPECT_EQ(r.status, 404);
  board.stop();
  std::string log = board.log();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(127\.0\.0\.1 GET /x\?fake\?200 404 )"))) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(127\.0\.0\.1 PUT /api/scores 405 [0-9.]+ms\n)"))) << log;
}

TEST_P(Scores, SubmissionsPerAddressAreLimited) {
  harness::Board board(freshDb(), {"--rate-limit", "2", "--trust-proxy", "127.0.0.1"});
  int port = board.port();
  EXPECT_EQ(submit(port, "A", 10).status, 200);
  EXPECT_EQ(submit(port, "B", 10).status, 200);
  Reply third = submit(port, "C", 10);
  EXPECT_EQ(third.status, 429);
  EXPECT_EQ(third.body.value("error", ""), "TOO MANY SUBMISSIONS, TRY AGAIN LATER");
  // Reading is never limited.
  EXPECT_EQ(request(port, "GET", "/api/scores").status, 200);

  // Behind the trusted proxy each forwarded client has its own allowance; the right-most untrusted
  // address counts, so a client cannot pick its own by prepending one.
  httplib::Headers viaProxy = {{"X-Forwarded-For", "198.51.100.7"}};
  EXPECT_EQ(submit(port, "D", 10, viaProxy).status, 200);
  EXPECT_EQ(submit(port, "E", 10, viaProxy).status, 200);
  EXPECT_EQ(submit(port, "F", 10, viaProxy).status, 429);
  EXPECT_EQ(submit(port, "G", 10, {{"X-Forwarded-For", "203.0.113.1, 198.51.100.7"}}).status, 429);
  EXPECT_EQ(submit(port, "H", 10, {{"X-Forwarded-For", "198.51.100.8"}}).status, 200);

  std::vector<std::string> stored = {"A", "B", "D", "E", "H"};
  EXPECT_EQ(names(request(port, "GET", "/api/scores").body["scores"]), stored);
}

TEST_P(Scores, TheProxysOwnEntryNamesTheClientAndAnIpv6NetworkIsOneClient) {
  std::string db = freshDb();
  harness::Board board(db, {"--rate-limit", "1", "--trust-proxy", "127.0.0.1"});
  int port = board.port();
  using H = httplib::Headers;
  struct Step {
    const char* what;
    H headers;
    int status;
  } steps[] = {
      // A proxy that adds a header of its own after the client's: its entry, the last, counts.
      {"forged first header", H{{"X-Forwarded-For", "198.51.100.9"}, {"X-Forwarded-For", "203.0.113.5"}}, 200},
      {"the forged address is untouched", H{{"X-Forwarded-For", "198.51.100.9"}}, 200},
      {"the real client is spent", H{{"X-Forwarded-For", "203.0.113.5"}}, 429},
      {"forging does not help", H{{"X-Forwarded-For", "192.0.2.1"}, {"X-Forwarded-For", "203.0.113.5"}}, 429},
      {"forging in one header neither", H{{"X-Forwarded-For", "192.0.2.1, 203.0.113.5"}}, 429},
      // One household has a whole /64.
      {"an IPv6 host", H{{"X-Forwarded-For", "2001:db8:1:2::1"}}, 200},
      {"its neighbour in the /64", H{{"X-Forwarded-For", "2001:db8:1:2:ffff:ffff:ffff:9"}}, 429},
      {"the next /64", H{{"X-Forwarded-For", "2001:db8:1:3::1"}}, 200},
  };
  for (auto& s : steps) EXPECT_EQ(submit(port, "A", 10, s.headers).status, s.status) << s.what;

  // A refused body costs no submission: the typo is answered, the real score after it is stored.
  H typist{{"X-Forwarded-For", "192.0.2.44"}};
  EXPECT_EQ(request(port, "POST", "/api/scores", "{\"name\":\"AC", typist).status, 400);
  EXPECT_EQ(request(port, "POST", "/api/scores", submission("ace", 5), typist).status, 400);
  EXPECT_EQ(request(port, "POST", "/api/scores", submission("ACE", 5), typist, "text/plain").status, 415);
  EXPECT_EQ(submit(port, "ACE", 5, typist).status, 200);
  EXPECT_EQ(submit(port, "ACE", 5, typist).status, 429);
}

TEST_P(Scores, ForwardedAddressIsIgnoredWithoutATrustedProxy) {
  harness::Board board(freshDb(), {"--rate-limit", "1"});
  EXPECT_EQ(submit(board.port(), "A", 10, {{"X-Forwarded-For", "198.51.100.1"}}).status, 200);
  EXPECT_EQ(submit(board.port(), "B", 10, {{"X-Forwarded-For", "198.51.100.2"}}).status, 429);
}

ZK_BOARD_BACKENDS(Scores);

}  // namespace
}  // namespace zk::board::test
