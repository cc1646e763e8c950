// The game's modes and views, and the one place they become text: the state dump, the automation hook
// and the store read and write these names.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace zk {

// title, then per round ready, play and clear, and over at the end of a game.
enum class Mode : unsigned char { title, ready, play, clear, over };
enum class View : unsigned char { hud, arcade };

constexpr std::string_view name(Mode m) {
  constexpr std::string_view NAMES[] = {"title", "ready", "play", "clear", "over"};
  return NAMES[std::size_t(m)];
}
constexpr std::string_view name(View v) { return v == View::hud ? "hud" : "arcade"; }

// The view of a name, or none for a name that is neither.
constexpr std::optional<View> viewNamed(std::string_view s) {
  for (View v : {View::hud, View::arcade})
    if (name(v) == s) return v;
  return std::nullopt;
}

// A round under way: its ball can be lost, capsules caught, the game paused.
constexpr bool inRound(Mode m) { return m == Mode::ready || m == Mode::play; }

}  // namespace zk
