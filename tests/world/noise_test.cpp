/*
 * Pins the noise primitives the terrain generators are built on. These are the 31-bit seed
 * derivation, the lattice hash, 3D value noise evaluated over regions, the 2D OpenSimplex field,
 * the octave sum Noise2D, and a batched MT19937 that produces the first outputs of many keys at
 * once. Nearly every check is an exact floating-point equality, so a change in the order of
 * arithmetic fails, not just a large drift. A per-cell reference for value noise is written out
 * here, and the region evaluation must match it cell by cell and independently of where the region
 * starts.
 */
#include "world/mt19937.hpp"
#include "world/mt19937_lanes.hpp"
#include "world/noise.hpp"
#include "world/opensimplex.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tv {
namespace {

// Results stay below 2^31. A world seed of -1 still maps to a non-negative 31-bit value, and seed
// 0 with salt 0 gives 0.
TEST(Noise, DeriveMasksToThirtyOneBits) {
    EXPECT_EQ(noise::_derive(1737, 100), 1737005311u);
    EXPECT_EQ(noise::_derive(-1, 100), 2146483745u);
    EXPECT_EQ(noise::_derive(0, 0), 0u);
}

// Each case pins both the raw 32-bit hash and the double that _hash3 derives from it. At the
// origin with seed 0 the hash is 0 and the value is -1.0.
TEST(Noise, Hash3Values) {
    struct Case {
        std::int64_t ix, iy, iz;
        std::uint32_t seed;
        std::uint32_t h;
        double value;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0u, -1.0},
        {1, 0, 0, 0, 2182377942u, 0.016248922100348562},
        {1, 2, 3, 42, 559146505u, -0.7396271186274539},
        {-1, -1, -1, 42, 4217344040u, 0.9638538551432672},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(noise::hash3_bits(c.ix, c.iy, c.iz, c.seed), c.h) << c.ix << "," << c.iy << "," << c.iz;
        EXPECT_EQ(noise::_hash3(c.ix, c.iy, c.iz, c.seed), c.value) << c.ix << "," << c.iy << "," << c.iz;
    }
    // A negative coordinate enters as its low 32 bits.
    EXPECT_EQ(noise::hash3_bits(-1, 5, 9, 7), noise::hash3_bits(0xffffffffll, 5, 9, 7));
    // Coordinates are reduced modulo 2^32 before hashing, so x and x + 2^32 land on the same
    // lattice value.
    EXPECT_EQ(noise::hash3_bits(3, 5, 9, 7), noise::hash3_bits(3 + (1ll << 32), 5, 9, 7));
}

// The blends written out once per cell, as the reference for the shared-corner evaluation.
double value_noise_at(std::uint32_t seed, std::int64_t x, std::int64_t y, std::int64_t z, double sxz, double sy) {
    // x and z share one scale and y has its own. Each scaled coordinate is split into a lattice
    // cell by floor, which rounds negatives downward: X = -0.045 gives ix = -1 and fx = 0.955.
    const double X = static_cast<double>(x) * sxz, Y = static_cast<double>(y) * sy, Z = static_cast<double>(z) * sxz;
    const std::int64_t ix = static_cast<std::int64_t>(std::floor(X)), iy = static_cast<std::int64_t>(std::floor(Y)),
                       iz = static_cast<std::int64_t>(std::floor(Z));
    const double fx = X - ix, fy = Y - iy, fz = Z - iz;
    // Smoothstep weights 3f^2 - 2f^3: 0 at f = 0, 1 at f = 1 and 0.5 at f = 0.5, so the blend is
    // continuous across cell edges.
    const double ux = (fx * fx) * (3 - 2 * fx), uy = (fy * fy) * (3 - 2 * fy), uz = (fz * fz) * (3 - 2 * fz);
    auto c = [&](int a, int b, int d) { return noise::_hash3(ix + a, iy + b, iz + d, seed); };
    // The blend goes along x on the four edges, then along y, then along z. The tests compare
    // results with exact equality, so this is the operation order the region evaluation has to
    // reproduce.
    const double x00 = c(0, 0, 0) + (c(1, 0, 0) - c(0, 0, 0)) * ux;
    const double x10 = c(0, 1, 0) + (c(1, 1, 0) - c(0, 1, 0)) * ux;
    const double x01 = c(0, 0, 1) + (c(1, 0, 1) - c(0, 0, 1)) * ux;
    const double x11 = c(0, 1, 1) + (c(1, 1, 1) - c(0, 1, 1)) * ux;
    const double y0 = x00 + (x10 - x00) * uy;
    const double y1 = x01 + (x11 - x01) * uy;
    return y0 + (y1 - y0) * uz;
}

// These are the values the nether and overworld tests rely on. The two overworld seeds are
// WorldGen(1737)'s cave seeds at block (0, 40, 0).
TEST(Noise, ValueNoiseWorkedValues) {
    // Nether cavern field of world seed 1737 at block (3, 50, 7).
    EXPECT_EQ(noise::value_noise3(2255008949u, 3, 50, 7, 1, 1, 1, 0.06, 0.09)[0], -0.32397549455165353);
    // Overworld cave fields of world seed 1737 at block (0, 40, 0).
    EXPECT_EQ(noise::value_noise3(1737005711u, 0, 40, 0, 1, 1, 1, 0.045, 0.07)[0], 0.04973941039148255);
    EXPECT_EQ(noise::value_noise3(1737005811u, 0, 40, 0, 1, 1, 1, 0.045, 0.07)[0], -0.07264008167400982);
    // At a lattice point the value is that point's hash; only the low 32 bits of the seed count.
    EXPECT_EQ(noise::value_noise3(42, -3, 4, 5, 1, 1, 1, 1.0, 1.0)[0], noise::_hash3(-3, 4, 5, 42));
    // A seed 2^32 higher gives the same value, since only the low 32 bits of the seed are used.
    EXPECT_EQ(noise::value_noise3(42 + (1ll << 32), -3, 4, 5, 1, 1, 1, 1.0, 1.0)[0], noise::_hash3(-3, 4, 5, 42));
    // x = -1 at scale 0.045 lies in lattice cell -1 with fx = 0.955: it blends cells -1 and 0.
    const double fx = 0.955;
    const double ux = (fx * fx) * (3 - 2 * fx);
    const double c0 = noise::_hash3(-1, 0, 0, 9), c1 = noise::_hash3(0, 0, 0, 9);
    EXPECT_EQ(noise::value_noise3(9, -1, 0, 0, 1, 1, 1, 0.045, 0.07)[0], c0 + (c1 - c0) * ux);
}

// The cases cover a whole overworld chunk region, a nether region with a negative z origin, a
// lattice finer than the blocks (scales above 1), and a far-away origin with negative y.
TEST(Noise, ValueNoiseRegionsAgreeWithPointwiseEvaluation) {
    struct Case {
        std::int64_t x0, y0, z0;
        int sx, sy, sz;
        double sxz, sy_scale;
    };
    const Case cases[] = {
        {-16, 0, 32, 16, 128, 16, 0.045, 0.07},  // an overworld chunk region
        {160, 0, -48, 16, 128, 16, 0.06, 0.09},  // a nether chunk region
        {-7, 3, 5, 5, 9, 6, 1.7, 2.3},           // a lattice finer than the cells
        {1000000, -20, -1000000, 3, 40, 4, 0.5, 0.25},
    };
    for (const Case& c : cases) {
        const std::vector<double> v =
            noise::value_noise3(77, c.x0, c.y0, c.z0, c.sx, c.sy, c.sz, c.sxz, c.sy_scale);
        // The result holds one value per block of the region, sx * sy * sz in all.
        ASSERT_EQ(v.size(), static_cast<std::size_t>(c.sx * c.sy * c.sz));
        std::size_t o = 0;
        // The layout is x-major, then y, then z: index (i * sy + j) * sz + k, which the running
        // counter o walks in step.
        for (int i = 0; i < c.sx; ++i)
            for (int j = 0; j < c.sy; ++j)
                for (int k = 0; k < c.sz; ++k, ++o)
                    ASSERT_EQ(v[o], value_noise_at(77, c.x0 + i, c.y0 + j, c.z0 + k, c.sxz, c.sy_scale))
                        << c.x0 + i << "," << c.y0 + j << "," << c.z0 + k;
    }
}

TEST(Noise, ValueNoiseDependsOnlyOnTheBlock) {
    // A 40 x 30 x 40 region from (-20, 10, -20) and a 4 x 5 x 6 region from (-3, 17, 11). The
    // smaller origin sits at offset (17, 7, 31) inside the larger one.
    const std::vector<double> big = noise::value_noise3(5, -20, 10, -20, 40, 30, 40, 0.045, 0.07);
    const std::vector<double> small = noise::value_noise3(5, -3, 17, 11, 4, 5, 6, 0.045, 0.07);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(small[(i * 5 + j) * 6 + k], big[((i + 17) * 30 + (j + 7)) * 40 + (k + 31)]);
}

// Cases include seed 0, two derived seeds, 2^31 - 1, tiny coordinates near the origin and
// coordinates around 1e5.
TEST(OpenSimplex, GoldenValues) {
    // Pinned values of our own field: terrain, saves and LAN peers depend on them not changing.
    struct Case {
        std::uint32_t seed;
        double x, y, value;
    };
    const Case cases[] = {
        {0, 0.3, 0.7, -0.11184621330172273},
        {1737005311, 0.5, -1.25, -0.10848991777918773},
        {1737005311, -123.456, 789.012, 0.095085635098445018},
        {2146483745, 10.3, 4.7, -0.064149930726919907},
        {12345, -0.0055, 0.011, -0.014974292965349212},
        {2147483647, 1e5 + 0.25, -3e4 - 0.75, -0.064264237817598643},
    };
    for (const Case& c : cases) {
        OpenSimplex2D n(c.seed);
        EXPECT_EQ(n.eval(c.x, c.y), c.value) << c.seed << " (" << c.x << ", " << c.y << ")";
    }
}

// Over 20000 random points, each value stays within [-1, 1] and the field reaches beyond +-0.6 in
// both directions. The mean stays near 0, and the normalised cross-correlation with a seed one
// higher stays under 0.05.
TEST(OpenSimplex, RangeSpreadAndSeedIndependence) {
    OpenSimplex2D a(1737005311), b(1737005312), a2(1737005311);
    MT19937 g(3);
    double lo = 0, hi = 0, sum = 0, cross = 0, sa = 0, sb = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double x = g.uniform(-500, 500), y = g.uniform(-500, 500);
        const double va = a.eval(x, y), vb = b.eval(x, y);
        ASSERT_EQ(va, a2.eval(x, y));  // a pure function of seed and coordinates
        ASSERT_LE(std::abs(va), 1.0);
        lo = std::min(lo, va);
        hi = std::max(hi, va);
        sum += va;
        cross += va * vb;
        sa += va * va;
        sb += vb * vb;
    }
    EXPECT_LT(lo, -0.6);
    EXPECT_GT(hi, 0.6);
    EXPECT_LT(std::abs(sum / n), 0.02);
    EXPECT_LT(std::abs(cross / std::sqrt(sa * sb)), 0.05);  // different seeds, unrelated fields
}

// 80000 steps of 1e-4 cover 8 units along each line. With no jumps, neighbouring samples may
// differ by at most 5e-4.
TEST(OpenSimplex, Continuous) {
    // Walk lines that cross many lattice and triangle edges in tiny steps: no jumps anywhere.
    OpenSimplex2D n(99);
    const double step = 1e-4;
    struct Line {
        double x, y, dx, dy;
    };
    for (Line l : {Line{-3.1, 2.2, 1, 0}, Line{0.05, -4.0, 0, 1}, Line{-2.0, -2.0, 0.7071, 0.7071},
                   Line{5.0, -1.0, -0.6, 0.8}}) {
        double prev = n.eval(l.x, l.y);
        double worst = 0;
        for (int i = 1; i <= 80000; ++i) {
            const double v = n.eval(l.x + l.dx * step * i, l.y + l.dy * step * i);
            worst = std::max(worst, std::abs(v - prev));
            prev = v;
        }
        EXPECT_LT(worst, 5e-4) << l.x << "," << l.y;
    }
}

// grid(x0, z0, w, h) puts x outer and z inner at index i * h + j, and samples block (x0 + i, z0 +
// j) at block coordinate times scale.
TEST(Noise2D, OctavesNormsAndOrigin) {
    // One octave is the field itself.
    Noise2D one(1737, 100, 0.0055, 1);
    OpenSimplex2D f(noise::_derive(1737, 100));
    const std::vector<double> g1 = one.grid(-40, 25, 3, 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(g1[i * 2 + j], f.eval(static_cast<double>(-40 + i) * 0.0055, static_cast<double>(25 + j) * 0.0055));

    // Four octaves: fields salted 100..103, amplitudes 1, 0.5, 0.25, 0.125, divided by 1.875.
    Noise2D four(1737, 100, 0.0055, 4);
    // Octave k uses the salt plus k, half the previous amplitude and twice the previous frequency.
    // 1.875 is the sum of the four amplitudes.
    OpenSimplex2D o[4] = {OpenSimplex2D(noise::_derive(1737, 100)), OpenSimplex2D(noise::_derive(1737, 101)),
                          OpenSimplex2D(noise::_derive(1737, 102)), OpenSimplex2D(noise::_derive(1737, 103))};
    const double X = 37.0, Z = -9.0;
    double r = 0.0, amp = 1.0, freq = 0.0055;
    for (auto& oct : o) {
        r = r + amp * oct.eval(X * freq, Z * freq);
        amp *= 0.5;
        freq *= 2.0;
    }
    EXPECT_EQ(four.grid(37, -9, 1, 1)[0], r / 1.875);

    // A block's value does not depend on where the requested region starts.
    const std::vector<double> big = four.grid(-16, -16, 32, 32);
    const std::vector<double> small = four.grid(5, -2, 4, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(small[i * 3 + j], big[(i + 21) * 32 + (j + 14)]);
}

TEST(MT19937Lanes, MatchesTheScalarGenerator) {
    // The keys include 0, 1, all ones and the top bit alone, then are padded with random keys to
    // 37.
    std::vector<std::uint32_t> keys = {0u, 1u, 4144981819u, 0xffffffffu, 0x80000000u};
    MT19937 g(11);
    while (keys.size() < 37) keys.push_back(g.next_u32());  // not a multiple of the lane count
    const int outputs = 6;
    std::vector<std::uint32_t> out(keys.size() * outputs);
    // Output is key-major: the k-th output of key i lands at i * outputs + k.
    mt19937_first_outputs(keys.data(), keys.size(), outputs, out.data());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        MT19937 ref(keys[i]);
        for (int k = 0; k < outputs; ++k) ASSERT_EQ(out[i * outputs + k], ref.next_u32()) << keys[i] << " output " << k;
    }
    // The last output before the twist wraps.
    std::vector<std::uint32_t> long_out(MT_LANES_MAX_OUTPUTS);
    // A batch of a single key, asking for the largest number of outputs the batched generator
    // allows.
    mt19937_first_outputs(&keys[2], 1, MT_LANES_MAX_OUTPUTS, long_out.data());
    MT19937 ref(keys[2]);
    for (int k = 0; k < MT_LANES_MAX_OUTPUTS; ++k) ASSERT_EQ(long_out[k], ref.next_u32()) << k;
}

}  // namespace
}  // namespace tv
