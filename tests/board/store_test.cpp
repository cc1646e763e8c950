// Storage details the HTTP tests cannot see: the top 20 come from the index, not a scan and a sort.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "board/backend.h"
#include "board/harness.h"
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
  std::string above = plan(db, "SELECT count(*) FROM scores WHERE score >= 103");
  EXPECT_NE(above.find("scores_by_rank"), std::string::npos) << above;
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
