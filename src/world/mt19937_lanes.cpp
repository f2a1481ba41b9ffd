#include "world/mt19937_lanes.hpp"

#include <array>

namespace tv {

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr int LANES = 16;

// The state init_genrand(19650218) leaves behind; every array initialisation starts from it.
constexpr std::array<std::uint32_t, N> make_base_state() {
    std::array<std::uint32_t, N> mt{};
    mt[0] = 19650218u;
    for (int i = 1; i < N; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    return mt;
}
constexpr std::array<std::uint32_t, N> BASE_STATE = make_base_state();

constexpr std::uint32_t temper(std::uint32_t y) {
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= (y >> 18);
    return y;
}

// Seeds LANES generators side by side. With a one-word key the key index j is always 0, so each
// step of the first loop adds key + 0. The loop counts follow the array initialisation exactly:
// 624 steps over i = 1..623 and then i = 1 again, 623 steps over i = 2..623 and then i = 1.
void seed_lanes(const std::uint32_t* key, std::uint32_t (*mt)[LANES]) {
    std::uint32_t prev[LANES];
    for (int l = 0; l < LANES; ++l) prev[l] = BASE_STATE[0];
    for (int i = 1; i < N; ++i) {
        const std::uint32_t base = BASE_STATE[i];
        for (int l = 0; l < LANES; ++l) {
            const std::uint32_t v = (base ^ ((prev[l] ^ (prev[l] >> 30)) * 1664525u)) + key[l];
            mt[i][l] = v;
            prev[l] = v;
        }
    }
    for (int l = 0; l < LANES; ++l) {
        mt[0][l] = mt[N - 1][l];
        mt[1][l] = (mt[1][l] ^ ((mt[0][l] ^ (mt[0][l] >> 30)) * 1664525u)) + key[l];
        prev[l] = mt[1][l];
    }
    for (int i = 2; i < N; ++i) {
        const std::uint32_t ii = static_cast<std::uint32_t>(i);
        for (int l = 0; l < LANES; ++l) {
            const std::uint32_t v = (mt[i][l] ^ ((prev[l] ^ (prev[l] >> 30)) * 1566083941u)) - ii;
            mt[i][l] = v;
            prev[l] = v;
        }
    }
    for (int l = 0; l < LANES; ++l) {
        mt[0][l] = mt[N - 1][l];
        mt[1][l] = (mt[1][l] ^ ((mt[0][l] ^ (mt[0][l] >> 30)) * 1566083941u)) - 1u;
        mt[0][l] = 0x80000000u;
    }
}

}  // namespace

void mt19937_first_outputs(const std::uint32_t* keys, std::size_t count, int outputs, std::uint32_t* out) {
    if (outputs < 1 || outputs > MT_LANES_MAX_OUTPUTS) return;
    std::uint32_t mt[N][LANES];
    for (std::size_t start = 0; start < count; start += LANES) {
        const std::size_t n = count - start < LANES ? count - start : LANES;
        std::uint32_t key[LANES];
        for (int l = 0; l < LANES; ++l) key[l] = keys[start + (static_cast<std::size_t>(l) < n ? l : 0)];
        seed_lanes(key, mt);
        // Output kk of the first twist only reads words kk, kk + 1 and kk + 397 of the seeded state.
        for (std::size_t l = 0; l < n; ++l) {
            std::uint32_t* dst = out + (start + l) * static_cast<std::size_t>(outputs);
            for (int kk = 0; kk < outputs; ++kk) {
                const std::uint32_t y = (mt[kk][l] & 0x80000000u) | (mt[kk + 1][l] & 0x7fffffffu);
                const std::uint32_t v = mt[kk + M][l] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
                dst[kk] = temper(v);
            }
        }
    }
}

}  // namespace tv
