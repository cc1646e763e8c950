// The leaderboard service's client: the top 20 and submissions on "/api/scores", JSON both ways.
// Answers are outside input: every field is checked before anything shows it.
#pragma once
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace zk {

inline constexpr int TOP = 20;  // size of the Hall of Fame

// The build's origin of the service: scheme and host, no trailing slash.
std::string defaultBoardOrigin();

// The platform tag of a submission: "web" outside the desktop host, else by the host's user-agent text.
std::string platformFor(bool desktop, std::string_view userAgent);
// This build's tag.
std::string platformTag();

struct ScoreEntry {
  long long rank = 0;
  std::string name;
  long long round = 0;
  std::string platform;
  long long score = 0;
};
using Scores = std::vector<ScoreEntry>;

// The entries of a `scores` member worth showing, at most TOP, in the order received. An entry that is
// not an object, or whose rank, round or score is not a whole number in range, is left out; names are
// cut to a sane length with control characters blanked.
Scores readScores(const nlohmann::json& scores);

// A JSON body as the client reads it: anything that is not a JSON object counts as an empty object.
nlohmann::json readBody(std::string_view body);

// The POST body for a submission, members in the order the service documents.
std::string submissionBody(std::string_view name, long long score, long long round, std::string_view platform);

struct FetchResult {
  bool ok = false;
  std::string error;             // the failure's message
  std::optional<Scores> scores;  // none: failed, or the answer had no list
};

struct SubmitResult {
  bool ok = false;
  bool timedOut = false;  // no answer in time: the service may have stored it all the same
  std::string error;
  std::optional<long long> rank;  // none when the answer carried no usable rank
  std::optional<Scores> scores;
};

// A submission may wait on a busy service well past a list's time-out; the player can leave meanwhile.
inline constexpr long SUBMIT_TIMEOUT_MS = 30000;

class LeaderboardClient {
 public:
  // origin: scheme and host of the service; empty means no service (every request fails at once).
  // limits apply to every request, but a submission's whole transfer may take submitMs.
  LeaderboardClient(std::string origin, std::string platform, HttpLimits limits = {},
                    long submitMs = SUBMIT_TIMEOUT_MS);

  // Both deliver from a later poll(), on the game thread.
  void fetchScores(std::function<void(const FetchResult&)> done);
  void submitScore(std::string_view name, long long score, long long round, std::function<void(const SubmitResult&)> done);

  void poll();
  void settle(double ms);  // waits (real time) for every answer; tools and tests only
  size_t inFlight() const { return http_.inFlight() + queued_.size(); }

  const std::string& origin() const { return api_; }

  // What an answer that arrived means, status and body as received: the same reading the requests use.
  static FetchResult readFetchAnswer(int status, std::string_view body);
  static SubmitResult readSubmitAnswer(int status, std::string_view body);
  const std::string& platform() const { return platform_; }

 private:
  struct Outcome {
    bool ok = false;
    bool timedOut = false;
    std::string error;
    nlohmann::json data;
  };
  static Outcome answer(int status, std::string_view body);
  static FetchResult fetched(const Outcome& o);
  static SubmitResult submitted(const Outcome& o);
  // One request to the base + "/api/scores": a body makes it a POST with the JSON content type.
  void request(std::optional<std::string> body, std::function<void(const Outcome&)> done);

  std::string api_;
  std::string platform_;
  long submitMs_;
  HttpClient http_;
  std::vector<std::function<void()>> queued_;  // failures without a transfer, delivered by poll()
};

}  // namespace zk
