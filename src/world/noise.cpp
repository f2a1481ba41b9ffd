/*
 * Computes lattice value noise over a box of block cells and fractal sums of OpenSimplex fields
 * over a grid of block columns. For the 3-D noise, make_axis turns each axis's coordinates into
 * lattice cells and smoothstep weights; value_noise3 then either hashes eight corners per cell
 * directly or, when cells share corners, hashes each lattice point once and blends along x, then
 * y, then z through scratch tables. Both paths perform the same operations in the same order, so
 * they give identical doubles. Noise2D keeps one OpenSimplex generator per octave and sums them
 * with falling amplitude and rising frequency.
 */
#include "world/noise.hpp"

#include <cmath>
#include <cstddef>

namespace tv {

namespace noise {

namespace {

// Per-axis lattice cells and smooth weights of a run of block coordinates.
struct Axis {
    // Lattice index of each coordinate, floor(coordinate * scale).
    std::vector<std::int64_t> cell;
    // Smoothstep weight 3f² - 2f³ of each fractional part, in 0..1 with zero slope at both ends.
    std::vector<double> u;
    std::int64_t lo = 0;    // lowest lattice index a cell's corners touch
    std::int64_t span = 0;  // number of lattice indices from lo through the highest corner
};

// Example: origin -1 at scale 0.06 gives c = -0.06, cell -1 and f = 0.94; floor rather than
// truncation keeps negative coordinates in the cell below.
Axis make_axis(std::int64_t origin, int n, double scale) {
    Axis a;
    a.cell.resize(static_cast<std::size_t>(n));
    a.u.resize(static_cast<std::size_t>(n));
    std::int64_t lo = 0, hi = 0;
    for (int i = 0; i < n; ++i) {
        const double c = static_cast<double>(origin + i) * scale;
        const double fl = std::floor(c);
        const std::int64_t ic = static_cast<std::int64_t>(fl);
        const double f = c - fl;
        a.cell[i] = ic;
        a.u[i] = (f * f) * (3.0 - 2.0 * f);
        if (i == 0 || ic < lo) lo = ic;
        if (i == 0 || ic > hi) hi = ic;
    }
    a.lo = lo;
    // span also counts hi + 1, the upper corner of the highest cell: 16 cells at scale 0.06 from
    // origin 0 all fall in cell 0, so lo = 0 and span = 2.
    a.span = n > 0 ? hi - lo + 2 : 0;
    return a;
}

// Straight evaluation, eight hashes per cell; used when the lattice is finer than the cells.
void value_noise3_direct(double* out, std::uint32_t seed, const Axis& ax, const Axis& ay, const Axis& az, int sx,
                         int sy, int sz) {
    std::size_t o = 0;
    for (int i = 0; i < sx; ++i) {
        const std::int64_t ix = ax.cell[i];
        const double ux = ax.u[i];
        for (int j = 0; j < sy; ++j) {
            const std::int64_t iy = ay.cell[j];
            const double uy = ay.u[j];
            for (int k = 0; k < sz; ++k) {
                const std::int64_t iz = az.cell[k];
                const double uz = az.u[k];
                const double c000 = _hash3(ix, iy, iz, seed), c100 = _hash3(ix + 1, iy, iz, seed);
                const double c010 = _hash3(ix, iy + 1, iz, seed), c110 = _hash3(ix + 1, iy + 1, iz, seed);
                const double c001 = _hash3(ix, iy, iz + 1, seed), c101 = _hash3(ix + 1, iy, iz + 1, seed);
                const double c011 = _hash3(ix, iy + 1, iz + 1, seed), c111 = _hash3(ix + 1, iy + 1, iz + 1, seed);
                const double x00 = c000 + (c100 - c000) * ux;
                const double x10 = c010 + (c110 - c010) * ux;
                const double x01 = c001 + (c101 - c001) * ux;
                const double x11 = c011 + (c111 - c011) * ux;
                const double y0 = x00 + (x10 - x00) * uy;
                const double y1 = x01 + (x11 - x01) * uy;
                out[o++] = y0 + (y1 - y0) * uz;
            }
        }
    }
}

}  // namespace

void value_noise3(double* out, std::int64_t seed, std::int64_t x0, std::int64_t y0, std::int64_t z0, int sx, int sy,
                  int sz, double scale_xz, double scale_y) {
    if (sx <= 0 || sy <= 0 || sz <= 0) return;
    // Only the low 32 bits reach the hash, so seeds equal modulo 2^32 give the same field.
    const std::uint32_t s = static_cast<std::uint32_t>(static_cast<std::uint64_t>(seed) & 0xffffffffu);
    const Axis ax = make_axis(x0, sx, scale_xz);
    const Axis ay = make_axis(y0, sy, scale_y);
    const Axis az = make_axis(z0, sz, scale_xz);
    // span > n + 1 means the cells skip lattice points, so the tables would hold corners no cell
    // reads. Example: origin 0, n = 2, scale 3 gives cells 0 and 3, span 5 > 3, and the direct
    // form runs.
    if (ax.span > sx + 1 || ay.span > sy + 1 || az.span > sz + 1) {
        value_noise3_direct(out, s, ax, ay, az, sx, sy, sz);
        return;
    }

    // The same blends as the direct form, each computed once and shared: corner hashes, then
    // the x blends per (x, lattice y, lattice z), then the y blends per (x, y, lattice z), then z.
    const std::size_t nx = static_cast<std::size_t>(ax.span), ny = static_cast<std::size_t>(ay.span),
                      nz = static_cast<std::size_t>(az.span);
    // Indexed [a][b][c] over lattice points lo..lo + span - 1 on each axis.
    std::vector<double> corners(nx * ny * nz);
    for (std::size_t a = 0; a < nx; ++a)
        for (std::size_t b = 0; b < ny; ++b)
            for (std::size_t c = 0; c < nz; ++c)
                corners[(a * ny + b) * nz + c] =
                    _hash3(ax.lo + static_cast<std::int64_t>(a), ay.lo + static_cast<std::int64_t>(b),
                           az.lo + static_cast<std::int64_t>(c), s);

    std::vector<double> xblend(static_cast<std::size_t>(sx) * ny * nz);
    for (int i = 0; i < sx; ++i) {
        // a + 1 stays below nx because span includes the highest cell's upper corner.
        const std::size_t a = static_cast<std::size_t>(ax.cell[i] - ax.lo);
        const double ux = ax.u[i];
        const double* lo = &corners[a * ny * nz];
        const double* hi = &corners[(a + 1) * ny * nz];
        double* dst = &xblend[static_cast<std::size_t>(i) * ny * nz];
        // Blends the whole lattice y-by-z plane at this x, since any y or z cell may read it.
        for (std::size_t bc = 0; bc < ny * nz; ++bc) dst[bc] = lo[bc] + (hi[bc] - lo[bc]) * ux;
    }

    std::vector<double> yblend(static_cast<std::size_t>(sx) * static_cast<std::size_t>(sy) * nz);
    for (int i = 0; i < sx; ++i) {
        const double* xb = &xblend[static_cast<std::size_t>(i) * ny * nz];
        for (int j = 0; j < sy; ++j) {
            const std::size_t b = static_cast<std::size_t>(ay.cell[j] - ay.lo);
            const double uy = ay.u[j];
            const double* lo = xb + b * nz;
            const double* hi = xb + (b + 1) * nz;
            double* dst = &yblend[(static_cast<std::size_t>(i) * static_cast<std::size_t>(sy) + static_cast<std::size_t>(j)) * nz];
            for (std::size_t c = 0; c < nz; ++c) dst[c] = lo[c] + (hi[c] - lo[c]) * uy;
        }
    }

    std::vector<std::size_t> zc(static_cast<std::size_t>(sz));
    for (int k = 0; k < sz; ++k) zc[k] = static_cast<std::size_t>(az.cell[k] - az.lo);
    std::size_t o = 0;
    // ij walks (x, y) pairs in the order yblend was filled, so o advances in [x][y][z] order.
    for (std::size_t ij = 0; ij < static_cast<std::size_t>(sx) * static_cast<std::size_t>(sy); ++ij) {
        const double* yb = &yblend[ij * nz];
        for (int k = 0; k < sz; ++k) {
            const double y0v = yb[zc[k]];
            const double y1v = yb[zc[k] + 1];
            out[o++] = y0v + (y1v - y0v) * az.u[k];
        }
    }
}

std::vector<double> value_noise3(std::int64_t seed, std::int64_t x0, std::int64_t y0, std::int64_t z0, int sx, int sy,
                                 int sz, double scale_xz, double scale_y) {
    if (sx <= 0 || sy <= 0 || sz <= 0) return {};
    std::vector<double> out(static_cast<std::size_t>(sx) * static_cast<std::size_t>(sy) * static_cast<std::size_t>(sz));
    value_noise3(out.data(), seed, x0, y0, z0, sx, sy, sz, scale_xz, scale_y);
    return out;
}

}  // namespace noise

Noise2D::Noise2D(std::int64_t seed, std::int64_t salt, double scale, int octaves, double persistence,
                 double lacunarity)
    : scale_(scale), persistence_(persistence), lacunarity_(lacunarity) {
    // Keeps gens_ non-empty, so grid always adds a first octave of amplitude 1 to norm.
    if (octaves < 1) octaves = 1;
    gens_.reserve(static_cast<std::size_t>(octaves));
    for (int i = 0; i < octaves; ++i)
        gens_.emplace_back(noise::_derive(seed, static_cast<std::int64_t>(static_cast<std::uint64_t>(salt) + static_cast<std::uint64_t>(i))));
}

void Noise2D::grid(double* out, std::int64_t x0, std::int64_t z0, int sx, int sz) const {
    if (sx <= 0 || sz <= 0) return;
    const std::size_t n = static_cast<std::size_t>(sx) * static_cast<std::size_t>(sz);
    for (std::size_t i = 0; i < n; ++i) out[i] = 0.0;
    double amp = 1.0;
    double freq = scale_;
    double norm = 0.0;
    // Example: three octaves with persistence 0.5 and lacunarity 2 sample at scale, 2 scale and 4
    // scale with amplitudes 1, 0.5 and 0.25, and the sum is divided by 1.75.
    for (const OpenSimplex2D& gen : gens_) {
        std::size_t o = 0;
        for (int i = 0; i < sx; ++i) {
            const double X = static_cast<double>(x0 + i);
            for (int j = 0; j < sz; ++j) {
                const double Z = static_cast<double>(z0 + j);
                out[o] = out[o] + amp * gen.eval(X * freq, Z * freq);
                ++o;
            }
        }
        norm = norm + amp;
        amp = amp * persistence_;
        freq = freq * lacunarity_;
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = out[i] / norm;
}

std::vector<double> Noise2D::grid(std::int64_t x0, std::int64_t z0, int sx, int sz) const {
    if (sx <= 0 || sz <= 0) return {};
    std::vector<double> out(static_cast<std::size_t>(sx) * static_cast<std::size_t>(sz));
    grid(out.data(), x0, z0, sx, sz);
    return out;
}

}  // namespace tv
