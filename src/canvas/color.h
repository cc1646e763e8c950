// Colours for the canvas: an unpremultiplied RGBA value, CSS colour parsing and a parse cache.
#pragma once
#include <cstdint>
#include <string_view>

namespace zk {

// Unpremultiplied, each channel 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;

  constexpr bool operator==(const Color&) const = default;
};

// 0xrrggbb with an optional alpha 0..1.
constexpr Color hex(uint32_t rgb, double a = 1) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, float(a)};
}

// rgba() as CSS writes it: channels 0..255, alpha 0..1 (both clamped).
Color rgba(double r, double g, double b, double a = 1);

// The colour with its alpha replaced by a byte, as when two hex digits are appended to "#rrggbb".
constexpr Color withAlpha(Color c, uint8_t alphaByte) { return {c.r, c.g, c.b, alphaByte / 255.0f}; }

// CSS Color 4 subset: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb(), rgba() (commas or spaces, optional
// "/ alpha", percentages), "transparent". Returns false and leaves `out` alone for anything else.
bool parseColor(std::string_view css, Color& out);

// parseColor through a per-thread cache, for code that still holds colours as text.
// An invalid text gives `fallback`.
Color color(std::string_view css, Color fallback = {});
bool cachedColor(std::string_view css, Color& out);

}  // namespace zk
