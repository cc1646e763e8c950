// Statements over the prefix-count table.
#include "board/rank.h"

namespace zk::board::ranks {

static_assert((1LL << (LEVELS * BITS)) > 2'000'000'000, "the levels must cover every score");

std::string prefix(const std::string& score, int level) {
  return level == 0 ? score : "(" + score + " >> " + std::to_string(level * BITS) + ")";
}

std::string countAtLeastSql(const std::string& param) {
  const std::string s = "CAST(" + param + " AS BIGINT)";
  // Level 0: the score itself and the greater ones under the same 4-bit parent. Level l: the prefixes
  // greater than the score's own under the same parent; scores under a greater parent count one level up.
  std::string sql = "SELECT coalesce(sum(n), 0) FROM (";
  for (int l = 0; l < LEVELS; ++l) {
    std::string q = prefix(s, l);
    if (l > 0) sql += " UNION ALL ";
    sql += "SELECT n FROM rank_counts WHERE level = " + std::to_string(l) + " AND prefix BETWEEN " +
           (l == 0 ? q : q + " + 1") + " AND (" + q + " | 15)";
  }
  return sql + ") AS c";
}

std::string tableSql() {
  return "CREATE TABLE rank_counts ("
         " level INTEGER NOT NULL,"
         " prefix BIGINT NOT NULL,"
         " n BIGINT NOT NULL,"
         " PRIMARY KEY (level, prefix))";
}

std::string fillSql(int level) {
  if (level == 0) return "INSERT INTO rank_counts (level, prefix, n) SELECT 0, score, count(*) FROM scores GROUP BY score";
  return "INSERT INTO rank_counts (level, prefix, n) SELECT " + std::to_string(level) + ", prefix >> " +
         std::to_string(BITS) + ", sum(n) FROM rank_counts WHERE level = " + std::to_string(level - 1) +
         " GROUP BY prefix >> " + std::to_string(BITS);
}

}  // namespace zk::board::ranks
