// A small leaderboard stand-in on 127.0.0.1 for the client and board tests: answers as each test says,
// and remembers what it was sent.
#pragma once
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zk::test {

struct Answer {
  int status = 200;
  std::string body = R"({"scores":[]})";
  std::string type = "application/json";
  int delayMs = 0;  // a slow service
};

struct Received {
  std::string method, body, contentType;
};

class ScoreServer {
 public:
  ScoreServer() {
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      Answer a;
      {
        std::lock_guard lock(m_);
        got_.push_back({req.method, req.body, req.get_header_value("Content-Type")});
        a = req.method == "POST" ? post_ : get_;
      }
      if (a.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
      res.status = a.status;
      res.set_content(a.body, a.type.c_str());
    };
    srv_.set_keep_alive_max_count(1);  // no idle connections to wait for when stopping
    srv_.Get("/api/scores", serve);
    srv_.Post("/api/scores", serve);
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ScoreServer() {
    srv_.stop();
    thread_.join();
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void onGet(Answer a) {
    std::lock_guard lock(m_);
    get_ = std::move(a);
  }
  void onPost(Answer a) {
    std::lock_guard lock(m_);
    post_ = std::move(a);
  }
  std::vector<Received> received() {
    std::lock_guard lock(m_);
    return got_;
  }

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
  std::mutex m_;
  Answer get_, post_;
  std::vector<Received> got_;
};

// A loopback origin where nothing listens: a port that was bound once and closed again.
inline std::string refusedOrigin() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
}

// A JSON list of n entries, ranks from 1, scores from `top` down by `step`.
inline std::string scoresJson(int n, long long top = 90000, long long step = 1000) {
  std::string s = R"({"scores":[)";
  for (int i = 0; i < n; ++i) {
    if (i) s += ",";
    s += R"({"rank":)" + std::to_string(i + 1) + R"(,"name":"P)" + std::to_string(i + 1) + R"(","round":)" +
         std::to_string(i % 30 + 1) + R"(,"platform":"linux","score":)" + std::to_string(top - step * i) + "}";
  }
  return s + "]}";
}

// A headless script: a game that ends with a qualifying score (12345 and a capsule's points, round 7),
// dumps of the state at the game over (over.json), at the name entry (entry.json) and after the name
// " ace pilot" is typed and sent (done.json), all in dir.
inline std::string entryScript(const std::string& dir) {
  return "100 hook newGame\n200 hook setScore 12345\n210 hook setRound 6\n220 hook setLives 0\n"
         "300 hook applyCapsule K\n"  // the last life goes
         "1000 dump " + dir + "/over.json\n5000 settle\n5100 dump " + dir + "/entry.json\n"
         "5200 text  ace pilot\n5300 keydown Enter\n5310 keyup Enter\n5400 settle\n"
         "5500 dump " + dir + "/done.json\n";
}

}  // namespace zk::test
