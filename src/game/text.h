// Number formats of the game's texts: thousands separators, two-digit numbers, hexadecimal seeds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zk {

// 1234567 -> "1,234,567" (a comma every three digits).
inline std::string fmt(long long n) {
  std::string digits = std::to_string(n < 0 ? -(unsigned long long)n : (unsigned long long)n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// A whole number as the store keeps it: digits, with spaces or line ends around them, at most `most`;
// none for anything else.
inline std::optional<long long> storedWhole(std::string_view text, long long most) {
  const size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
  if (a == std::string_view::npos) return std::nullopt;
  long long v = 0;
  for (size_t i = a; i <= b; i++) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > most) return std::nullopt;
  }
  return v;
}

// 7 -> "07"; 123 stays "123".
inline std::string pad2(long long n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? std::string(2 - s.size(), '0') + s : s;
}

// Upper-case hexadecimal without leading zeros.
inline std::string hexUpper(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", unsigned(v));
  return buf;
}

}  // namespace zk
