// Key-value store on small files, written by temp file + fsync + rename on a writer thread.
#include "platform/store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace zk {

namespace {

// Keys become file names: allow only what the game uses, so no key can leave the folder.
bool validKey(std::string_view key) {
  if (key.empty() || key.size() > 64) return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

bool writeAll(int fd, std::string_view s) {
  // write() may take only part of the bytes, so the rest is offered again; a call interrupted by a
  // signal is repeated.
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    s.remove_prefix(size_t(n));
  }
  return true;
}

// Our temporary names: "." key ".tmp" pid, optionally "-" serial. Gives the pid, or 0 for other names.
long tempOwner(const std::string& name) {
  if (name.size() < 2 || name[0] != '.') return 0;
  // In ".save.tmp123-4" this finds the dot at index 5, so the key is "save" and the pid 123; the
  // serial is only checked to be digits.
  size_t at = name.find(".tmp", 1);
  if (at == std::string::npos || !validKey(std::string_view(name).substr(1, at - 1))) return 0;
  // At most nine digits are read, so pid cannot overflow; a tenth fails the test for '-' and the
  // name is rejected.
  size_t i = at + 4, digits = 0;
  long pid = 0;
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 9) pid = pid * 10 + (name[i++] - '0'), digits++;
  if (digits == 0) return 0;
  if (i < name.size()) {
    if (name[i++] != '-' || i == name.size()) return 0;
    for (; i < name.size(); i++)
      if (name[i] < '0' || name[i] > '9') return 0;
  }
  return pid;
}

}  // namespace

Store::Store(std::filesystem::path dir) : dir_(std::move(dir)) { removeStaleTemps(); }

Store::~Store() {
  {
    // quit_ alone does not stop the writer: run() returns only once the queue is empty too. The
    // join comes after the lock is released, since the writer needs it to finish.
    std::lock_guard lk(m_);
    quit_ = true;
  }
  cv_.notify_all();
  if (writer_.joinable()) writer_.join();
}

void Store::removeStaleTemps() {
  if (dir_.empty()) return;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    long pid = tempOwner(name);
    // Files of this process stay, since another Store in it may be writing one. Signal 0 below
    // sends nothing and only asks whether the process exists; an error other than ESRCH counts as
    // still running.
    if (pid <= 0 || pid == long(::getpid())) continue;
    // A writer that still runs keeps its file; one that is gone left it for good.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    if (it->is_regular_file(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

std::filesystem::path Store::defaultDir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::filesystem::path(x) / "zenthrak";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::filesystem::path(h) / ".config" / "zenthrak";
  return {};
}

Store::Read Store::read(std::string_view key) const {
  if (dir_.empty() || !validKey(key)) return {Read::missing, {}};
  {
    std::lock_guard lk(m_);
    // Newest first, so the latest of several queued writes to one key wins. The job being written
    // is still queued, so a read never falls back to the older file while its replacement is on
    // the way.
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it)
      if (it->key == key) return {Read::value, it->value};
  }
  const auto path = dir_ / std::string(key);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {errno == ENOENT || errno == ENOTDIR ? Read::missing : Read::failed, {}};
  struct stat st {};
  Read r{Read::failed, {}};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // One byte more than allowed tells a full value from an oversized one: 4096 bytes are
    // accepted, 4097 fill the buffer and the read fails.
    std::string text(MAX_VALUE + 1, '\0');
    size_t got = 0;
    bool bad = false;
    while (got < text.size()) {
      ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) bad = true;
      if (n <= 0) break;
      got += size_t(n);
    }
    if (!bad && got <= MAX_VALUE) {
      text.resize(got);
      r = {Read::value, std::move(text)};
    }
  }
  ::close(fd);
  return r;
}

std::optional<std::string> Store::get(std::string_view key) const {
  Read r = read(key);
  if (r.status != Read::value) return std::nullopt;
  return std::move(r.text);
}

bool Store::set(std::string_view key, std::string_view value) {
  if (dir_.empty() || !validKey(key) || value.size() > MAX_VALUE) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (!std::filesystem::is_directory(dir_, ec)) return false;
  {
    std::lock_guard lk(m_);
    queue_.push_back({std::string(key), std::string(value)});
    // The writer starts with the first accepted write, under the lock so that two callers cannot
    // both start it.
    if (!writer_.joinable()) writer_ = std::thread([this] { run(); });
  }
  cv_.notify_all();
  return true;
}

bool Store::flush() {
  std::unique_lock lk(m_);
  cv_.wait(lk, [&] { return queue_.empty(); });
  // Reading failed_ also clears it, so a failure is reported by one flush() only.
  return !std::exchange(failed_, false);
}

void Store::run() {
  std::unique_lock lk(m_);
  for (;;) {
    cv_.wait(lk, [&] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) return;  // quitting with nothing left to write
    // Copied, not popped: while the disk work runs unlocked, read() still finds the value and
    // flush() still waits for it.
    Job job = queue_.front();
    lk.unlock();
    bool ok = write(job);
    lk.lock();
    // Set before the pop and under the same lock, so flush() cannot see an empty queue without the
    // failure.
    if (!ok) failed_ = true;
    queue_.pop_front();
    cv_.notify_all();
  }
}

bool Store::write(const Job& job) {
  const auto final = dir_ / job.key;
  static std::atomic<unsigned> serials{0};  // temporary names stay unique between stores of one process
  unsigned serial = ++serials;
  // In the same folder as the final name, so that the rename stays within one directory and swaps
  // the file in one step.
  const auto temp = dir_ / ("." + job.key + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The data must be on disk before the rename, or a crash could leave the key's name on an
  // incomplete file.
  bool ok = writeAll(fd, job.value) && ::fsync(fd) == 0;
  // close() stands first so that it runs even when the write failed.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), final.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  if (int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace zk
