// Number formats of the game's texts: thousands separators, two-digit numbers, hexadecimal seeds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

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
