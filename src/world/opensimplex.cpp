#include "world/opensimplex.hpp"

#include "world/mt19937.hpp"

#include <cmath>
#include <utility>

namespace tv {

namespace {

// Skew from the square input grid onto the stretched simplex lattice and back:
// STRETCH = (1/sqrt(3) - 1) / 2 and SQUISH = (sqrt(3) - 1) / 2, correctly rounded.
constexpr double STRETCH = -0.2113248654051871;
constexpr double SQUISH = 0.36602540378443865;
constexpr double NORM = 47.0;

// Eight gradients, reached by even indices 0..14 (x, y pairs).
constexpr std::array<double, 16> GRADIENTS = {5.0,  2.0, 2.0,  5.0, -5.0, 2.0,  -2.0, 5.0,
                                              5.0, -2.0, 2.0, -5.0, -5.0, -2.0, -2.0, -5.0};

}  // namespace

OpenSimplex2D::OpenSimplex2D(std::uint32_t seed) {
    for (int i = 0; i < 256; ++i) perm_[i] = static_cast<std::uint8_t>(i);
    MT19937 g(seed);
    for (int i = 255; i > 0; --i) {
        int j = static_cast<int>(g.randint(0, i));
        std::swap(perm_[i], perm_[j]);
    }
}

// Contribution of one lattice vertex, before attenuation: its gradient dotted with the offset.
double OpenSimplex2D::corner(std::int64_t xsv, std::int64_t ysv, double dx, double dy) const {
    int index = perm_[(perm_[xsv & 0xFF] + ysv) & 0xFF] & 0x0E;
    return GRADIENTS[index] * dx + GRADIENTS[index + 1] * dy;
}

double OpenSimplex2D::eval(double x, double y) const {
    // Place the point on the stretched lattice and find its rhombus.
    const double stretch = (x + y) * STRETCH;
    const double xs = x + stretch;
    const double ys = y + stretch;
    const double fxs = std::floor(xs);
    const double fys = std::floor(ys);
    std::int64_t xsb = static_cast<std::int64_t>(fxs);
    std::int64_t ysb = static_cast<std::int64_t>(fys);

    // Unskew the rhombus origin back to input space.
    const double squish = (fxs + fys) * SQUISH;
    const double xb = fxs + squish;
    const double yb = fys + squish;

    // Position within the rhombus, and offset from its origin.
    const double xins = xs - fxs;
    const double yins = ys - fys;
    const double in_sum = xins + yins;
    double dx0 = x - xb;
    double dy0 = y - yb;

    double value = 0.0;

    // The two vertices every point sees: (1, 0) and (0, 1).
    const double dx1 = dx0 - 1.0 - SQUISH;
    const double dy1 = dy0 - SQUISH;
    double attn1 = 2.0 - dx1 * dx1 - dy1 * dy1;
    if (attn1 > 0.0) {
        attn1 *= attn1;
        value += attn1 * attn1 * corner(xsb + 1, ysb, dx1, dy1);
    }
    const double dx2 = dx0 - SQUISH;
    const double dy2 = dy0 - 1.0 - SQUISH;
    double attn2 = 2.0 - dx2 * dx2 - dy2 * dy2;
    if (attn2 > 0.0) {
        attn2 *= attn2;
        value += attn2 * attn2 * corner(xsb, ysb + 1, dx2, dy2);
    }

    // The third vertex of the point's triangle, and one more vertex beyond the nearer edge.
    std::int64_t xsv_ext, ysv_ext;
    double dx_ext, dy_ext;
    if (in_sum <= 1.0) {
        // Lower triangle: (0, 0), (1, 0), (0, 1).
        const double zins = 1.0 - in_sum;
        if (zins > xins || zins > yins) {
            if (xins > yins) {
                xsv_ext = xsb + 1;
                ysv_ext = ysb - 1;
                dx_ext = dx0 - 1.0;
                dy_ext = dy0 + 1.0;
            } else {
                xsv_ext = xsb - 1;
                ysv_ext = ysb + 1;
                dx_ext = dx0 + 1.0;
                dy_ext = dy0 - 1.0;
            }
        } else {
            xsv_ext = xsb + 1;
            ysv_ext = ysb + 1;
            dx_ext = dx0 - 1.0 - 2.0 * SQUISH;
            dy_ext = dy0 - 1.0 - 2.0 * SQUISH;
        }
    } else {
        // Upper triangle: (1, 1), (1, 0), (0, 1).
        const double zins = 2.0 - in_sum;
        if (zins < xins || zins < yins) {
            if (xins > yins) {
                xsv_ext = xsb + 2;
                ysv_ext = ysb;
                dx_ext = dx0 - 2.0 - 2.0 * SQUISH;
                dy_ext = dy0 - 2.0 * SQUISH;
            } else {
                xsv_ext = xsb;
                ysv_ext = ysb + 2;
                dx_ext = dx0 - 2.0 * SQUISH;
                dy_ext = dy0 - 2.0 - 2.0 * SQUISH;
            }
        } else {
            xsv_ext = xsb;
            ysv_ext = ysb;
            dx_ext = dx0;
            dy_ext = dy0;
        }
        xsb += 1;
        ysb += 1;
        dx0 = dx0 - 1.0 - 2.0 * SQUISH;
        dy0 = dy0 - 1.0 - 2.0 * SQUISH;
    }

    double attn0 = 2.0 - dx0 * dx0 - dy0 * dy0;
    if (attn0 > 0.0) {
        attn0 *= attn0;
        value += attn0 * attn0 * corner(xsb, ysb, dx0, dy0);
    }
    double attn_ext = 2.0 - dx_ext * dx_ext - dy_ext * dy_ext;
    if (attn_ext > 0.0) {
        attn_ext *= attn_ext;
        value += attn_ext * attn_ext * corner(xsv_ext, ysv_ext, dx_ext, dy_ext);
    }

    return value / NORM;
}

}  // namespace tv
