#pragma once
// Tile indices of the GUI icon atlas icons.png (same 16 x 16 grid as the terrain atlas; all
// sixteen pictures lie in the top row). The screens look their pictures up by these names.

namespace tv::icons {

inline constexpr int HEART_BG = 0;
inline constexpr int HEART_FULL = 1;
inline constexpr int HEART_HALF = 2;
inline constexpr int HUNGER_BG = 3;
inline constexpr int HUNGER_FULL = 4;
inline constexpr int HUNGER_HALF = 5;
inline constexpr int BUBBLE_FULL = 6;
inline constexpr int BUBBLE_POP = 7;
inline constexpr int ARMOR_FULL = 8;
inline constexpr int PANEL = 9;
inline constexpr int SLOT = 10;
inline constexpr int PREVIEW = 11;
inline constexpr int FLAME = 12;
inline constexpr int ARROW = 13;
inline constexpr int PANEL_DARK = 14;
inline constexpr int TITLEBAR = 15;

}  // namespace tv::icons
