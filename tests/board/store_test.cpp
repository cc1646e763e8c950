// Storage details the HTTP tests cannot see: the top 20 come from the index, ranks from the counts
// (also on a large table written before the counts existed), and waiting submissions share one
// transaction and hear of it only once it is durable.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>

#include "board/backend.h"
#include "board/harness.h"
#include "board/rank.h"
#include "board/store.h"

namespace zk::board::test {
namespace {

using Storage = Backend;

std::string plan(const std::string& db, const char* query) {
  std::string out;
  if (db.rfind("sqlite:", 0) == 0) {
    sqlite3* s = nullptr;
    sqlite3_open_v2(db.c_str() + 7, &s, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, (std::string("EXPLAIN QUERY PLAN ") + query).c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    sqlite3_finalize(st);
    sqlite3_close(s);
    return out;
  }
  PGconn* c = PQconnectdb(db.c_str());
  // A tiny table is cheaper to scan; take that choice away to see whether the index can serve.
  PQclear(PQexec(c, "SET enable_seqscan = off"));
  PGresult* r = PQexec(c, (std::string("EXPLAIN ") + query).c_str());
  for (int i = 0; i < PQntuples(r); ++i) out += std::string(PQgetvalue(r, i, 0)) + "\n";
  PQclear(r);
  PQfinish(c);
  return out;
}

TEST_P(Storage, TopTwentyAndRankCountsUseTheIndex) {
  std::string db = freshDb();
  auto store = openStore(db, 2);
  for (int i = 0; i < 30; ++i) store->submit({"N" + std::to_string(i), 100 + i % 7, 1, "web"});
  std::string top = plan(db, "SELECT name, score, round, platform FROM scores ORDER BY score DESC, id LIMIT 20");
  EXPECT_NE(top.find("scores_by_rank"), std::string::npos) << top;
  EXPECT_EQ(top.find("TEMP B-TREE"), std::string::npos) << top;  // SQLite's sort step
  EXPECT_EQ(top.find("Sort"), std::string::npos) << top;         // PostgreSQL's
  // A rank reads only the count table, by its key: no row of scores is counted.
  std::string above = plan(db, ranks::countAtLeastSql("103").c_str());
  EXPECT_NE(above.find("rank_counts"), std::string::npos) << above;
  EXPECT_EQ(above.find(" scores"), std::string::npos) << above;
  EXPECT_EQ(above.find("SCAN rank_counts"), std::string::npos) << above;  // SQLite's full pass
  EXPECT_EQ(above.find("Seq Scan"), std::string::npos) << above;  // PostgreSQL's
}

// The schema the service used before it kept rank counts, and a fill of `rows` rows with scores spread
// over 1..1,000,000, ties included.
std::string oldDatabase(bool sqlite, int rows) {
  std::string n = std::to_string(rows);
  if (sqlite)
    return "CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT,"
           " name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 12),"
           " score INTEGER NOT NULL CHECK (score BETWEEN 1 AND 2000000000),"
           " round INTEGER NOT NULL CHECK (round BETWEEN 1 AND 100000),"
           " platform TEXT NOT NULL CHECK (platform IN ('mac', 'windows', 'linux', 'web')),"
           " created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')));"
           "CREATE INDEX scores_by_rank ON scores (score DESC, id);"
           "WITH RECURSIVE i(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM i WHERE n < " + n + ")"
           " INSERT INTO scores (name, score, round, platform) SELECT 'N' || n, 1 + (n * 7919) % 1000000, 1, 'web' FROM i;";
  return "CREATE TABLE scores (id BIGSERIAL PRIMARY KEY,"
         " name TEXT NOT NULL CHECK (length(name) BETWEEN 1 AND 12),"
         " score BIGINT NOT NULL CHECK (score BETWEEN 1 AND 2000000000),"
         " round INTEGER NOT NULL CHECK (round BETWEEN 1 AND 100000),"
         " platform TEXT NOT NULL CHECK (platform IN ('mac', 'windows', 'linux', 'web')),"
         " created TIMESTAMPTZ NOT NULL DEFAULT now());"
         "CREATE INDEX scores_by_rank ON scores (score DESC, id);"
         "INSERT INTO scores (name, score, round, platform)"
         " SELECT 'N' || n, 1 + (n * 7919) % 1000000, 1, 'web' FROM generate_series(1, " + n + ") AS n;";
}

TEST_P(Storage, RanksStayExactOnALargeTableStoredBeforeTheCounts) {
  std::string db = freshDb();
  harness::query(db, oldDatabase(GetParam() == "sqlite", 200'000));
  auto topBefore = harness::query(db, "SELECT name FROM scores ORDER BY score DESC, id LIMIT 20");
  auto store = openStore(db, 2);  // brings the file up to date
  std::vector<std::string> topAfter;
  for (auto& r : store->top()) topAfter.push_back(r.entry.name);
  EXPECT_EQ(topAfter, topBefore) << "a stored file keeps its Hall of Fame";

  auto expectExactRanks = [&](const char* when) {
    for (int64_t s : {1, 2, 7919, 500'000, 999'999, 1'000'000, 1'000'001, 2'000'000'000}) {
      auto above = harness::query(db, "SELECT count(*) FROM scores WHERE score >= " + std::to_string(s));
      EXPECT_EQ(store->submit({"P", s, 1, "web"}).rank, std::stoll(above.at(0)) + 1) << when << ", score " << s;
    }
  };
  expectExactRanks("after the upgrade");
  // An operator's own changes keep the counts: removing a band of cheats, correcting some scores.
  harness::query(db, "DELETE FROM scores WHERE score BETWEEN 400000 AND 600000");
  harness::query(db, "UPDATE scores SET score = score + 1 WHERE id % 1000 = 0");
  expectExactRanks("after deletes and updates");
  // Opened again, the counts are neither rebuilt on top of themselves nor lost.
  store.reset();
  store = openStore(db, 2);
  expectExactRanks("after a restart");
}

// A real connection whose transactions can be held at the door, so that submissions pile up.
struct Door {
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, held = false;
  std::vector<std::size_t> batches;  // entries per transaction, in order
};

class HeldConnection final : public Connection {
 public:
  HeldConnection(std::unique_ptr<Connection> real, Door& door) : real_(std::move(real)), door_(door) {}
  std::vector<Ranked> top() override { return real_->top(); }
  std::vector<Submitted> commit(const std::vector<Entry>& batch) override {
    {
      std::unique_lock lock(door_.m);
      door_.batches.push_back(batch.size());
      door_.held = door_.holding;
      door_.cv.notify_all();
      door_.cv.wait(lock, [&] { return !door_.holding; });
    }
    return real_->commit(batch);
  }
  bool healthy() const override { return real_->healthy(); }

 private:
  std::unique_ptr<Connection> real_;
  Door& door_;
};

TEST_P(Storage, WaitingSubmissionsShareATransactionInOrderAndHearOnlyOnceDurable) {
  std::string db = freshDb();
  openStore(db, 1).reset();  // the schema
  Door door;
  Store store([&] { return std::make_unique<HeldConnection>(openConnection(db), door); }, 1, "held");

  struct Answer {
    std::string name;
    std::future<Outcome<Submitted>> outcome;
    std::shared_ptr<std::atomic<bool>> storedWhenAnswered = std::make_shared<std::atomic<bool>>(false);
  };
  // Each answer looks, from outside the service, whether its entry is in the database yet.
  auto send = [&](const Entry& e) {
    auto p = std::make_shared<std::promise<Outcome<Submitted>>>();
    Answer a{e.name, p->get_future()};
    store.submit(e, [p, db, name = e.name, seen = a.storedWhenAnswered](Outcome<Submitted> o) {
      *seen = harness::query(db, "SELECT count(*) FROM scores WHERE name = '" + name + "'") ==
              std::vector<std::string>{"1"};
      p->set_value(std::move(o));
    });
    return a;
  };
  auto holdNext = [&] {
    std::lock_guard lock(door.m);
    door.holding = true;
    door.held = false;
  };
  auto waitHeld = [&] {
    std::unique_lock lock(door.m);
    return door.cv.wait_for(lock, std::chrono::seconds(30), [&] { return door.held; });
  };
  auto release = [&] {
    {
      std::lock_guard lock(door.m);
      door.holding = false;
    }
    door.cv.notify_all();
  };

  // The first submission's transaction is held; forty more arrive meanwhile, all with one score.
  holdNext();
  std::vector<Answer> answers;
  answers.push_back(send({"FIRST", 500, 1, "web"}));
  ASSERT_TRUE(waitHeld());
  for (int i = 0; i < 40; ++i) answers.push_back(send({"Q" + std::to_string(i), 500, 1, "web"}));
  for (auto& a : answers) EXPECT_NE(a.outcome.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  release();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Outcome<Submitted> o = answers[i].outcome.get();
    ASSERT_TRUE(o.value) << o.error;
    EXPECT_EQ(o.value->rank, int64_t(i) + 1) << "equal scores rank in order of arrival";
    EXPECT_TRUE(*answers[i].storedWhenAnswered) << answers[i].name << " was answered before it was stored";
  }
  {
    std::lock_guard lock(door.m);
    EXPECT_EQ(door.batches, (std::vector<std::size_t>{1, 40})) << "the forty waiting share one transaction";
  }

  // One entry the database refuses spoils its transaction, not the others in it.
  holdNext();
  answers.clear();
  answers.push_back(send({"SECOND", 400, 1, "web"}));
  ASSERT_TRUE(waitHeld());
  for (int i = 0; i < 6; ++i) answers.push_back(send({i == 3 ? "" : "R" + std::to_string(i), 400, 1, "web"}));
  release();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Outcome<Submitted> o = answers[i].outcome.get();
    if (answers[i].name.empty()) {
      EXPECT_FALSE(o.value);
      EXPECT_FALSE(o.error.empty());
      continue;
    }
    ASSERT_TRUE(o.value) << answers[i].name << ": " << o.error;
    EXPECT_EQ(o.value->rank, 42 + int64_t(i) - (i > 4)) << answers[i].name;
    EXPECT_TRUE(*answers[i].storedWhenAnswered) << answers[i].name;
  }
  EXPECT_EQ(harness::namesInRankOrder(db).size(), 41u + 6u);
}

TEST_P(Storage, SchemaRefusesRowsTheServiceWouldRefuse) {
  // The checks live in the database as well, so a second writer cannot store what the service refuses.
  std::string db = freshDb();
  auto store = openStore(db, 1);
  for (Entry e : {Entry{"", 5, 1, "web"}, Entry{"ABCDEFGHIJKLMN", 5, 1, "web"}, Entry{"A", 0, 1, "web"},
                  Entry{"A", 5, 0, "web"}, Entry{"A", 5, 1, "amiga"}})
    EXPECT_THROW(store->submit(e), StoreError) << e.name << " " << e.score << " " << e.platform;
  EXPECT_TRUE(store->top().empty());
  // The store goes on working after refused rows (no transaction left open).
  EXPECT_EQ(store->submit({"OK", 5, 1, "web"}).rank, 1);
}

ZK_BOARD_BACKENDS(Storage);

size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(SqliteStore, AFileThatIsNoDatabaseIsRefusedWithoutKeepingItOpen) {
  harness::TempDir d;
  const auto junk = d.path / "junk";
  std::ofstream(junk) << std::string(4096, 'x');
  const size_t before = openDescriptors();
  for (int i = 0; i < 20; ++i) EXPECT_THROW(openSqliteStore(junk.string(), 2), StoreError);
  EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace zk::board::test
