// PostgreSQL backend: several service instances share one database; submissions are serialised by a
// transaction-scoped advisory lock so that ranks handed out by different instances agree.
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "board/rank.h"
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

// The counts follow every insert, delete, change of a score and truncation, whoever makes it. Once a
// statement, from its transition tables: a row counter changed row by row within one transaction
// leaves a chain of versions that every later change walks, which makes an operator's bulk delete
// quadratic.
std::string countTriggers() {
  const std::string levels = std::to_string(ranks::LEVELS - 1), bits = std::to_string(ranks::BITS);
  auto grouped = [&](const char* rows) {
    return std::string("SELECT l AS level, score >> (") + bits + " * l) AS prefix, count(*) AS c FROM " + rows +
           ", generate_series(0, " + levels + ") AS l GROUP BY 1, 2";
  };
  return "CREATE FUNCTION scores_count() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
         " IF TG_OP = 'TRUNCATE' THEN DELETE FROM rank_counts; RETURN NULL; END IF;"
         " IF TG_OP <> 'INSERT' THEN"
         "  UPDATE rank_counts r SET n = r.n - g.c FROM (" + grouped("gone") + ") g"
         "  WHERE r.level = g.level AND r.prefix = g.prefix;"
         " END IF;"
         " IF TG_OP <> 'DELETE' THEN"
         "  INSERT INTO rank_counts (level, prefix, n) " + grouped("added") +
         "  ON CONFLICT (level, prefix) DO UPDATE SET n = rank_counts.n + excluded.n;"
         " END IF;"
         " RETURN NULL; END $$;"
         "CREATE TRIGGER scores_added AFTER INSERT ON scores REFERENCING NEW TABLE AS added"
         " FOR EACH STATEMENT EXECUTE FUNCTION scores_count();"
         "CREATE TRIGGER scores_removed AFTER DELETE ON scores REFERENCING OLD TABLE AS gone"
         " FOR EACH STATEMENT EXECUTE FUNCTION scores_count();"
         "CREATE TRIGGER scores_changed AFTER UPDATE ON scores REFERENCING OLD TABLE AS gone NEW TABLE AS added"
         " FOR EACH STATEMENT EXECUTE FUNCTION scores_count();"
         "CREATE TRIGGER scores_truncated AFTER TRUNCATE ON scores FOR EACH STATEMENT EXECUTE FUNCTION scores_count();";
}

static_assert(TOP == 20, "the queries below list the top 20");
const char* TOP_SQL = "SELECT name, score, round, platform FROM scores ORDER BY score DESC, id LIMIT 20";

// An element of a PostgreSQL array literal.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Result {
  PGresult* r;
  explicit Result(PGresult* p) : r(p) {}
  Result(const Result&) = delete;
  ~Result() { PQclear(r); }
};

class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& conninfo) : pg_(PQconnectdb(conninfo.c_str())) {
    if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
      std::string why = pg_ ? PQerrorMessage(pg_) : "out of memory";
      PQfinish(pg_);
      pg_ = nullptr;
      throw StoreError("cannot connect to PostgreSQL: " + trim(why));
    }
    // Notices such as "relation already exists, skipping" are not worth a log line.
    PQsetNoticeProcessor(pg_, [](void*, const char*) {}, nullptr);
  }
  PgConnection(const PgConnection&) = delete;
  ~PgConnection() override { PQfinish(pg_); }

  // Creates the tables, and the rank counts of a database made before they existed, in one
  // transaction; instances starting together wait for each other on the lock. Then makes sure this
  // user may write, which a start-up error says better than a 503 on every submission.
  void ensureSchema() {
    transaction([&] {
      exec((std::string("SELECT pg_advisory_xact_lock(") + LOCK_KEY + ")").c_str(), PGRES_TUPLES_OK);
      exec(SCHEMA);
      Result has(PQexec(pg_, "SELECT to_regclass('rank_counts') IS NOT NULL"));
      check(has, PGRES_TUPLES_OK);
      if (std::string(PQgetvalue(has.r, 0, 0)) != "t") {
        exec(ranks::tableSql().c_str());
        for (int l = 0; l < ranks::LEVELS; ++l) exec(ranks::fillSql(l).c_str());
        exec(countTriggers().c_str());
      }
      Result may(PQexec(pg_,
                        "SELECT has_table_privilege('scores', 'INSERT')"
                        " AND has_table_privilege('rank_counts', 'INSERT, UPDATE')"
                        " AND current_setting('transaction_read_only') = 'off'"));
      check(may, PGRES_TUPLES_OK);
      if (std::string(PQgetvalue(may.r, 0, 0)) != "t")
        throw StoreError("the database is read-only for this user (scores and rank_counts need INSERT and UPDATE)");
      return 0;
    });
  }

  void prepareStatements() {
    prepare("top", TOP_SQL, 0);
    // The counts are read as the table was before the statement: its own inserts, and the trigger
    // that counts them, come after.
    prepare("store",
            ("WITH b AS (SELECT * FROM unnest($1::text[], $2::bigint[], $3::integer[], $4::text[])"
             "  WITH ORDINALITY AS b (name, score, round, platform, i)),"
             " stored AS (INSERT INTO scores (name, score, round, platform)"
             "  SELECT name, score, round, platform FROM b ORDER BY i RETURNING 1)"
             " SELECT (" + ranks::countAtLeastSql("b.score") + ") FROM b ORDER BY i").c_str(),
            4);
  }

  std::vector<Ranked> top() override {
    Result res(PQexecPrepared(pg_, "top", 0, nullptr, nullptr, nullptr, 0));
    check(res, PGRES_TUPLES_OK);
    return rows(res);
  }

  static std::vector<Ranked> rows(const Result& res) {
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

  // Three round trips for any number of entries: the lock and the top, the ranks and the inserts of
  // them all in one statement, the commit.
  std::vector<Submitted> commit(const std::vector<Entry>& batch) override {
    std::string names = "{", scores = "{", rounds = "{", platforms = "{";
    for (const Entry& e : batch) {
      const char* sep = names.size() > 1 ? "," : "";
      names += sep + quoted(e.name);
      scores += sep + std::to_string(e.score);
      rounds += sep + std::to_string(e.round);
      platforms += sep + quoted(e.platform);
    }
    names += "}", scores += "}", rounds += "}", platforms += "}";
    return transaction([&] {
      // Under the lock every earlier submission, from any instance, is committed and visible, and
      // none can slip in between a count and its insert: the order of ranks is the order of commits.
      Result head(PQexec(pg_, (std::string("SELECT pg_advisory_xact_lock(") + LOCK_KEY + "); " + TOP_SQL).c_str()));
      check(head, PGRES_TUPLES_OK);
      std::vector<Ranked> current = rows(head);
      const char* p[] = {names.c_str(), scores.c_str(), rounds.c_str(), platforms.c_str()};
      Result above(PQexecPrepared(pg_, "store", 4, p, nullptr, nullptr, 0));
      check(above, PGRES_TUPLES_OK);
      if (PQntuples(above.r) != int(batch.size())) throw StoreError("the batch was not stored whole");
      // Each entry also ranks below the equal and better ones before it in the batch.
      std::vector<Submitted> out;
      for (std::size_t i = 0; i < batch.size(); ++i) {
        Submitted s;
        s.rank = std::stoll(PQgetvalue(above.r, int(i), 0)) + 1;
        for (std::size_t j = 0; j < i; ++j) s.rank += batch[j].score >= batch[i].score;
        place(current, batch[i], s.rank);
        s.scores = current;
        out.push_back(std::move(s));
      }
      return out;
    });
  }

  bool healthy() const override {
    return PQstatus(pg_) == CONNECTION_OK && PQtransactionStatus(pg_) == PQTRANS_IDLE;
  }

  std::string describe() const {
    std::string host = PQhost(pg_) ? PQhost(pg_) : "";
    return std::string("postgresql database ") + PQdb(pg_) + " on " + (host.empty() ? "local socket" : host);
  }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  template <class F>
  auto transaction(F f) -> decltype(f()) {
    exec("BEGIN");
    try {
      auto out = f();
      exec("COMMIT");
      return out;
    } catch (...) {
      if (PQstatus(pg_) == CONNECTION_OK) PQclear(PQexec(pg_, "ROLLBACK"));
      throw;
    }
  }
  void check(const Result& res, ExecStatusType want) {
    if (PQresultStatus(res.r) != want) throw StoreError(trim(PQerrorMessage(pg_)));
  }
  void exec(const char* sql, ExecStatusType want = PGRES_COMMAND_OK) {
    Result res(PQexec(pg_, sql));
    check(res, want);
  }
  void prepare(const char* name, const char* sql, int params) {
    Result res(PQprepare(pg_, name, sql, params, nullptr));
    check(res, PGRES_COMMAND_OK);
  }

  PGconn* pg_;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, int connections) {
  std::string description;
  {
    PgConnection first(conninfo);
    first.ensureSchema();
    description = first.describe();
  }
  return std::make_unique<Store>([conninfo] { return openPostgresConnection(conninfo); }, connections - 1,
                                 description);
}

std::unique_ptr<Connection> openPostgresConnection(const std::string& conninfo) {
  auto c = std::make_unique<PgConnection>(conninfo);
  c->prepareStatements();
  return c;
}

}  // namespace zk::board
