// zenthrak-headless: the game without a window, for tests, benchmarks and checking by eye.
#include <cstdio>
#include <map>
#include <string>

#include "main/headless_commands.h"

namespace zk::headless {

namespace {

// Picks a subcommand by its first word and runs it with the rest of the command line. Registrar
// objects fill one shared map, which main reads for both lookup and usage text. A bad name gives
// exit status 2, a std::exception 1.
struct Entry {
  std::string usage;
  Command run;
};

// Built on first use, so a Registrar constructed during static initialisation finds it ready.
std::map<std::string, Entry>& commands() {
  static std::map<std::string, Entry> m;
  return m;
}

}  // namespace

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
