// The service's command line.
#pragma once
#include <string>
#include <vector>

namespace zk::board {

struct Options {
  std::string host = "127.0.0.1";
  int port = 8787;                       // 0: any free port (the start-up line names it)
  std::string db;                        // sqlite:PATH or postgresql://...; empty: the default file
  int rateLimit = 5;                     // submissions per minute per address; 0: no limit
  std::vector<std::string> trustProxy;   // canonical addresses of trusted reverse proxies
  int threads = 64;                      // requests served at once (keep-alive connections hold one)
  int connections = 8;                   // database connections per instance
  bool help = false;
};

struct ParsedOptions {
  Options opts;
  std::string error;  // empty when the command line is good
};

ParsedOptions parseOptions(const std::vector<std::string>& args);

// $XDG_DATA_HOME/zenthrak/board.sqlite, else ~/.local/share/zenthrak/board.sqlite.
std::string defaultDatabase();

extern const char* const USAGE;

}  // namespace zk::board
