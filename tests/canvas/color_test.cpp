// Colour parsing: every CSS form the drawing code writes, and what is refused.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/color.h"

namespace zk {
namespace {

// Expected result of one form: r, g and b on the 0 to 255 scale, a as a fraction from 0 to 1.
struct Case {
  const char* css;
  int r, g, b;
  double a;
};

TEST(ColorParse, AcceptsEveryForm) {
  const Case cases[] = {
      {"#fff", 255, 255, 255, 1},
      {"#f008", 255, 0, 0, 0x88 / 255.0},  // one digit per channel, ×17
      {"#0008", 0, 0, 0, 0x88 / 255.0},
      {"#16bdfa", 0x16, 0xbd, 0xfa, 1},
      {"#ff000080", 255, 0, 0, 0x80 / 255.0},
      {"#FF6078E6", 0xff, 0x60, 0x78, 0xe6 / 255.0},
      {"rgb(110,170,230)", 110, 170, 230, 1},
      {"rgba(110,170,230,0.32)", 110, 170, 230, 0.32},
      {"rgba(0, 0, 0, 0)", 0, 0, 0, 0},
      {"rgb(300,-5,0)", 255, 0, 0, 1},      // channels clamp
      {"rgba(1,2,3,1.5)", 1, 2, 3, 1},      // alpha clamps
      {"rgba(255,220,180)", 255, 220, 180, 1},  // rgba() with three values is rgb()
      {"rgb(10 20 30 / 0.5)", 10, 20, 30, 0.5},
      {"rgb(100%, 0%, 50%)", 255, 0, 128, 1},
      {" #abc ", 0xaa, 0xbb, 0xcc, 1},
  };
  for (const Case& c : cases) {
    Color out;
    // A refused form ends the test here, since the channel checks below would then read a colour
    // that was never set.
    ASSERT_TRUE(parseColor(c.css, out)) << c.css;
    // Color holds its channels as fractions, hence the factor of 255. The tight tolerance also
    // pins rounding to whole steps: 50% is 127.5 and has to arrive as 128.
    EXPECT_NEAR(out.r * 255, c.r, 0.01) << c.css;
    EXPECT_NEAR(out.g * 255, c.g, 0.01) << c.css;
    EXPECT_NEAR(out.b * 255, c.b, 0.01) << c.css;
    // One step of an alpha byte is about 0.0039, so a neighbouring byte value would fail.
    EXPECT_NEAR(out.a, c.a, 0.002) << c.css;
  }
}

TEST(ColorParse, RefusesMalformedAndLeavesTheValue) {
  for (const char* bad : {"", "#", "#ff", "#fffff", "#ggg", "rgb(1,2)", "rgb(1,2,3,4,5)", "rgb(1, 2 3)",
                          "hsl(1,2,3)", "rgb(1,2,3", "red", "#ff6078 e6", "rgb(a,b,c)",
                          "#ff6078e6a", "#0123456789abcdef0123"}) {
    // Starting from a colour other than the default exposes a parser that writes some channels
    // before it meets the error.
    Color c = hex(0x123456);
    EXPECT_FALSE(parseColor(bad, c)) << bad;
    EXPECT_EQ(c, hex(0x123456)) << bad;
  }
}

TEST(ColorParse, TokenWithAppendedAlphaByteKeepsTheHue) {
  Color base;
  ASSERT_TRUE(parseColor("#ff6078", base));
  Color viaText;
  ASSERT_TRUE(parseColor("#ff6078e6", viaText));
  // Exact equality: the byte 0xe6 must become the same fraction through withAlpha() as through the
  // two appended digits.
  EXPECT_EQ(withAlpha(base, 0xe6), viaText);
  EXPECT_NEAR(viaText.a, 0xe6 / 255.0, 1e-6);
}

TEST(ColorParse, CacheAnswersLikeTheParserAndKeepsFallbackOnError) {
  EXPECT_EQ(color("#16bdfa"), hex(0x16bdfa));
  EXPECT_EQ(color("#16bdfa"), hex(0x16bdfa));  // second lookup from the cache
  EXPECT_EQ(color("nonsense", hex(0xabcdef)), hex(0xabcdef));
  // A different fallback for the same bad text, so a cache that stored the first caller's fallback
  // as the answer would fail here.
  EXPECT_EQ(color("nonsense", hex(0x010203)), hex(0x010203));
}

}  // namespace
}  // namespace zk
