// Headless script reading and the headless tool's numbers.
#include "main/script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk::headless {

// Turns script text into events ordered by time, and checks the numbers given to the headless
// tool. readScript loads a bounded amount from a file or pipe and passes it to parseScript, which
// splits each row into time, name and arguments. number and integer accept a text only as a whole
// and within a range. Every failure is thrown as a runtime_error whose text says what was wrong.
std::vector<ScriptEvent> parseScript(std::string_view text, const std::string& name) {
  if (text.size() > MAX_SCRIPT)
    throw std::runtime_error("script " + name + " is larger than " + std::to_string(MAX_SCRIPT >> 20) + " MiB");
  std::istringstream lines{std::string(text)};
  std::vector<ScriptEvent> events;
  std::string row;
  for (int line = 1; std::getline(lines, row); ++line) {
    std::istringstream s(row);
    ScriptEvent e{0, "", {}, line, ""};
    std::string first;
    if (!(s >> first) || first[0] == '#') continue;  // blank or comment
    const std::string where = name + ":" + std::to_string(line) + ": ";
    try {
      e.ms = number(first, "the time", 0, 1e12);
    } catch (const std::exception& x) {
      throw std::runtime_error(where + "expected '<ms> <event> <args>': " + x.what());
    }
    if (!(s >> e.name)) throw std::runtime_error(where + "missing event");
    // Drops just one separator, so rest keeps any further spaces as written, while args is split
    // on all whitespace.
    if (s.peek() == ' ' || s.peek() == '\t') s.get();
    std::getline(s, e.rest);
    std::istringstream rest(e.rest);
    for (std::string a; rest >> a;) e.args.push_back(a);
    events.push_back(std::move(e));
  }
  // Stable, so events with the same time keep their order in the script.
  std::stable_sort(events.begin(), events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.ms < b.ms; });
  return events;
}

std::vector<ScriptEvent> readScript(const std::string& path) {
  // Opened without waiting: a named pipe that nothing writes to would block the open for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read script " + path + ": " + std::strerror(errno));
  struct stat st{};
  const bool pipe = ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // a writer that is there is waited for
  // Read a bounded amount: a device or a pipe may never end.
  std::string all(MAX_SCRIPT + 1, '\0');
  size_t got = 0;
  // A read may return less than asked, so it repeats until the end or a full buffer. The buffer
  // holds one byte more than MAX_SCRIPT, which lets parseScript tell an oversized script from one
  // that just fits.
  while (got < all.size()) {
    ssize_t n = ::read(fd, all.data() + got, all.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved because close may change errno.
      const int e = errno;
      ::close(fd);
      throw std::runtime_error("cannot read script " + path + ": " + std::strerror(e));
    }
    if (n == 0) break;
    got += size_t(n);
  }
  ::close(fd);
  // Reading a pipe with no writer ends at once with no bytes, unlike an empty regular file, which
  // is a valid script without events.
  if (pipe && got == 0) throw std::runtime_error("script " + path + " is a pipe that nothing writes to");
  all.resize(got);
  return parseScript(all, path);
}

// A minimum only: extra arguments pass.
void needArgs(const ScriptEvent& e, size_t n) {
  if (e.args.size() < n)
    throw std::runtime_error("script line " + std::to_string(e.line) + ": " + e.name + " needs " + std::to_string(n) + " argument(s)");
}

double number(const std::string& text, const char* what, double lo, double hi) {
  char* end = nullptr;
  errno = 0;
  // strtod would skip leading whitespace, so that is refused here. end then stays null, which
  // makes whole false.
  double v = text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ? NAN : std::strtod(text.c_str(), &end);
  // "5x" stops at the x and "1e999" sets errno, so both fail. "inf" and "nan" parse in full and
  // are caught by isfinite.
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
  // Digits with at most one leading minus: "-5" passes, while "-", "+5" and "1.5" do not.
  bool digits = !text.empty();
  for (size_t i = 0; i < text.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(text[i])) && !(i == 0 && text[i] == '-' && text.size() > 1)) digits = false;
  if (!digits) throw std::runtime_error(std::string(what) + " must be a whole number, not \"" + text + "\"");
  errno = 0;
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll clamps a value that is too large to the type's limit, so errno is needed to notice it
  // when hi is that limit.
  if (errno == ERANGE || v < lo || v > hi)
    throw std::runtime_error(std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                             ", not " + text);
  return v;
}

}  // namespace zk::headless
