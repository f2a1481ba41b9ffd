#pragma once
// Two-dimensional OpenSimplex gradient noise (the 2014 form: a stretched triangular lattice,
// eight gradients, radius-sqrt(2) attenuation kernels and a normalising divisor of 47).
// A field is built once from its seed and is read-only afterwards, so any number of threads
// may sample it at once. Values lie in about -1..1 around 0 and vary smoothly.

#include <array>
#include <cstdint>

namespace tv {

class OpenSimplex2D {
public:
    // The permutation is a Fisher-Yates shuffle of 0..255 driven by our MT19937 seeded with `seed`,
    // so a field depends on this integer alone.
    explicit OpenSimplex2D(std::uint32_t seed);

    double eval(double x, double y) const;

private:
    double corner(std::int64_t xsv, std::int64_t ysv, double dx, double dy) const;

    std::array<std::uint8_t, 256> perm_{};
};

}  // namespace tv
