// The name field's editing and the clean-up of a name before it is submitted.
#include "leaderboard/field.h"

#include <gtest/gtest.h>

namespace zk {
namespace {

TEST(NameField, CleanUp) {
  struct Case {
    const char* typed;
    const char* sent;
  } cases[] = {
      {"ace_pilot-7!", "ACE_PILOT-7"},
      {"     ", ""},
      {"", ""},
      {"  j.d.  ", "J.D."},
      {"<b>bob</b>", "BBOBB"},
      {"stra\u00dfe", "STRASSE"},          // upper case first, as the rule orders
      {"caf\u00e9 au lait", "CAF AU LAIT"},  // letters without a plain upper case are stripped
      {"abcdefghijklmnop", "ABCDEFGHIJKL"},
      {"  abcdefghijk lmn", "ABCDEFGHIJK "},  // trimmed, then cut
      {"\xff\xfe bad bytes", "BAD BYTES"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanName(c.typed), c.sent) << c.typed;
}

TEST(NameField, EditingKeys) {
  TextField f;
  f.set("MAVERICK");
  f.selectAll();
  f.insert("ace");
  EXPECT_EQ(f.text(), "ace");
  struct Step {
    const char* key;  // or text to type when it starts with '+'
    const char* text;
    size_t caret;
  } steps[] = {
      {"Home", "ace", 0},       {"Delete", "ce", 0},   {"End", "ce", 2},        {"Backspace", "c", 1},
      {"ArrowLeft", "c", 0},    {"+x", "xc", 1},       {"ArrowRight", "xc", 2}, {"ArrowRight", "xc", 2},
      {"Backspace", "x", 1},    {"Backspace", "", 0},  {"Backspace", "", 0},    {"Delete", "", 0},
      {"+\u00e9t\u00e9", "\u00e9t\u00e9", 3},         {"ArrowLeft", "\u00e9t\u00e9", 2},
  };
  for (const Step& s : steps) {
    if (s.key[0] == '+') f.insert(s.key + 1);
    else EXPECT_TRUE(f.key(s.key)) << s.key;
    EXPECT_EQ(f.text(), s.text) << s.key;
    EXPECT_EQ(f.caret(), s.caret) << s.key;
  }
  EXPECT_FALSE(f.key("a")) << "characters come as text, not keys";
}

TEST(NameField, LimitAndPaste) {
  TextField f;
  f.insert("ABCDEFGHIJ");
  f.insert("KLMNOP");  // a paste cut to what fits
  EXPECT_EQ(f.text(), "ABCDEFGHIJKL");
  f.insert("Z");
  EXPECT_EQ(f.text(), "ABCDEFGHIJKL");
  f.selectAll();
  f.insert("line one\nline\ttwo\r");  // control characters are dropped
  EXPECT_EQ(f.text(), "line oneline");
  f.key("Home");
  f.key("ArrowRight");
  EXPECT_FALSE(f.hasSelection());
  f.selectAll();
  f.key("ArrowLeft");
  EXPECT_EQ(f.caret(), 0u) << "Left collapses a selection to its start";
  f.selectAll();
  f.key("Backspace");
  EXPECT_EQ(f.text(), "");
}

}  // namespace
}  // namespace zk
