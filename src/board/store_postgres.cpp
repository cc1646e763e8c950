// PostgreSQL backend: several service instances share one database; submissions are serialised by a
// transaction-scoped advisory lock so that ranks handed out by different instances agree.
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "board/pool.h"
#include "board/store.h"

namespace zk::board {
namespace {

// Any fixed number works; it only has to be the same in every instance.
constexpr const char* LOCK_KEY = "7262171";

const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS scores ("
    " id BIGSERIAL PRIMARY KEY,"
    " name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 12),"
    " score BIGINT NOT NULL CHECK (score BETWEEN 1 AND 2000000000),"
    " round INTEGER NOT NULL CHECK (round BETWEEN 1 AND 100000),"
    " platform TEXT NOT NULL CHECK (platform IN ('mac', 'windows', 'linux', 'web')),"
    " created TIMESTAMPTZ NOT NULL DEFAULT now());"
    "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores (score DESC, id);";

static_assert(TOP == 20, "the queries below list the top 20");

struct Result {
  PGresult* r;
  explicit Result(PGresult* p) : r(p) {}
  Result(const Result&) = delete;
  ~Result() { PQclear(r); }
};

class Conn {
 public:
  explicit Conn(const std::string& conninfo) : pg_(PQconnectdb(conninfo.c_str())) {
    if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
      std::string why = pg_ ? PQerrorMessage(pg_) : "out of memory";
      PQfinish(pg_);
      pg_ = nullptr;
      throw StoreError("cannot connect to PostgreSQL: " + trim(why));
    }
    // Notices such as "relation already exists, skipping" are not worth a log line.
    PQsetNoticeProcessor(pg_, [](void*, const char*) {}, nullptr);
  }
  Conn(const Conn&) = delete;
  ~Conn() { PQfinish(pg_); }

  void ensureSchema() {
    // Instances starting together would race on CREATE ... IF NOT EXISTS without the lock.
    exec("BEGIN");
    try {
      exec((std::string("SELECT pg_advisory_xact_lock(") + LOCK_KEY + ")").c_str(), PGRES_TUPLES_OK);
      exec(SCHEMA);
      exec("COMMIT");
    } catch (...) {
      rollback();
      throw;
    }
  }

  void prepareStatements() {
    prepare("top", "SELECT name, score, round, platform FROM scores ORDER BY score DESC, id LIMIT 20", 0);
    prepare("lock", (std::string("SELECT pg_advisory_xact_lock(") + LOCK_KEY + ")").c_str(), 0);
    prepare("above", "SELECT count(*) FROM scores WHERE score >= $1::bigint", 1);
    prepare("insert",
            "INSERT INTO scores (name, score, round, platform) VALUES ($1::text, $2::bigint, $3::integer, $4::text)",
            4);
  }

  std::vector<Ranked> top() {
    Result res(PQexecPrepared(pg_, "top", 0, nullptr, nullptr, nullptr, 0));
    check(res, PGRES_TUPLES_OK);
    std::vector<Ranked> out;
    int n = PQntuples(res.r);
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
      Ranked r;
      r.rank = i + 1;
      r.entry.name = PQgetvalue(res.r, i, 0);
      r.entry.score = std::stoll(PQgetvalue(res.r, i, 1));
      r.entry.round = std::stoll(PQgetvalue(res.r, i, 2));
      r.entry.platform = PQgetvalue(res.r, i, 3);
      out.push_back(std::move(r));
    }
    return out;
  }

  Store::Submitted submit(const Entry& e) {
    std::string score = std::to_string(e.score), round = std::to_string(e.round);
    exec("BEGIN");
    try {
      // Under the lock every earlier submission is committed and visible, and none can slip in
      // between the count and the insert: the order of ranks is the order of commits.
      run("lock", {}, PGRES_TUPLES_OK);
      Store::Submitted out;
      {
        const char* p[] = {score.c_str()};
        Result res(PQexecPrepared(pg_, "above", 1, p, nullptr, nullptr, 0));
        check(res, PGRES_TUPLES_OK);
        out.rank = std::stoll(PQgetvalue(res.r, 0, 0)) + 1;
      }
      run("insert", {e.name.c_str(), score.c_str(), round.c_str(), e.platform.c_str()}, PGRES_COMMAND_OK);
      out.scores = top();
      exec("COMMIT");
      return out;
    } catch (...) {
      rollback();
      throw;
    }
  }

  bool healthy() const { return PQstatus(pg_) == CONNECTION_OK && PQtransactionStatus(pg_) == PQTRANS_IDLE; }

  std::string describe() const {
    std::string host = PQhost(pg_) ? PQhost(pg_) : "";
    return std::string("postgresql database ") + PQdb(pg_) + " on " + (host.empty() ? "local socket" : host);
  }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  void check(const Result& res, ExecStatusType want) {
    if (PQresultStatus(res.r) != want) throw StoreError(trim(PQerrorMessage(pg_)));
  }
  void exec(const char* sql, ExecStatusType want = PGRES_COMMAND_OK) {
    Result res(PQexec(pg_, sql));
    check(res, want);
  }
  void run(const char* stmt, std::initializer_list<const char*> params, ExecStatusType want) {
    Result res(PQexecPrepared(pg_, stmt, int(params.size()), params.begin(), nullptr, nullptr, 0));
    check(res, want);
  }
  void prepare(const char* name, const char* sql, int params) {
    Result res(PQprepare(pg_, name, sql, params, nullptr));
    check(res, PGRES_COMMAND_OK);
  }
  void rollback() {
    if (PQstatus(pg_) == CONNECTION_OK) PQclear(PQexec(pg_, "ROLLBACK"));
  }

  PGconn* pg_;
};

class PostgresStore final : public Store {
 public:
  PostgresStore(const std::string& conninfo, int connections)
      : pool_(connections, [conninfo] {
          auto c = std::make_unique<Conn>(conninfo);
          c->prepareStatements();
          return c;
        }) {
    Conn first(conninfo);
    first.ensureSchema();
    describe_ = first.describe();
  }

 private:
  // A connection that failed mid-call (server restart, network) is dropped; the next call opens anew.
  template <class F>
  auto call(F f) -> decltype(f(std::declval<Conn&>())) {
    auto lease = pool_.take();
    try {
      return f(*lease);
    } catch (...) {
      if (!lease->healthy()) lease.discard();
      throw;
    }
  }

 public:
  std::vector<Ranked> top() override { return call([](Conn& c) { return c.top(); }); }
  Submitted submit(const Entry& e) override { return call([&e](Conn& c) { return c.submit(e); }); }
  std::string describe() const override { return describe_; }

 private:
  Pool<Conn> pool_;
  std::string describe_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresStore>(conninfo, connections);
}

}  // namespace zk::board
