/*
 * Places tile views in the atlas and hashes labels into generator seeds.
 */
#include "art/image.hpp"

#include "config.hpp"

namespace tv::art {

Tile::Tile(Image& img, int index)
    : img_(&img), index_(index), x0_((index % TILES_PER_ROW) * TILE_PX), y0_((index / TILES_PER_ROW) * TILE_PX) {}

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char ch : bytes) {
        crc ^= ch;
        // 0u - (crc & 1u) is all ones only when the low bit is set, so the polynomial is XORed in
        // without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

MT19937 labelled_rng(std::string_view label) { return MT19937(crc32(label)); }

}  // namespace tv::art
