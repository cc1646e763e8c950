// Command-line parsing: every mistake is named, nothing is guessed.
#include "board/options.h"

#include <charconv>
#include <cstdlib>

#include "board/limit.h"

namespace zk::board {

// Turns the argument list into an Options value or a single error text, and holds the help text
// printed for --help. One pass over the arguments takes each option's value from the argument
// after it, checks it through small helpers and stores it; the first mistake ends the pass. The
// default database is looked up only after that pass. Defaults and limits quoted in the help are
// plain text, so a change to Options or to a range check has to be repeated there by hand.
const char* const USAGE =
    "usage: zenthrak-board [--listen HOST:PORT] [--db sqlite:PATH | --db postgresql://...]\n"
    "                      [--rate-limit N] [--trust-proxy ADDRESS]... [--threads N]\n"
    "                      [--connections N] [--max-connections N] [--max-per-address N]\n"
    "                      [--request-timeout SECONDS]\n"
    "\n"
    "The Hall of Fame service: GET and POST /api/scores.\n"
    "\n"
    "  --listen HOST:PORT     address to serve on (default 127.0.0.1:8787; [::1]:8787 for IPv6;\n"
    "                         port 0 picks a free port)\n"
    "  --db sqlite:PATH       one SQLite file (default: $XDG_DATA_HOME/zenthrak/board.sqlite)\n"
    "  --db postgresql://...  a PostgreSQL database shared by several instances (libpq URI)\n"
    "  --rate-limit N         submissions per minute from one client: an address, or an IPv6 /64\n"
    "                         (default 5; 0: no limit)\n"
    "  --trust-proxy ADDRESS  a reverse proxy whose X-Forwarded-For is believed (repeatable)\n"
    "  --threads N            threads serving the connections (default 2); a connection that\n"
    "                         waits for its client holds none\n"
    "  --connections N        database connections held open: one writes, the others read\n"
    "                         (default 3)\n"
    "  --max-connections N    client connections open at once, in all (default 10000)\n"
    "  --max-per-address N    client connections from one address or IPv6 /64 (default 64;\n"
    "                         trusted proxies are exempt)\n"
    "  --request-timeout S    seconds for a whole request to arrive and for its answer to be\n"
    "                         taken; also how long an idle connection stays open (default 10)\n"
    "  --help                 this text\n"
    "\n"
    "One line per request on stderr. SIGTERM or SIGINT: finish the requests in flight, then exit\n"
    "(within 5 seconds, whatever the clients do).\n";

namespace {

// Accepts s only if from_chars consumes all of it: "12x" stops early, an empty string or " 5"
// yields no number, and a value too big for int sets ec. On failure out is left untouched.
bool number(const std::string& s, int lo, int hi, int& out) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool listenAddress(const std::string& s, Options& o) {
  // Splitting at the last colon keeps IPv6 hosts whole: "[::1]:8787" gives "[::1]" and "8787". A
  // colon at position 0 means an empty host, refused here so that front() below has a character to
  // read.
  auto colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string host = s.substr(0, colon);
  if (host.front() == '[') {
    if (host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  if (!canonicalAddress(host) && host != "localhost") return false;
  if (!number(s.substr(colon + 1), 0, 65535, o.port)) return false;
  o.host = host;
  return true;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args) {
  ParsedOptions r;
  Options& o = r.opts;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Parsing goes on after --help, so a later bad argument still sets an error, which main
      // reports ahead of the help.
      o.help = true;
      continue;
    }
    static const char* const WITH_VALUE[] = {"--listen",          "--db",          "--rate-limit",
                                             "--trust-proxy",     "--threads",     "--connections",
                                             "--max-connections", "--max-per-address", "--request-timeout"};
    bool known = false;
    for (const char* w : WITH_VALUE) known = known || a == w;
    if (!known) {
      r.error = "unknown argument \"" + a + "\"";
      return r;
    }
    // Tested after the name, so a misspelt last argument is called unknown rather than short of a
    // value.
    if (i + 1 >= args.size()) {
      r.error = a + " needs a value";
      return r;
    }
    const std::string& v = args[++i];
    if (a == "--listen") {
      if (!listenAddress(v, o)) r.error = "--listen wants HOST:PORT with an IP address, got \"" + v + "\"";
    } else if (a == "--db") {
      // rfind with position 0 is a prefix test. The 7 is the length of "sqlite:", so that prefix
      // with no path after it is refused.
      bool ok = (v.rfind("sqlite:", 0) == 0 && v.size() > 7) || v.rfind("postgresql://", 0) == 0 ||
                v.rfind("postgres://", 0) == 0;
      if (!ok) r.error = "--db wants sqlite:PATH or postgresql://...";  // not echoed: may hold a password
      o.db = v;
    } else if (a == "--rate-limit") {
      if (!number(v, 0, 1'000'000, o.rateLimit)) r.error = "--rate-limit wants a whole number from 0";
    } else if (a == "--trust-proxy") {
      auto addr = canonicalAddress(v);
      if (!addr)
        r.error = "--trust-proxy wants an IP address, got \"" + v + "\"";
      else
        o.trustProxy.push_back(*addr);
    } else if (a == "--threads") {
      if (!number(v, 1, 64, o.threads)) r.error = "--threads wants a whole number from 1 to 64";
    } else if (a == "--connections") {
      if (!number(v, 1, 1024, o.connections)) r.error = "--connections wants a whole number from 1 to 1024";
    } else if (a == "--max-connections") {
      if (!number(v, 1, 1'000'000, o.maxConnections))
        r.error = "--max-connections wants a whole number from 1 to 1000000";
    } else if (a == "--max-per-address") {
      if (!number(v, 1, 1'000'000, o.maxPerAddress))
        r.error = "--max-per-address wants a whole number from 1 to 1000000";
    } else if (a == "--request-timeout") {
      if (!number(v, 1, 600, o.requestTimeout)) r.error = "--request-timeout wants whole seconds from 1 to 600";
    }
    // Leaves before another option can overwrite the message. When an option is repeated the last
    // value wins, except --trust-proxy, which accumulates.
    if (!r.error.empty()) return r;
  }
  // With --help a missing data folder is no error, so the help can be shown without HOME set.
  if (o.db.empty() && !o.help) {
    o.db = defaultDatabase();
    if (o.db.empty()) r.error = "no --db given and no data folder found (set HOME or XDG_DATA_HOME)";
  }
  return r;
}

std::string defaultDatabase() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // An unset, empty or relative XDG_DATA_HOME falls through to HOME, which must be absolute too.
  // HOME=/srv/board gives "sqlite:/srv/board/.local/share/zenthrak/board.sqlite"; with neither
  // usable the result is empty, which parseOptions turns into an error.
  if (xdg && xdg[0] == '/')
    base = xdg;
  else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    base = std::string(home) + "/.local/share";
  else
    return {};
  return "sqlite:" + base + "/zenthrak/board.sqlite";
}

}  // namespace zk::board
