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
  int threads = 2;                       // threads serving connections; a waiting connection holds none
  int connections = 3;                   // database connections per instance: one writes, the rest read
  int maxConnections = 10000;            // connections open at once, in all
  int maxPerAddress = 64;                // from one client (an IPv4 address or an IPv6 /64)
  int requestTimeout = 10;               // seconds for a whole request to arrive, or an answer to leave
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
