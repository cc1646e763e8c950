// SQLite backend: one file in WAL mode, every commit synced before the caller hears of it.
#include <sqlite3.h>

#include <string>

#include "board/pool.h"
#include "board/store.h"

namespace zk::board {
namespace {

constexpr int BUSY_MS = 10'000;  // how long a writer waits for another process's transaction

const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 12),"
    " score INTEGER NOT NULL CHECK (score BETWEEN 1 AND 2000000000),"
    " round INTEGER NOT NULL CHECK (round BETWEEN 1 AND 100000),"
    " platform TEXT NOT NULL CHECK (platform IN ('mac', 'windows', 'linux', 'web')),"
    " created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (score DESC, id);";

static_assert(TOP == 20, "the queries below list the top 20");
const char* TOP_SQL = "SELECT name, score, round, platform FROM scores ORDER BY score DESC, id LIMIT 20";
const char* ABOVE_SQL = "SELECT count(*) FROM scores WHERE score >= ?1";
const char* INSERT_SQL = "INSERT INTO scores (name, score, round, platform) VALUES (?1, ?2, ?3, ?4)";

class Conn {
 public:
  explicit Conn(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StoreError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, BUSY_MS);
    try {
      exec("PRAGMA journal_mode=WAL");
      // FULL syncs the log on every commit: an answered submission survives a crash or power loss.
      exec("PRAGMA synchronous=FULL");
    } catch (...) {
      // No destructor runs for a half-made connection: a file that is no database, or one locked
      // for longer than the busy timeout, would leak its handle and descriptor on every attempt.
      sqlite3_close(db_);
      db_ = nullptr;
      throw;
    }
  }
  Conn(const Conn&) = delete;
  ~Conn() {
    for (sqlite3_stmt* s : {top_, above_, insert_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreError(why);
    }
  }

  void ensureSchema() {
    exec("BEGIN IMMEDIATE");
    try {
      exec(SCHEMA);
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  std::vector<Ranked> top() {
    std::vector<Ranked> out;
    sqlite3_stmt* s = prepared(top_, TOP_SQL);
    sqlite3_reset(s);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      Ranked r;
      r.rank = int64_t(out.size()) + 1;
      r.entry.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      r.entry.score = sqlite3_column_int64(s, 1);
      r.entry.round = sqlite3_column_int64(s, 2);
      r.entry.platform = reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
      out.push_back(std::move(r));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) fail();
    return out;
  }

  Store::Submitted submit(const Entry& e) {
    // IMMEDIATE takes the write lock first, so the count and the insert see one order of arrival.
    exec("BEGIN IMMEDIATE");
    try {
      Store::Submitted out;
      sqlite3_stmt* a = prepared(above_, ABOVE_SQL);
      sqlite3_reset(a);
      sqlite3_bind_int64(a, 1, e.score);
      if (sqlite3_step(a) != SQLITE_ROW) fail();
      out.rank = sqlite3_column_int64(a, 0) + 1;  // an equal score already there ranks above
      sqlite3_reset(a);

      sqlite3_stmt* i = prepared(insert_, INSERT_SQL);
      sqlite3_reset(i);
      sqlite3_bind_text(i, 1, e.name.data(), int(e.name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(i, 2, e.score);
      sqlite3_bind_int64(i, 3, e.round);
      sqlite3_bind_text(i, 4, e.platform.data(), int(e.platform.size()), SQLITE_TRANSIENT);
      int rc = sqlite3_step(i);
      sqlite3_reset(i);
      if (rc != SQLITE_DONE) fail();

      out.scores = top();
      exec("COMMIT");
      return out;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

 private:
  // Statements are prepared on first use, once the schema is known to exist.
  sqlite3_stmt* prepared(sqlite3_stmt*& st, const char* sql) {
    if (!st && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
      fail();
    return st;
  }
  [[noreturn]] void fail() { throw StoreError(sqlite3_errmsg(db_)); }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* top_ = nullptr;
  sqlite3_stmt* above_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

class SqliteStore final : public Store {
 public:
  SqliteStore(std::string path, int connections)
      : path_(std::move(path)), pool_(connections, [p = path_] { return std::make_unique<Conn>(p); }) {
    // The first connection makes the schema; it must exist before statements are prepared.
    Conn first(path_);
    first.ensureSchema();
  }
  std::vector<Ranked> top() override { return pool_.take()->top(); }
  Submitted submit(const Entry& e) override { return pool_.take()->submit(e); }
  std::string describe() const override { return "sqlite:" + path_; }

 private:
  std::string path_;
  Pool<Conn> pool_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, int connections) {
  if (path.empty()) throw StoreError("sqlite: needs a file path");
  return std::make_unique<SqliteStore>(path, connections);
}

}  // namespace zk::board
