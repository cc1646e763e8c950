// SQLite backend: one file in WAL mode, every commit synced before the caller hears of it. Within the
// process only the store's writer thread writes; other processes on the same file wait their turn
// through SQLite's own lock.
#include <sqlite3.h>

#include <mutex>
#include <string>

#include "board/rank.h"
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

// Statements that count a score in, or out, on every level; each touches one row by its key.
std::string countIn(const std::string& score) {
  std::string sql = "INSERT INTO rank_counts (level, prefix, n) VALUES ";
  for (int l = 0; l < ranks::LEVELS; ++l)
    sql += (l ? ", (" : "(") + std::to_string(l) + ", " + ranks::prefix(score, l) + ", 1)";
  return sql + " ON CONFLICT (level, prefix) DO UPDATE SET n = n + 1;";
}

std::string countOut(const std::string& score) {
  std::string sql;
  for (int l = 0; l < ranks::LEVELS; ++l)
    sql += "UPDATE rank_counts SET n = n - 1 WHERE level = " + std::to_string(l) + " AND prefix = " +
           ranks::prefix(score, l) + ";";
  return sql;
}

// The counts follow every insert, delete and change of a score, whoever makes it, row by row.
std::string countTriggers() {
  const std::string in = countIn("NEW.score"), out = countOut("OLD.score");
  return "CREATE TRIGGER scores_counted AFTER INSERT ON scores BEGIN " + in + " END;" +
         "CREATE TRIGGER scores_uncounted AFTER DELETE ON scores BEGIN " + out + " END;" +
         "CREATE TRIGGER scores_recounted AFTER UPDATE OF score ON scores BEGIN " + out + in + " END;";
}

static_assert(TOP == 20, "the queries below list the top 20");
const char* TOP_SQL = "SELECT name, score, round, platform FROM scores ORDER BY score DESC, id LIMIT 20";
const char* INSERT_SQL = "INSERT INTO scores (name, score, round, platform) VALUES (?1, ?2, ?3, ?4)";
const std::string ABOVE_SQL = ranks::countAtLeastSql("?1");

class SqliteConnection final : public Connection {
 public:
  SqliteConnection(const std::string& path, bool create) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    try {
      if (rc != SQLITE_OK) throw StoreError("cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
      // SQLite opens a file it may not write read-only without a word; every submission would then fail.
      if (sqlite3_db_readonly(db_, "main") == 1) throw StoreError(path + " is read-only for this user");
      sqlite3_busy_timeout(db_, BUSY_MS);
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
  SqliteConnection(const SqliteConnection&) = delete;
  ~SqliteConnection() override {
    for (sqlite3_stmt* s : {top_, above_, insert_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  // Creates the tables, and the rank counts of a file made before they existed, in one transaction:
  // an interrupted upgrade leaves the file as it was. The write also proves the file can be written.
  void ensureSchema() {
    transaction([&] {
      exec(SCHEMA);
      if (!hasTable("rank_counts")) {
        exec((ranks::tableSql() + " WITHOUT ROWID").c_str());
        for (int l = 0; l < ranks::LEVELS; ++l) exec(ranks::fillSql(l).c_str());
        exec(countTriggers().c_str());
      }
      exec("PRAGMA user_version = 1");
      return 0;
    });
  }

  std::vector<Ranked> top() override {
    std::vector<Ranked> out;
    sqlite3_stmt* s = prepared(top_, TOP_SQL);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      Ranked r;
      r.rank = int64_t(out.size()) + 1;
      r.entry.name = text(s, 0);
      r.entry.score = sqlite3_column_int64(s, 1);
      r.entry.round = sqlite3_column_int64(s, 2);
      r.entry.platform = text(s, 3);
      out.push_back(std::move(r));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) fail();
    return out;
  }

  std::vector<Submitted> commit(const std::vector<Entry>& batch) override {
    // IMMEDIATE takes the write lock first, so that counts and inserts see one order of arrival also
    // when another process writes to the file.
    return transaction([&] {
      std::vector<Submitted> out;
      std::vector<Ranked> current = top();
      for (const Entry& e : batch) {
        Submitted s;
        sqlite3_stmt* a = prepared(above_, ABOVE_SQL.c_str());
        sqlite3_bind_int64(a, 1, e.score);
        int rc = sqlite3_step(a);
        s.rank = sqlite3_column_int64(a, 0) + 1;  // an equal score already there ranks above
        sqlite3_reset(a);
        if (rc != SQLITE_ROW) fail();

        sqlite3_stmt* i = prepared(insert_, INSERT_SQL);
        sqlite3_bind_text(i, 1, e.name.data(), int(e.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(i, 2, e.score);
        sqlite3_bind_int64(i, 3, e.round);
        sqlite3_bind_text(i, 4, e.platform.data(), int(e.platform.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(i);
        sqlite3_reset(i);
        if (rc != SQLITE_DONE) fail();

        place(current, e, s.rank);
        s.scores = current;
        out.push_back(std::move(s));
      }
      return out;
    });
  }

 private:
  template <class F>
  auto transaction(F f) -> decltype(f()) {
    exec("BEGIN IMMEDIATE");
    try {
      auto out = f();
      exec("COMMIT");
      return out;
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
  void exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      throw StoreError(why);
    }
  }
  bool hasTable(const char* name) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &s, nullptr) !=
        SQLITE_OK)
      fail();
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail();
    return rc == SQLITE_ROW;
  }
  static std::string text(sqlite3_stmt* s, int col) {
    auto p = sqlite3_column_text(s, col);
    return p ? reinterpret_cast<const char*>(p) : "";
  }
  // Statements are prepared on first use, once the schema is known to exist.
  sqlite3_stmt* prepared(sqlite3_stmt*& st, const char* sql) {
    if (!st && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) fail();
    return st;
  }
  [[noreturn]] void fail() { throw StoreError(sqlite3_errmsg(db_)); }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* top_ = nullptr;
  sqlite3_stmt* above_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// A connection that only asks whether the file changed: PRAGMA data_version differs from its last
// answer once any other connection, in this process or another, has committed.
class Watch {
 public:
  explicit Watch(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &st_, nullptr) != SQLITE_OK) {
      std::string why = sqlite3_errmsg(db_);
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + why);
    }
  }
  ~Watch() {
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  std::optional<uint64_t> version() {
    std::lock_guard lock(m_);
    std::optional<uint64_t> v;
    if (sqlite3_step(st_) == SQLITE_ROW) v = uint64_t(sqlite3_column_int64(st_, 0));
    sqlite3_reset(st_);
    return v;
  }

 private:
  std::mutex m_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path, int connections) {
  if (path.empty()) throw StoreError("sqlite: needs a file path");
  {
    // The schema must exist before any statement is prepared.
    SqliteConnection first(path, true);
    first.ensureSchema();
  }
  auto watch = std::make_shared<Watch>(path);
  return std::make_unique<Store>([path] { return openSqliteConnection(path); }, connections - 1, "sqlite:" + path,
                                 [watch] { return watch->version(); });
}

std::unique_ptr<Connection> openSqliteConnection(const std::string& path) {
  return std::make_unique<SqliteConnection>(path, false);
}

}  // namespace zk::board
