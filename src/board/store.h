// Storage of the board: one small interface, a SQLite file or a PostgreSQL database behind it.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/entry.h"

namespace zk::board {

// A database that cannot be opened or answered; the service turns it into a 503, never a crash.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  struct Submitted {
    int64_t rank = 0;              // the new entry's place, also when it is below the top
    std::vector<Ranked> scores;    // the top after the insertion, best first
  };

  virtual ~Store() = default;
  // The best `TOP` entries, best first.
  virtual std::vector<Ranked> top() = 0;
  // Stores the entry durably, then ranks it; concurrent submitters (other threads, other
  // processes on the same database) are serialised so that every rank handed out is exact.
  virtual Submitted submit(const Entry& e) = 0;
  // Where the data lives, for the start-up line; never contains a password.
  virtual std::string describe() const = 0;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://..."; the schema is created on first use.
// `connections` bounds the connections held open at once. Throws StoreError.
std::unique_ptr<Store> openStore(const std::string& db, int connections);

std::unique_ptr<Store> openSqliteStore(const std::string& path, int connections);
std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, int connections);

}  // namespace zk::board
