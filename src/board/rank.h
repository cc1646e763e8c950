// Ranks without counting rows. `rank_counts` holds, for every level l of 4-bit digits, how many scores
// share each prefix `score >> 4l`; triggers keep it in the same transaction as every change to `scores`.
// The scores at or above s are then the sum of at most 16 rows on each of the 8 levels, however many
// rows `scores` has. SQLite and PostgreSQL share these statements.
#pragma once
#include <string>

namespace zk::board::ranks {

constexpr int LEVELS = 8;  // 8 levels of 4 bits cover every score below 2^32
constexpr int BITS = 4;

// How many stored scores are at least the one parameter; `param` is that parameter as the dialect
// writes it ("?1" or "$1").
std::string countAtLeastSql(const std::string& param);

// The table, its index and the statements that fill it from existing rows, in order: level 0 from
// `scores`, each further level from the one below.
std::string tableSql();
std::string fillSql(int level);

// The prefix of the score expression X on a level: "X", "(X >> 4)", ...
std::string prefix(const std::string& score, int level);

}  // namespace zk::board::ranks
