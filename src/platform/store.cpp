// Key-value store on small files, written by temp file + fsync + rename.
#include "platform/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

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
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) return false;
    s.remove_prefix(size_t(n));
  }
  return true;
}

}  // namespace

Store::Store(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::filesystem::path Store::defaultDir() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::filesystem::path(x) / "zenthrak";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return std::filesystem::path(h) / ".config" / "zenthrak";
  return {};
}

std::optional<std::string> Store::get(std::string_view key) const {
  if (dir_.empty() || !validKey(key)) return std::nullopt;
  std::ifstream in(dir_ / std::string(key), std::ios::binary);
  if (!in) return std::nullopt;
  std::string value(MAX_VALUE + 1, '\0');
  in.read(value.data(), std::streamsize(value.size()));
  if (in.bad() || size_t(in.gcount()) > MAX_VALUE) return std::nullopt;
  value.resize(size_t(in.gcount()));
  return value;
}

bool Store::set(std::string_view key, std::string_view value) {
  if (dir_.empty() || !validKey(key) || value.size() > MAX_VALUE) return false;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  const auto final = dir_ / std::string(key);
  const auto temp = dir_ / ("." + std::string(key) + ".tmp" + std::to_string(::getpid()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeAll(fd, value) && ::fsync(fd) == 0;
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
