// Real processes for the board's tests and load runs: the service itself and a throwaway PostgreSQL.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zk::board::harness {

// A fresh folder under the temp dir, removed with the object. `owner` hands it to another user.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
};

// A child process whose stdout and stderr go to a file; killed if the test process dies.
class Child {
 public:
  // `uid` >= 0 runs it as that user (the PostgreSQL programs refuse to run as root).
  Child(const std::vector<std::string>& argv, const std::filesystem::path& log, int uid = -1, int gid = -1);
  ~Child();
  Child(const Child&) = delete;

  void signal(int sig) const;
  // Waits for the exit; the status as waitpid gives it, or nothing if it outlived `seconds`.
  std::optional<int> wait(double seconds = 30);
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

std::string readFile(const std::filesystem::path& p);

// The zenthrak-board executable started on 127.0.0.1 with a free port.
class Board {
 public:
  // Extra arguments follow "--listen 127.0.0.1:0 --db DB".
  Board(const std::string& db, const std::vector<std::string>& extra = {});
  int port() const { return port_; }
  std::string log() const { return readFile(log_); }
  Child& process() { return *child_; }
  // SIGTERM, then the exit status (nothing if it did not end within the bound).
  std::optional<int> stop();

  static std::string executable();

 private:
  TempDir dir_;
  std::filesystem::path log_;
  std::unique_ptr<Child> child_;
  int port_ = 0;
};

// A PostgreSQL cluster in a temporary folder, reachable only through a Unix socket there.
class PgCluster {
 public:
  PgCluster();  // initdb + postgres; throws std::runtime_error with the server's log on failure
  ~PgCluster();
  // A new, empty database and its libpq URI.
  std::string createDatabase();
  std::string url(const std::string& database) const;
  // Whether PostgreSQL's server programs are installed here.
  static bool available();

 private:
  TempDir dir_;
  std::unique_ptr<Child> server_;
  int databases_ = 0;
};

// Whole ordered score list straight from a database (all rows, not only the top), best first.
std::vector<std::string> namesInRankOrder(const std::string& db);

// One SQL statement on a database given as a --db value, outside the service; the first column of
// every row it returns.
std::vector<std::string> query(const std::string& db, const std::string& sql);

// A plain TCP connection to 127.0.0.1 (from another loopback address `from`, when given), for what a
// client library would not send: half requests, pipelines, smuggling attempts. Every wait is bounded.
class Raw {
 public:
  explicit Raw(int port, const std::string& from = "");
  ~Raw();
  Raw(const Raw&) = delete;
  bool connected() const { return fd_ >= 0; }
  bool send(const std::string& s);
  // What arrives until `until` has been seen (empty: until the peer closes), or `seconds` pass.
  std::string receive(const std::string& until = {}, double seconds = 30);
  // Whether the peer ends the connection within `seconds`; what it sends meanwhile is dropped.
  bool closes(double seconds = 30);
  // Whether the connection is still open: nothing says it has ended.
  bool open();

 private:
  int fd_ = -1;
};

// The responses in a stream, in order (bodies as long as Content-Length says: no HEAD answers).
struct Response {
  int status = 0;
  std::string body;
};
std::vector<Response> responses(const std::string& stream);
std::vector<int> statuses(const std::string& stream);

}  // namespace zk::board::harness
