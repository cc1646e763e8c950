// Picks the storage backend from the --db value.
#include "board/store.h"

namespace zk::board {

std::unique_ptr<Store> openStore(const std::string& db, int connections) {
  if (db.rfind("sqlite:", 0) == 0) return openSqliteStore(db.substr(7), connections);
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
    return openPostgresStore(db, connections);
  // The value is not echoed: it may hold a password.
  throw StoreError("unknown database: use sqlite:PATH or postgresql://...");
}

}  // namespace zk::board
