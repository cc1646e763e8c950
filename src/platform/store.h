// Local key-value store of short texts: one file per key under the game's config folder.
// Reads tell a missing value from one that could not be read; writes are atomic (a crash or a full disk
// never leaves a torn value) and run in order on a writer thread, so the caller never waits for the disk.
#pragma once
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zk {

class Store {
 public:
  // An empty folder path makes a store that holds nothing and accepts nothing. Temporary files that
  // killed writers of earlier runs left in the folder are removed.
  explicit Store(std::filesystem::path dir);
  ~Store();  // finishes the queued writes
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  struct Read {
    enum Status { value, missing, failed } status;
    std::string text;  // the value when status is value
  };
  // Only regular files are opened, never waiting on them (a pipe in a value's place is a failed read).
  Read read(std::string_view key) const;
  // The value, or none when it is missing or cannot be read.
  std::optional<std::string> get(std::string_view key) const;

  // Queues a write and returns at once; false when it is refused now (bad key, oversized value, no
  // usable folder). Reads see queued values at once; the writes reach the disk in the order asked for.
  bool set(std::string_view key, std::string_view value);
  // Waits until every queued write is done; false when any write failed since the last flush.
  bool flush();

  const std::filesystem::path& dir() const { return dir_; }

  // $XDG_CONFIG_HOME/zenthrak, else ~/.config/zenthrak; empty when neither can be found.
  static std::filesystem::path defaultDir();

  static constexpr size_t MAX_VALUE = 4096;  // bytes; the game stores a view, a number and a name

 private:
  struct Job {
    std::string key, value;
  };
  bool write(const Job& job);  // writer thread
  void run();
  void removeStaleTemps();

  std::filesystem::path dir_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job> queue_;  // the front one is being written until it is popped
  bool quit_ = false;
  bool failed_ = false;
  std::thread writer_;
};

}  // namespace zk
