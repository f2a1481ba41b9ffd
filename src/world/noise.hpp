#pragma once
// Seeded noise for world generation: fractal 2-D OpenSimplex over block columns (heights and
// climate) and 3-D lattice value noise over a chunk's block region (caves and caverns).
// Every value follows from its integer seeds and the block coordinates alone, computed in
// IEEE doubles in the written order, so it is the same on every thread and every build.

#include "world/opensimplex.hpp"

#include <cstdint>
#include <vector>

namespace tv {

namespace noise {

// The seed of one OpenSimplex field: (seed * 1000003 + salt) reduced to 31 bits.
constexpr std::uint32_t _derive(std::int64_t seed, std::int64_t salt) {
    std::uint64_t v = static_cast<std::uint64_t>(seed) * 1000003u + static_cast<std::uint64_t>(salt);
    return static_cast<std::uint32_t>(v & 0x7fffffffu);
}

// Raw 32-bit lattice hash of an integer point; coordinates enter as their low 32 bits.
constexpr std::uint32_t hash3_bits(std::int64_t ix, std::int64_t iy, std::int64_t iz, std::uint32_t seed) {
    std::uint32_t s = seed * 2246822519u;
    std::uint32_t h = static_cast<std::uint32_t>(ix) * 374761393u;
    h = h + static_cast<std::uint32_t>(iy) * 668265263u;
    h = h + static_cast<std::uint32_t>(iz) * 1274126177u;
    h = h + s;
    h = (h ^ (h >> 13)) * 1274126177u;
    h = h ^ (h >> 16);
    return h;
}

// Lattice value of an integer point in -1..1.
constexpr double _hash3(std::int64_t ix, std::int64_t iy, std::int64_t iz, std::uint32_t seed) {
    return static_cast<double>(hash3_bits(ix, iy, iz, seed)) / 4294967295.0 * 2.0 - 1.0;
}

// Value noise over the block cells x0..x0+sx-1, y0.., z0.. into `out`, indexed [x][y][z]
// (sx * sy * sz values). x and z are scaled by scale_xz, y by scale_y; only the low 32 bits of
// `seed` count. Lattice corners shared by many cells are hashed and blended once per call.
void value_noise3(double* out, std::int64_t seed, std::int64_t x0, std::int64_t y0, std::int64_t z0, int sx, int sy,
                  int sz, double scale_xz, double scale_y);
std::vector<double> value_noise3(std::int64_t seed, std::int64_t x0, std::int64_t y0, std::int64_t z0, int sx, int sy,
                                 int sz, double scale_xz, double scale_y);

}  // namespace noise

// One fractal 2-D field: octave i samples an OpenSimplex field seeded with _derive(seed, salt + i)
// at frequency scale * lacunarity^i with amplitude persistence^i; the sum is divided by the sum
// of the amplitudes. Immutable after construction.
class Noise2D {
public:
    Noise2D(std::int64_t seed, std::int64_t salt, double scale, int octaves = 1, double persistence = 0.5,
            double lacunarity = 2.0);

    // The field at block columns x0..x0+sx-1 by z0..z0+sz-1 into `out`, indexed [x][z].
    void grid(double* out, std::int64_t x0, std::int64_t z0, int sx, int sz) const;
    std::vector<double> grid(std::int64_t x0, std::int64_t z0, int sx, int sz) const;

    int octaves() const { return static_cast<int>(gens_.size()); }
    double scale() const { return scale_; }

private:
    std::vector<OpenSimplex2D> gens_;
    double scale_;
    double persistence_;
    double lacunarity_;
};

}  // namespace tv
