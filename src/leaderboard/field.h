// The name field's editing: at most 12 characters, a caret and a selection, typed and pasted text.
// Positions count characters (code points), not bytes.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zk {

class TextField {
 public:
  static constexpr size_t MAX_CHARS = 12;

  std::string text() const;           // UTF-8
  const std::u32string& chars() const { return chars_; }
  size_t caret() const { return caret_; }
  size_t anchor() const { return anchor_; }
  bool hasSelection() const { return caret_ != anchor_; }
  size_t selStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
  size_t selEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }

  void set(std::string_view utf8);    // caret at the end, nothing selected
  void selectAll();
  void moveCaret(size_t at);          // collapses the selection
  // Replaces the selection with text: line breaks and other control characters are dropped, and only
  // as much as fits under the limit goes in, as a browser's length limit does.
  void insert(std::string_view utf8);
  // Backspace, Delete, ArrowLeft, ArrowRight, Home, End; false for any other key.
  bool key(std::string_view key);

 private:
  std::u32string chars_;
  size_t caret_ = 0, anchor_ = 0;
};

std::u32string decodeUtf8(std::string_view s);  // invalid bytes become U+FFFD
std::string encodeUtf8(std::u32string_view s);
// Upper case as shown in the field and as submitted: ASCII and Latin-1 letters, and the few letters
// whose upper case is plain ASCII ("ß" is "SS", "ı" and "ſ" are "I" and "S", the Latin ligatures).
std::u32string upperCase(std::u32string_view s);

// A name as submitted: upper case, only A-Z, 0-9, space, ".", "_" and "-", trimmed of spaces at both
// ends, then cut to its first 12 characters.
std::string cleanName(std::string_view typed);

}  // namespace zk
