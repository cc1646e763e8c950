// Storage of the board: one small interface, a SQLite file or a PostgreSQL database behind it.
//
// Calls never block the caller: reads go to reader threads, each answering every read that waited
// with one query; submissions go to the one writer thread, which stores every submission waiting in
// one transaction (one sync to disk for all of them), in order of arrival, and answers each only once
// that transaction is durable. Where the backend can tell cheaply that nothing changed since the last
// query, a read is answered at once from that query's result.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/entry.h"

namespace zk::board {

// A database that cannot be opened or answered; the service turns it into a 503, never a crash.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Submitted {
  int64_t rank = 0;              // the new entry's place, also when it is below the top
  std::vector<Ranked> scores;    // the top right after the insertion, best first
};

// A value, or the reason there is none.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;
};

// One database connection, used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  // The best `TOP` entries, best first.
  virtual std::vector<Ranked> top() = 0;
  // Stores the entries in one transaction, in order, each ranked right after the one before; then
  // makes the transaction durable. Throws StoreError and stores none of them if any fails.
  virtual std::vector<Submitted> commit(const std::vector<Entry>& batch) = 0;
  // False once the connection is lost; the store then opens a new one.
  virtual bool healthy() const { return true; }
};

class Store {
 public:
  using Open = std::function<std::unique_ptr<Connection>()>;
  // A number that changes whenever any connection commits a change; nothing when it cannot be had.
  // Called from any thread.
  using Version = std::function<std::optional<uint64_t>()>;
  template <class T>
  using Done = std::function<void(Outcome<T>)>;

  // `readers` reader threads, each with its own connection, and one writer; connections are opened
  // by `open` on their thread when first needed and again after a failure. Without `version` every
  // read queries.
  Store(Open open, int readers, std::string description, Version version = {});
  ~Store();  // answers or stores everything queued, then ends the threads
  Store(const Store&) = delete;

  // `done` is called on a store thread, or inside the call when the answer is at hand.
  void top(Done<std::vector<Ranked>> done);
  void submit(const Entry& e, Done<Submitted> done);

  // The same, waiting for the answer; throw StoreError.
  std::vector<Ranked> top();
  Submitted submit(const Entry& e);

  // Where the data lives, for the start-up line; never contains a password.
  const std::string& describe() const { return description_; }

 private:
  struct Queues;
  std::unique_ptr<Queues> q_;
  std::string description_;
};

// "sqlite:PATH" or "postgresql://..." / "postgres://..."; the schema is created or brought up to date
// before this returns, and a database this process cannot write to is refused. `connections` counts
// every connection held open: one writes, the others (at least one) read. Throws StoreError.
std::unique_ptr<Store> openStore(const std::string& db, int connections);

std::unique_ptr<Store> openSqliteStore(const std::string& path, int connections);
std::unique_ptr<Store> openPostgresStore(const std::string& conninfo, int connections);

// The top after storing `e` with `rank`, from the top before: equal scores rank in order of arrival, so
// the new entry goes right where its rank says.
void place(std::vector<Ranked>& top, const Entry& e, int64_t rank);

// One more connection to a database that openStore has set up, as the store's threads open them.
std::unique_ptr<Connection> openConnection(const std::string& db);
std::unique_ptr<Connection> openSqliteConnection(const std::string& path);
std::unique_ptr<Connection> openPostgresConnection(const std::string& conninfo);

}  // namespace zk::board
