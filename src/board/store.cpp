// The store's threads: readers that answer every waiting read with one query, and the one writer
// that commits every waiting submission in one transaction. Both wait on condition variables; nothing
// polls.
#include "board/store.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace zk::board {

namespace {
// Submissions in one transaction at most: the wait of the last one stays bounded.
constexpr std::size_t MAX_BATCH = 256;
}  // namespace

struct Store::Queues {
  Open open;
  Version version;
  // The last top read, and the version seen before reading it: still the top while the version holds.
  std::mutex snapshotMutex;
  std::shared_ptr<const std::vector<Ranked>> snapshot;
  uint64_t snapshotVersion = 0;
  std::mutex m;
  std::condition_variable readWake, writeWake;
  std::deque<Done<std::vector<Ranked>>> reads;
  std::deque<std::pair<Entry, Done<Submitted>>> writes;
  bool stopping = false;
  std::vector<std::thread> threads;

  // Runs f on the thread's connection, opening one first when needed; a lost one is dropped.
  template <class F>
  auto with(std::unique_ptr<Connection>& conn, F f) {
    try {
      if (!conn) conn = open();
      return f(*conn);
    } catch (...) {
      if (conn && !conn->healthy()) conn.reset();
      throw;
    }
  }

  void reader() {
    std::unique_ptr<Connection> conn;
    for (;;) {
      std::deque<Done<std::vector<Ranked>>> waiting;
      {
        std::unique_lock lock(m);
        readWake.wait(lock, [&] { return !reads.empty() || stopping; });
        if (reads.empty()) return;
        waiting.swap(reads);
      }
      Outcome<std::vector<Ranked>> out;
      try {
        // The version before the query: a change committed meanwhile makes the snapshot look stale
        // at worst, never fresh.
        std::optional<uint64_t> v = version ? version() : std::nullopt;
        out.value = with(conn, [](Connection& c) { return c.top(); });
        if (v) {
          std::lock_guard lock(snapshotMutex);
          snapshot = std::make_shared<const std::vector<Ranked>>(*out.value);
          snapshotVersion = *v;
        }
      } catch (const std::exception& e) {
        out.error = e.what();
      }
      for (auto& done : waiting) done(out);
    }
  }

  void writer() {
    std::unique_ptr<Connection> conn;
    for (;;) {
      std::vector<Entry> batch;
      std::vector<Done<Submitted>> dones;
      {
        std::unique_lock lock(m);
        writeWake.wait(lock, [&] { return !writes.empty() || stopping; });
        if (writes.empty()) return;
        while (!writes.empty() && batch.size() < MAX_BATCH) {
          batch.push_back(std::move(writes.front().first));
          dones.push_back(std::move(writes.front().second));
          writes.pop_front();
        }
      }
      commit(conn, batch, dones);
    }
  }

  void commit(std::unique_ptr<Connection>& conn, const std::vector<Entry>& batch,
              std::vector<Done<Submitted>>& dones) {
    std::vector<Submitted> stored;
    try {
      stored = with(conn, [&](Connection& c) { return c.commit(batch); });
    } catch (const std::exception& e) {
      // One bad entry spoils its whole transaction: store the others one by one. Not after a lost
      // connection, though: whether its last commit took effect is unknown, and a retry could store twice.
      if (batch.size() > 1 && conn) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
          std::vector<Done<Submitted>> one{std::move(dones[i])};
          commit(conn, {batch[i]}, one);
        }
        return;
      }
      for (auto& done : dones) done({std::nullopt, e.what()});
      return;
    }
    for (std::size_t i = 0; i < dones.size(); ++i) dones[i]({std::move(stored[i]), {}});
  }
};

Store::Store(Open open, int readers, std::string description, Version version)
    : q_(std::make_unique<Queues>()), description_(std::move(description)) {
  q_->open = std::move(open);
  q_->version = std::move(version);
  for (int i = 0; i < std::max(1, readers); ++i) q_->threads.emplace_back([q = q_.get()] { q->reader(); });
  q_->threads.emplace_back([q = q_.get()] { q->writer(); });
}

Store::~Store() {
  {
    std::lock_guard lock(q_->m);
    q_->stopping = true;
  }
  q_->readWake.notify_all();
  q_->writeWake.notify_all();
  for (auto& t : q_->threads) t.join();
}

void Store::top(Done<std::vector<Ranked>> done) {
  if (q_->version) {
    std::shared_ptr<const std::vector<Ranked>> current;
    if (auto v = q_->version()) {
      std::lock_guard lock(q_->snapshotMutex);
      if (q_->snapshot && q_->snapshotVersion == *v) current = q_->snapshot;
    }
    if (current) return done({*current, {}});
  }
  {
    std::lock_guard lock(q_->m);
    q_->reads.push_back(std::move(done));
  }
  q_->readWake.notify_one();
}

void Store::submit(const Entry& e, Done<Submitted> done) {
  {
    std::lock_guard lock(q_->m);
    q_->writes.emplace_back(e, std::move(done));
  }
  q_->writeWake.notify_one();
}

namespace {
template <class T>
T await(std::future<Outcome<T>> f) {
  Outcome<T> out = f.get();
  if (!out.value) throw StoreError(out.error);
  return std::move(*out.value);
}
}  // namespace

std::vector<Ranked> Store::top() {
  auto p = std::make_shared<std::promise<Outcome<std::vector<Ranked>>>>();
  auto f = p->get_future();
  top([p](Outcome<std::vector<Ranked>> o) { p->set_value(std::move(o)); });
  return await(std::move(f));
}

Submitted Store::submit(const Entry& e) {
  auto p = std::make_shared<std::promise<Outcome<Submitted>>>();
  auto f = p->get_future();
  submit(e, [p](Outcome<Submitted> o) { p->set_value(std::move(o)); });
  return await(std::move(f));
}

std::unique_ptr<Store> openStore(const std::string& db, int connections) {
  if (db.rfind("sqlite:", 0) == 0) return openSqliteStore(db.substr(7), connections);
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
    return openPostgresStore(db, connections);
  // The value is not echoed: it may hold a password.
  throw StoreError("unknown database: use sqlite:PATH or postgresql://...");
}

void place(std::vector<Ranked>& top, const Entry& e, int64_t rank) {
  if (rank < 1 || rank > TOP || rank > int64_t(top.size()) + 1) return;
  top.insert(top.begin() + (rank - 1), Ranked{rank, e});
  if (top.size() > std::size_t(TOP)) top.pop_back();
  for (std::size_t i = std::size_t(rank); i < top.size(); ++i) top[i].rank = int64_t(i) + 1;
}

std::unique_ptr<Connection> openConnection(const std::string& db) {
  if (db.rfind("sqlite:", 0) == 0) return openSqliteConnection(db.substr(7));
  return openPostgresConnection(db);
}

}  // namespace zk::board
