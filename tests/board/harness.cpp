// Processes for the board's tests: fork/exec with the log in a file, PostgreSQL as an unprivileged user.
#include "board/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zk::board::harness {

namespace fs = std::filesystem;

// A server that refuses a body closes while the client may still be sending: that is an answer to
// read, not a reason for the test process to die of SIGPIPE.
[[maybe_unused]] static const bool pipeIgnored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

// Throws if the folder can't be made. An empty TMPDIR is treated like an unset one.
TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zkb-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer, and the
  // finished path is read from there.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  // The overload with an error code keeps the destructor from throwing; what can't be removed is
  // left behind.
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Forks and executes argv[0], with input from /dev/null and both outputs in the log. Failures
// before the exec show up only as exit statuses: 125 if the parent is gone, 126 if the user
// couldn't be changed, 127 if the program couldn't be run. On Linux the death signal follows the
// thread that forked, so create a Child from a thread that outlives it.
Child::Child(const std::vector<std::string>& argv, const fs::path& log, int uid, int gid) {
  // Everything the child needs is made before fork: a threaded parent must not allocate after it.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Close-on-exec keeps this descriptor out of other programs started meanwhile; the copies dup2
  // makes on 1 and 2 don't carry the flag and survive the exec.
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) throw std::runtime_error("cannot open " + log.string());
  if (uid >= 0 && ::fchown(out, uid, gid) != 0) throw std::runtime_error("cannot hand over " + log.string());
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Taken before the fork, so the child can tell whether its parent is still the same process.
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    // Groups go first: after setuid the process no longer has the right to change them.
    if (gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0)) _exit(126);
    if (uid >= 0 && ::setuid(uid) != 0) _exit(126);
    // Set after the change of user, which would clear it. PostgreSQL shuts down cleanly on SIGQUIT.
    ::prctl(PR_SET_PDEATHSIG, uid >= 0 ? SIGQUIT : SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come, so the child
    // ends itself.
    if (::getppid() != parent) _exit(125);
    sigset_t none;
    // A blocked-signal mask survives exec; without this reset, a mask set in the calling thread
    // could keep SIGTERM from the new program.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execv(args[0], args.data());
    // _exit skips the exit handlers and stream buffers copied from the parent, which must not run
    // or be flushed twice.
    _exit(127);
  }
  ::close(out);
  ::close(in);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

// Kills and reaps a child that wait has not already collected, so no zombie stays behind.
Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void Child::signal(int sig) const {
  // The guard matters: pid_ is -1 once the child is reaped, and kill with -1 would signal every
  // process this user may signal.
  if (pid_ > 0) ::kill(pid_, sig);
}

// Polls every 5 ms and always looks at least once, so wait(0) is a plain check for an exit. The
// status is handed out once; later calls return nothing, just as for a child still running.
std::optional<int> Child::wait(double seconds) {
  if (pid_ <= 0) return std::nullopt;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // The system may reuse the number once the child is reaped, so it must not be signalled or
      // waited for again.
      pid_ = -1;
      return status;
    }
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A file that can't be opened gives an empty string, which callers can't tell from an empty file.
std::string readFile(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string Board::executable() { return ZK_BOARD_EXE; }

// Returns only when the service accepts a port of its own choosing, which is read from the log by
// polling. If it throws, the members already built are destroyed, which kills the child and then
// removes the folder.
Board::Board(const std::string& db, const std::vector<std::string>& extra) : log_(dir_.path / "board.log") {
  std::vector<std::string> argv = {executable(), "--listen", "127.0.0.1:0", "--db", db};
  argv.insert(argv.end(), extra.begin(), extra.end());
  child_ = std::make_unique<Child>(argv, log_);
  const std::string marker = "listening on http://127.0.0.1:";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::string text = log();
    if (auto at = text.find(marker); at != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + marker.size());
      // The log may be read before the number has been written; atoi then gives 0 and the loop
      // reads again.
      if (port_ > 0) return;
    }
    // Ends the wait early with the log when the service has exited, instead of running out the 30
    // seconds.
    if (auto st = child_->wait(0)) throw std::runtime_error("zenthrak-board ended at start:\n" + log());
    if (std::chrono::steady_clock::now() > end) throw std::runtime_error("zenthrak-board did not start:\n" + log());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The result is the raw waitpid status, to be read with WIFEXITED and its relatives. A service
// that ignores SIGTERM for 30 seconds is left running until the destructor kills it.
std::optional<int> Board::stop() {
  child_->signal(SIGTERM);
  return child_->wait(30);
}

namespace {

// An empty path means no installation was found. ZK_PG_BINDIR wins over the search and is returned
// unchecked.
fs::path pgBin() {
  if (const char* d = std::getenv("ZK_PG_BINDIR"); d && *d) return d;
  fs::path best;
  std::error_code ec;
  // Keeps the greatest path that contains initdb: with folders 15 and 16, the result is 16/bin. If
  // the parent folder is missing, the error code makes the loop end at once.
  for (auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "initdb") && e.path() > best) best = e.path();
  return best.empty() ? fs::path() : best / "bin";
}

// PostgreSQL refuses to run as root: then it runs as the "postgres" user, else as "nobody".
std::pair<int, int> pgUser() {
  // The pair -1, -1 means no change of user to Child.
  if (::geteuid() != 0) return {-1, -1};
  for (const char* name : {"postgres", "nobody"})
    if (passwd* pw = ::getpwnam(name)) return {int(pw->pw_uid), int(pw->pw_gid)};
  throw std::runtime_error("no unprivileged user to run PostgreSQL as");
}

}  // namespace

bool PgCluster::available() { return !pgBin().empty(); }

// Creates the data folder with initdb, then starts the server on it and returns once it accepts
// connections.
PgCluster::PgCluster() {
  fs::path bin = pgBin();
  if (bin.empty()) throw std::runtime_error("PostgreSQL server programs not found (./zk setup installs them)");
  auto [uid, gid] = pgUser();
  // The folder belongs to root with access for its owner only; the server's user must be able to
  // create the data and the socket in it.
  if (uid >= 0 && ::chown(dir_.path.c_str(), uid, gid) != 0) throw std::runtime_error("cannot chown temp dir");
  fs::path data = dir_.path / "data";
  {
    Child init({(bin / "initdb").string(), "-D", data.string(), "-A", "trust", "-U", "postgres", "-E", "UTF8",
                "--no-sync", "--no-instructions"},
               dir_.path / "initdb.log", uid, gid);
    // initdb has to finish before the server starts, because postgres needs the complete data
    // folder.
    auto st = init.wait(120);
    if (!st || !WIFEXITED(*st) || WEXITSTATUS(*st) != 0)
      throw std::runtime_error("initdb failed:\n" + readFile(dir_.path / "initdb.log"));
  }
  // No TCP at all: the socket lives in the temp folder.
  server_ = std::make_unique<Child>(
      std::vector<std::string>{(bin / "postgres").string(), "-D", data.string(), "-k", dir_.path.string(), "-c",
                               "listen_addresses=", "-c", "max_connections=200"},
      dir_.path / "server.log", uid, gid);
  std::string info = "host=" + dir_.path.string() + " user=postgres dbname=postgres connect_timeout=5";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A started process isn't yet a ready one: PQping reports OK only when the server accepts
  // connections.
  while (PQping(info.c_str()) != PQPING_OK) {
    // wait(0) holds a value as soon as the server has ended, even with status 0, so each early
    // exit counts as a failure.
    if (server_->wait(0) || std::chrono::steady_clock::now() > end)
      throw std::runtime_error("postgres did not start:\n" + readFile(dir_.path / "server.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

PgCluster::~PgCluster() {
  server_->signal(SIGINT);  // fast shutdown: ends sessions, writes a checkpoint
  // The server gets a minute to shut down before it is killed. The reset then reaps it while the
  // folder it uses still exists.
  if (!server_->wait(60)) server_->signal(SIGKILL);
  server_.reset();
}

// The part between the slashes is left empty and the socket folder goes in as the host parameter,
// so libpq connects through the Unix socket.
std::string PgCluster::url(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + dir_.path.string() + "&user=postgres";
}

std::string PgCluster::createDatabase() {
  // The counter gives t1, t2 and so on, unique within this cluster, so tests that share the server
  // don't share tables.
  std::string name = "t" + std::to_string(++databases_);
  std::string info = "host=" + dir_.path.string() + " user=postgres dbname=postgres";
  PGconn* c = PQconnectdb(info.c_str());
  PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  // The text belongs to the connection, so it is copied before PQfinish frees it. A failed
  // connection ends up here too: PQexec returns null, which PQresultStatus reports as a fatal
  // error.
  std::string why = PQerrorMessage(c);
  PQclear(r);
  PQfinish(c);
  if (!ok) throw std::runtime_error("CREATE DATABASE failed: " + why);
  return url(name);
}

// Equal scores are ordered by id, so of two rows with 7777 the one with the lower id ranks first.
std::vector<std::string> namesInRankOrder(const std::string& db) {
  return query(db, "SELECT name FROM scores ORDER BY score DESC, id");
}

std::vector<std::string> query(const std::string& db, const std::string& text) {
  const char* sql = text.c_str();
  std::vector<std::string> out;
  if (db.rfind("sqlite:", 0) == 0) {
    sqlite3* s = nullptr;
    // The 7 skips the length of "sqlite:". The flags create the file if it is missing.
    sqlite3_open_v2(db.c_str() + 7, &s, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A running service may hold the lock; this waits up to ten seconds for it instead of failing
    // at once.
    sqlite3_busy_timeout(s, 10'000);
    sqlite3_stmt* st = nullptr;
    const char* rest = sql;
    // Several statements run in turn; the rows are the last one's.
    while (*rest) {
      // Compiles only the first statement in the text and moves rest just past it, which is what
      // advances the loop.
      if (sqlite3_prepare_v2(s, rest, -1, &st, &rest) != SQLITE_OK) {
        std::string why = sqlite3_errmsg(s);
        sqlite3_close(s);
        throw std::runtime_error("sqlite: " + why);
      }
      // No statement comes back when only blanks or a comment remain.
      if (!st) break;
      out.clear();
      int rc;
      while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto t = sqlite3_column_text(st, 0);
        // An SQL NULL becomes an empty string, the same as PQgetvalue gives on the PostgreSQL
        // side.
        out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
      }
      sqlite3_finalize(st);
      if (rc != SQLITE_DONE) {
        std::string why = sqlite3_errmsg(s);
        sqlite3_close(s);
        throw std::runtime_error("sqlite: " + why);
      }
    }
    sqlite3_close(s);
    return out;
  }
  PGconn* c = PQconnectdb(db.c_str());
  PGresult* r = PQexec(c, sql);
  // A query that returns rows and a command that returns none both count as success; the latter
  // has no tuples, so the result is empty.
  if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK) {
    std::string why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    throw std::runtime_error("postgresql: " + why);
  }
  for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
  PQclear(r);
  PQfinish(c);
  return out;
}

// Doesn't throw: if any step fails, fd_ is left at -1 and connected() returns false.
Raw::Raw(int port, const std::string& from) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (!from.empty()) {
    ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
    // The port is still 0 here, so the system picks the source port. The same structure is filled
    // in again below as the destination.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Raw::~Raw() {
  if (fd_ >= 0) ::close(fd_);
}

bool Raw::send(const std::string& s) {
  // True means the kernel took the whole string, not that the peer has read it. MSG_NOSIGNAL turns
  // a closed connection into an error instead of a signal.
  return fd_ >= 0 && ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size());
}

// Returns whatever has arrived, whether it stopped at the marker, the close or the time limit.
// Bytes that came in the same read after the marker are included.
std::string Raw::receive(const std::string& until, double seconds) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  // Searches all the text so far, so a marker split over two reads is still found.
  while (fd_ >= 0 && (until.empty() || out.find(until) == std::string::npos)) {
    // Worked out again on each pass, so a peer that sends slowly can't stretch the total wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  return out;
}

bool Raw::closes(double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  char buf[4096];
  while (fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return false;
    // Pending data has to be read away before the end becomes visible. A reset counts as closing,
    // just like an orderly end.
    if (::read(fd_, buf, sizeof buf) <= 0) return true;
  }
  return true;
}

bool Raw::open() {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // Nothing to read means no end has been reported either, so the connection counts as open.
  if (::poll(&p, 1, 0) <= 0) return true;
  char c;
  // Peeks without removing the byte, so a later receive still gets it. A result of 0 is the peer's
  // orderly close.
  ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

std::vector<Response> responses(const std::string& stream) {
  // Response by response: status line, head, then as many body bytes as Content-Length says.
  std::vector<Response> out;
  std::size_t at = 0;
  // The name must stand at the start of a line, so a field that merely ends in "content-length"
  // doesn't match.
  static const std::regex lengthField(R"((?:^|\r\n)content-length: *(\d+))", std::regex::icase);
  // Needs twelve characters, the nine of the prefix and the three status digits, before reading
  // the status.
  while (stream.compare(at, 9, "HTTP/1.1 ") == 0 && at + 12 <= stream.size()) {
    Response r;
    r.status = std::stoi(stream.substr(at + 9, 3));
    auto headEnd = stream.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) break;
    std::smatch m;
    std::string head = stream.substr(at, headEnd - at);
    std::size_t length = std::regex_search(head, m, lengthField) ? std::stoul(m[1]) : 0;
    r.body = stream.substr(headEnd + 4, length);
    out.push_back(std::move(r));
    // With a head that ends at offset 34 and a length of 2, the body starts at 38 and the next
    // response at 40. Without a length field the body counts as empty.
    at = headEnd + 4 + length;
  }
  return out;
}

std::vector<int> statuses(const std::string& stream) {
  std::vector<int> out;
  for (auto& r : responses(stream)) out.push_back(r.status);
  return out;
}

}  // namespace zk::board::harness
