// zenthrak-headless: the game without a window, for tests, benchmarks and checking by eye.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "main/headless_commands.h"

namespace zk::headless {

namespace {

struct Entry {
  std::string usage;
  Command run;
};

std::map<std::string, Entry>& commands() {
  static std::map<std::string, Entry> m;
  return m;
}

}  // namespace

double number(const std::string& text, const char* what, double lo, double hi) {
  char* end = nullptr;
  errno = 0;
  double v = text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ? NAN : std::strtod(text.c_str(), &end);
  bool whole = end && *end == '\0' && errno == 0;
  if (!whole || !std::isfinite(v)) throw std::runtime_error(std::string(what) + " must be a number, not \"" + text + "\"");
  if (v < lo || v > hi) {
    char range[96];
    std::snprintf(range, sizeof range, " must be from %g to %g, not ", lo, hi);
    throw std::runtime_error(std::string(what) + range + text);
  }
  return v;
}

long long integer(const std::string& text, const char* what, long long lo, long long hi) {
  bool digits = !text.empty();
  for (size_t i = 0; i < text.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && !(i == 0 && text[i] == '-' && text.size() > 1)) digits = false;
  if (!digits) throw std::runtime_error(std::string(what) + " must be a whole number, not \"" + text + "\"");
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE || v < lo || v > hi)
    throw std::runtime_error(std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                             ", not " + text);
  return v;
}

Registrar::Registrar(const char* name, const char* usage, Command run) {
  commands()[name] = {usage, std::move(run)};
}

}  // namespace zk::headless

int main(int argc, char** argv) {
  using namespace zk::headless;
  if (argc < 2 || !commands().count(argv[1])) {
    std::fprintf(stderr, "usage: zenthrak-headless COMMAND ...\n");
    for (auto& [name, e] : commands()) std::fprintf(stderr, "  %s\n", e.usage.c_str());
    return 2;
  }
  Args args(argv + 2, argv + argc);
  try {
    return commands()[argv[1]].run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zenthrak-headless %s: %s\n", argv[1], e.what());
    return 1;
  }
}
