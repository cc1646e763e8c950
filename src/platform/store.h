// Local key-value store of short texts: one file per key under the game's config folder.
// Reads that fail count as empty; writes are atomic (a crash or a full disk never leaves a torn value).
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

class Store {
 public:
  // An empty folder path makes a store that holds nothing and accepts nothing.
  explicit Store(std::filesystem::path dir);

  std::optional<std::string> get(std::string_view key) const;
  bool set(std::string_view key, std::string_view value);

  const std::filesystem::path& dir() const { return dir_; }

  // $XDG_CONFIG_HOME/zenthrak, else ~/.config/zenthrak; empty when neither can be found.
  static std::filesystem::path defaultDir();

  static constexpr size_t MAX_VALUE = 4096;  // bytes; the game stores a view, a number and a name

 private:
  std::filesystem::path dir_;
};

}  // namespace zk
