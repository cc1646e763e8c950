// Design tokens (the colour groups read from rive/tokens.json) and the typefaces with their font helpers.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "canvas/color.h"
#include "canvas/font.h"

namespace zk {

struct Palette {
  Color bg, bgDeep, surface, primary, primaryStrong, primarySoft, accent, accentSoft, text, textMuted, outline;
};

using ColorPair = std::array<Color, 2>;  // [start, end]

struct GradientSet {
  ColorPair primary, accent, bg;
};

struct RainbowFamily {
  Color seed, light, dark, base, soft;
};

struct HudTokens {
  Palette palette;
  GradientSet gradients;
  Color orange, green, red;  // signal colours
};

struct Tokens {
  Palette palette;
  GradientSet gradients;
  GradientSet warm;
  std::array<RainbowFamily, 8> rainbow;
  HudTokens hud;
};

// Filled once by loadTokens at start-up, read-only afterwards.
extern Tokens tokens;

// The short names the drawing code uses.
inline const Palette& P = tokens.palette;
inline const std::array<RainbowFamily, 8>& RAINBOW = tokens.rainbow;
inline const GradientSet& WARM = tokens.warm;
inline const HudTokens& HUD = tokens.hud;
inline const Palette& HP = tokens.hud.palette;

// HUD line colours: rgba(110,170,230,0.32) and rgba(110,170,230,0.12).
inline constexpr Color LINE = {110 / 255.0f, 170 / 255.0f, 230 / 255.0f, 0.32f};
inline constexpr Color LINE_DIM = {110 / 255.0f, 170 / 255.0f, 230 / 255.0f, 0.12f};

// Parses a token file into `tokens`. On failure `tokens` is unchanged and `error` says why.
bool loadTokens(std::string_view json, std::string& error);
// The same from the embedded "rive/tokens.json"; a missing or malformed file is an error.
bool loadTokens(std::string& error);

// Registers the game's faces from the embedded fonts: "Audiowide", "Michroma", "Rajdhani" 500 and 600,
// "InterZK" normal and 600, and the fallback face. Safe to call again; false with `error` on a missing
// or broken font file.
bool loadTypefaces(std::string& error);

// The HUD display font: "Michroma", normal weight.
Font FD(double px);
// The HUD UI font: "Rajdhani" at weight 600, or 500.
Font FU(double px, int w = 600);

}  // namespace zk
