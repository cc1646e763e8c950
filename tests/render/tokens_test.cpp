// Design tokens: the embedded file parses into the short names; broken files are refused.
#include <gtest/gtest.h>

#include "render/tokens.h"

namespace zk {
namespace {

// Exercises loadTokens both ways: the embedded text must fill the tokens and their short names
// with the expected colours, and malformed text must be refused with an error that names the file.
TEST(Tokens, EmbeddedFileLoadsWithTheValuesAndCoincidencesTheViewsRelyOn) {
  std::string err;
  ASSERT_TRUE(loadTokens(err)) << err;
  EXPECT_EQ(P.accent, hex(0x16bdfa));
  EXPECT_EQ(tokens.gradients.primary[0], hex(0xbf91f9));
  EXPECT_EQ(WARM.accent[1], hex(0xd54173));
  EXPECT_EQ(RAINBOW[6].light, hex(0xc08eff));
  EXPECT_EQ(HP.textMuted, hex(0x95a0ab));
  EXPECT_EQ(tokens.hud.gradients.primary[1], hex(0x0784b8));
  // Compares two names instead of a literal, so the pair may change together but not drift apart.
  EXPECT_EQ(HUD.orange, WARM.primary[0]);
  EXPECT_EQ(HUD.green, RAINBOW[3].base);
  EXPECT_EQ(HUD.red, RAINBOW[0].base);
  EXPECT_EQ(P.bg, tokens.gradients.bg[0]);
  EXPECT_EQ(P.bgDeep, tokens.gradients.bg[1]);
  EXPECT_EQ(HP.bgDeep, hex(0x040a11));
  // The alpha byte is the last hex pair: 0xe6 is 230 of 255, about 0.9.
  EXPECT_EQ(withAlpha(HUD.red, 0xe6), color("#ff6078e6"));
  EXPECT_EQ(LINE, color("rgba(110,170,230,0.32)"));
  EXPECT_EQ(LINE_DIM, color("rgba(110,170,230,0.12)"));
}

TEST(Tokens, BrokenFilesAreErrorsAndLeaveTheTokensAlone) {
  std::string err;
  ASSERT_TRUE(loadTokens(err)) << err;
  // A copy taken after a good load, the baseline for the check after the failed ones.
  Tokens before = tokens;
  for (const char* bad : {"", "not json", "{\"palette\": {}}", "[1,2,3]", "{\"palette\": "}) {
    err.clear();
    EXPECT_FALSE(loadTokens(bad, err)) << bad;
    EXPECT_NE(err.find("rive/tokens.json"), std::string::npos) << err;
  }
  EXPECT_EQ(P.accent, before.palette.accent);
}

}  // namespace
}  // namespace zk
