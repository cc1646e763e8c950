// Name field editing and the name clean-up.
#include "leaderboard/field.h"

#include <algorithm>

namespace zk {

// Turns UTF-8 into code points and back, and edits one short line of text kept as code points in
// chars_. Typed or pasted bytes pass through decodeUtf8 into insert, and text encodes them again
// on the way out. The selection is the span between anchor_ and caret_, in either order, and both
// must stay within chars_; the edits here leave them equal. The field keeps letters as typed,
// while cleanName separately derives the restricted upper-case name from the bytes it is given.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The leading bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x80 matches no pattern and gets 0, which marks it invalid.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) ok = false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // least is indexed by length, so C0 80, which decodes to 0 from two bytes, falls below 0x80
    // and is refused.
    if (ok && (cp < least[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    if (!ok) {
      out += U'\ufffd';
      // Only one byte is skipped, so a good character after a broken lead byte survives: C3 41
      // gives U+FFFD and then "A".
      ++i;
      continue;
    }
    out += cp;
    i += len;
  }
  return out;
}

std::string encodeUtf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xc0 | (c >> 6)), out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += char(0xe0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3f)), out += char(0x80 | (c & 0x3f));
    } else {
      out += char(0xf0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3f)), out += char(0x80 | ((c >> 6) & 0x3f)),
          out += char(0x80 | (c & 0x3f));
    }
  }
  return out;
}

std::u32string upperCase(std::u32string_view s) {
  std::u32string out;
  for (char32_t c : s) {
    // In both ranges the capital lies 32 below the small letter; 0xf7 is the division sign and has
    // no case.
    if ((c >= U'a' && c <= U'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7)) out += c - 32;
    else if (c == 0xff) out += char32_t(0x178);
    else if (c == 0xdf) out += U"SS";
    else if (c == 0x131) out += U'I';
    else if (c == 0x17f) out += U'S';
    else if (c == 0xfb00) out += U"FF";
    else if (c == 0xfb01) out += U"FI";
    else if (c == 0xfb02) out += U"FL";
    else if (c == 0xfb03) out += U"FFI";
    else if (c == 0xfb04) out += U"FFL";
    else if (c == 0xfb05 || c == 0xfb06) out += U"ST";
    else out += c;
  }
  return out;
}

std::string cleanName(std::string_view typed) {
  std::string kept;
  // Upper case comes before the filter, so "ß" passes as "SS" instead of being dropped.
  for (char32_t c : upperCase(decodeUtf8(typed)))
    if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U' ' || c == U'.' || c == U'_' || c == U'-')
      kept += char(c);
  size_t a = kept.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = kept.find_last_not_of(' ');
  return kept.substr(a, std::min(b + 1 - a, TextField::MAX_CHARS));
}

std::string TextField::text() const { return encodeUtf8(chars_); }

void TextField::set(std::string_view utf8) {
  chars_.clear();
  caret_ = anchor_ = 0;
  insert(utf8);
}

void TextField::selectAll() {
  anchor_ = 0;
  caret_ = chars_.size();
}

void TextField::moveCaret(size_t at) { caret_ = anchor_ = std::min(at, chars_.size()); }

void TextField::insert(std::string_view utf8) {
  std::u32string add;
  for (char32_t c : decodeUtf8(utf8))
    if (c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0) && c != 0x2028 && c != 0x2029) add += c;
  size_t a = selStart(), b = selEnd();
  // Selected characters are about to go, so they count as room: 12 characters with 3 selected
  // leave room for 3. The subtraction must not wrap, which holds because insert alone adds
  // characters and stops at the limit.
  size_t room = MAX_CHARS - (chars_.size() - (b - a));
  if (add.size() > room) add.resize(room);
  chars_.replace(a, b - a, add);
  caret_ = anchor_ = a + add.size();
}

bool TextField::key(std::string_view k) {
  if (k == "Backspace" || k == "Delete") {
    size_t a = selStart(), b = selEnd();
    // Without a selection the span grows by one character to the left or right. At either end of
    // the text it stays empty and nothing is erased, but the key still counts as handled.
    if (a == b) {
      if (k == "Backspace" && a > 0) --a;
      if (k == "Delete" && b < chars_.size()) ++b;
    }
    chars_.erase(a, b - a);
    caret_ = anchor_ = a;
  } else if (k == "ArrowLeft") {
    moveCaret(hasSelection() ? selStart() : (caret_ > 0 ? caret_ - 1 : 0));
  } else if (k == "ArrowRight") {
    // caret_ + 1 may lie past the end; moveCaret clamps it.
    moveCaret(hasSelection() ? selEnd() : caret_ + 1);
  } else if (k == "Home") {
    moveCaret(0);
  } else if (k == "End") {
    moveCaret(chars_.size());
  } else {
    return false;
  }
  return true;
}

}  // namespace zk
