/*
 * Paints the GUI icon atlas from code alone: small '0'/'1' masks become outlined status icons,
 * solid colours with optional bevel bands become panel and slot tiles, and two more masks are
 * filled without outline. Each tile is reached through a Tile view at its icon_atlas index, so
 * every shape is clipped to its own tile, with its top-left mask cell placed at MASK_X, MASK_Y.
 */
#include "art/icon_painter.hpp"

#include <array>
#include <string_view>

#include "config.hpp"
#include "render/icon_atlas.hpp"

namespace tv::art {
namespace {

constexpr std::array<std::string_view, 8> HEART = {
    "011000110", "111101111", "111111111", "111111111", "011111110", "001111100", "000111000", "000010000",
};
constexpr std::array<std::string_view, 9> MEAT = {
    "001111100", "011111110", "111111111", "111111111", "111111111",
    "011111110", "001111100", "000111000", "000010000",
};
constexpr std::array<std::string_view, 8> BUBBLE = {
    "001111100", "011000110", "110000011", "100000001", "100000001", "110000011", "011000110", "001111100",
};
constexpr std::array<std::string_view, 8> FLAME_MASK = {
    "0000100000", "0001110000", "0011111000", "0011111100",
    "0111111100", "0111111110", "0111111110", "0011111100",
};
constexpr std::array<std::string_view, 8> ARROW_MASK = {
    "11000000", "11110000", "11111100", "11111111", "11111111", "11111100", "11110000", "11000000",
};

// Masks sit with their top-left cell at this pixel of the tile.
constexpr int MASK_X = 3, MASK_Y = 4;

constexpr Rgb OUTLINE{20, 20, 20};
constexpr Rgb HALF_GREY{70, 70, 70};

// Reads one mask cell. Any cell outside the row count, or past that row's own length, reads as
// '0'. Rows may therefore differ in length, and the mask's border counts as outside.
template <std::size_t Rows>
bool cell(const std::array<std::string_view, Rows>& mask, int i, int j) {
    if (j < 0 || j >= static_cast<int>(Rows)) return false;
    std::string_view row = mask[static_cast<std::size_t>(j)];
    if (i < 0 || i >= static_cast<int>(row.size())) return false;
    return row[static_cast<std::size_t>(i)] == '1';
}

// A filled mask with a one-cell outline: a cell touching the outside or a "0" cell (4-neighbours)
// takes the outline colour; a half tile greys the inner cells from column width/2 on.
template <std::size_t Rows>
void outlined(Image& img, int index, const std::array<std::string_view, Rows>& mask, Rgb fill, Rgb outline,
              bool half) {
    Tile t(img, index);
    const int width = static_cast<int>(mask[0].size());
    for (int j = 0; j < static_cast<int>(Rows); ++j) {
        for (int i = 0; i < width; ++i) {
            if (!cell(mask, i, j)) continue;
            // Half tiles grey by column. For a 9-wide mask width/2 is 4, so columns 4 to 8 turn
            // grey, and the outline test below still overrides them.
            Rgb c = (half && i >= width / 2) ? HALF_GREY : fill;
            // An edge cell lacks at least one 4-neighbour, so the outermost '1' cells of every row
            // and column become outline and only interior cells keep the fill.
            const bool edge = !cell(mask, i - 1, j) || !cell(mask, i + 1, j) || !cell(mask, i, j - 1) ||
                              !cell(mask, i, j + 1);
            if (edge) c = outline;
            t.set(MASK_X + i, MASK_Y + j, c);
        }
    }
}

// Flat tile; with a bevel the top/left bands are darker, the bottom/right bands lighter, the dark
// band winning where they cross.
void flat(Image& img, int index, Rgb base, int bevel) {
    Tile t(img, index);
    // add() clamps each channel, so for the slot base of 72 the bands come out as 17 and 132.
    const Rgb dark = add(base, -55);
    const Rgb light = add(base, 60);
    for (int y = 0; y < TILE_PX; ++y) {
        for (int x = 0; x < TILE_PX; ++x) {
            Rgb c = base;
            // With bevel 0 neither test can hold, so the tile stays plain. With bevel 2 the first
            // two rows and columns are dark and the last two are light; a corner such as the
            // top-right stays dark because the dark test runs first.
            if (x < bevel || y < bevel)
                c = dark;
            else if (x >= TILE_PX - bevel || y >= TILE_PX - bevel)
                c = light;
            t.set(x, y, c);
        }
    }
}

}  // namespace

Image build_icon_atlas() {
    Image img(ATLAS_SIZE, ATLAS_SIZE);
    using namespace tv::icons;
    outlined(img, HEART_BG, HEART, {45, 45, 45}, OUTLINE, false);
    outlined(img, HEART_FULL, HEART, {220, 30, 30}, OUTLINE, false);
    outlined(img, HEART_HALF, HEART, {220, 30, 30}, OUTLINE, true);
    outlined(img, HUNGER_BG, MEAT, {45, 45, 45}, OUTLINE, false);
    outlined(img, HUNGER_FULL, MEAT, {150, 95, 40}, OUTLINE, false);
    outlined(img, HUNGER_HALF, MEAT, {150, 95, 40}, OUTLINE, true);
    outlined(img, BUBBLE_FULL, BUBBLE, {210, 230, 255}, {40, 60, 120}, false);
    outlined(img, BUBBLE_POP, BUBBLE, {120, 150, 200}, {40, 60, 120}, false);
    outlined(img, ARMOR_FULL, MEAT, {200, 200, 210}, {60, 60, 70}, false);

    flat(img, PANEL, {200, 200, 200}, 0);
    flat(img, SLOT, {72, 72, 72}, 2);
    flat(img, PREVIEW, {48, 48, 54}, 2);
    flat(img, PANEL_DARK, {38, 38, 40}, 0);
    flat(img, TITLEBAR, {170, 170, 176}, 0);

    Tile flame(img, FLAME);
    for (int j = 0; j < static_cast<int>(FLAME_MASK.size()); ++j) {
        // The flame's colour changes by row in integer steps: green goes from 120 at row 0 to 225
        // at row 7 (120 + 840/8), and blue from 20 to 46.
        const Rgb c{255, 120 + 120 * j / 8, 20 + 30 * j / 8};
        for (int i = 0; i < static_cast<int>(FLAME_MASK[0].size()); ++i)
            if (cell(FLAME_MASK, i, j)) flame.set(MASK_X + i, MASK_Y + j, c);
    }
    Tile arrow(img, ARROW);
    for (int j = 0; j < static_cast<int>(ARROW_MASK.size()); ++j)
        for (int i = 0; i < static_cast<int>(ARROW_MASK[0].size()); ++i)
            if (cell(ARROW_MASK, i, j)) arrow.set(MASK_X + i, MASK_Y + j, Rgb{235, 180, 60});
    return img;
}

}  // namespace tv::art
