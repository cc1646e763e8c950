// The token colours the simulation itself hands to sparks, rings and popups (same values as the token file).
#pragma once

namespace zk::palette {

inline constexpr const char* P_TEXT = "#e8e7ee";         // P.text: default popup colour
inline constexpr const char* P_PRIMARY = "#a088fc";      // P.primary
inline constexpr const char* P_ACCENT = "#16bdfa";       // P.accent
inline constexpr const char* HP_PRIMARY = "#45a3fa";     // HP.primary
inline constexpr const char* HP_ACCENT = "#12c7bf";      // HP.accent
inline constexpr const char* HUD_RED = "#ff6078";        // HUD.red
inline constexpr const char* HUD_ORANGE = "#fb882d";     // HUD.orange
inline constexpr const char* WARM_PRIMARY_0 = "#fb882d"; // WARM.primary[0]
inline constexpr const char* WARM_ACCENT_0 = "#fea198";  // WARM.accent[0]
inline constexpr const char* WARM_ACCENT_1 = "#d54173";  // WARM.accent[1]

// RAINBOW[i].base, the break colour of a normal brick of colour index i.
inline constexpr const char* RAINBOW_BASE[8] = {
    "#ff6078",  // 0
    "#ed7a29",  // 1
    "#c39721",  // 2
    "#2fbc58",  // 3
    "#19b6aa",  // 4
    "#4ea1fd",  // 5
    "#a089fb",  // 6
    "#d56aee",  // 7
};

}  // namespace zk::palette
