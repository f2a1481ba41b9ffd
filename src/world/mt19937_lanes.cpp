#include "world/mt19937_lanes.hpp"

#include <array>

namespace tv {

namespace {

constexpr int N = 624;
constexpr int M = 397;
constexpr int WIDTH = 8;               // generators in one vector
constexpr int CHAINS = 4;              // vectors seeded together
constexpr int LANES = WIDTH * CHAINS;  // generators seeded together

// The state init_genrand(19650218) leaves behind; every array initialisation starts from it.
constexpr std::array<std::uint32_t, N> make_base_state() {
    std::array<std::uint32_t, N> mt{};
    mt[0] = 19650218u;
    for (int i = 1; i < N; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    return mt;
}
constexpr std::array<std::uint32_t, N> BASE_STATE = make_base_state();

// One 32-bit word of each of WIDTH generators. Only integer operations touch it, so every
// instruction set the compiler picks gives the same words.
using Vec = std::uint32_t __attribute__((vector_size(WIDTH * sizeof(std::uint32_t))));

// The same word of CHAINS vectors, LANES generators in all.
struct Group {
    Vec v[CHAINS];
};

// Seeds LANES generators side by side. With a one-word key the key index j is always 0, so each
// step of the first loop adds key + 0. The loop counts follow the array initialisation exactly:
// 624 steps over i = 1..623 and then i = 1 again, 623 steps over i = 2..623 and then i = 1.
// Then writes the first `outputs` tempered words of each: output kk of the first twist only
// reads words kk, kk + 1 and kk + 397 of the seeded state. Each step depends on the one before,
// so CHAINS independent vectors go through the steps together to keep the multiplier busy.
[[gnu::always_inline]] inline void seed_lanes_body(const Group& key, int outputs, Group* mt, Group* out) {
    Vec prev[CHAINS];
    for (Vec& p : prev) p = Vec{} + BASE_STATE[0];
    for (int i = 1; i < N; ++i) {
        const std::uint32_t base = BASE_STATE[i];
        for (int c = 0; c < CHAINS; ++c) {
            prev[c] = (base ^ ((prev[c] ^ (prev[c] >> 30)) * 1664525u)) + key.v[c];
            mt[i].v[c] = prev[c];
        }
    }
    for (int c = 0; c < CHAINS; ++c) {
        mt[0].v[c] = mt[N - 1].v[c];
        mt[1].v[c] = (mt[1].v[c] ^ ((mt[0].v[c] ^ (mt[0].v[c] >> 30)) * 1664525u)) + key.v[c];
        prev[c] = mt[1].v[c];
    }
    for (int i = 2; i < N; ++i) {
        const auto ii = static_cast<std::uint32_t>(i);
        for (int c = 0; c < CHAINS; ++c) {
            prev[c] = (mt[i].v[c] ^ ((prev[c] ^ (prev[c] >> 30)) * 1566083941u)) - ii;
            mt[i].v[c] = prev[c];
        }
    }
    for (int c = 0; c < CHAINS; ++c) {
        mt[0].v[c] = mt[N - 1].v[c];
        mt[1].v[c] = (mt[1].v[c] ^ ((mt[0].v[c] ^ (mt[0].v[c] >> 30)) * 1566083941u)) - 1u;
        mt[0].v[c] = Vec{} + 0x80000000u;
    }
    for (int kk = 0; kk < outputs; ++kk)
        for (int c = 0; c < CHAINS; ++c) {
            const Vec y = (mt[kk].v[c] & 0x80000000u) | (mt[kk + 1].v[c] & 0x7fffffffu);
            Vec v = mt[kk + M].v[c] ^ (y >> 1) ^ (-(y & 1u) & 0x9908b0dfu);
            v ^= v >> 11;
            v ^= (v << 7) & 0x9d2c5680u;
            v ^= (v << 15) & 0xefc60000u;
            v ^= v >> 18;
            out[kk].v[c] = v;
        }
}

// The keys are many (256 a chunk): where the machine has wider integer vectors, the same body
// is compiled for them. The choice is made once, at the first call (not by the loader, so that
// instrumented test builds start like any other).
[[gnu::target("avx2")]] void seed_lanes_avx2(const Group& key, int outputs, Group* mt, Group* out) {
    seed_lanes_body(key, outputs, mt, out);
}

void seed_lanes_plain(const Group& key, int outputs, Group* mt, Group* out) { seed_lanes_body(key, outputs, mt, out); }

void seed_lanes(const Group& key, int outputs, Group* mt, Group* out) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) seed_lanes_avx2(key, outputs, mt, out);
    else seed_lanes_plain(key, outputs, mt, out);
}

}  // namespace

void mt19937_first_outputs(const std::uint32_t* keys, std::size_t count, int outputs, std::uint32_t* out) {
    if (outputs < 1 || outputs > MT_LANES_MAX_OUTPUTS) return;
    Group mt[N];
    Group words[MT_LANES_MAX_OUTPUTS];
    for (std::size_t start = 0; start < count; start += LANES) {
        const std::size_t n = count - start < LANES ? count - start : LANES;
        Group key;
        for (int l = 0; l < LANES; ++l) key.v[l / WIDTH][l % WIDTH] = keys[start + (static_cast<std::size_t>(l) < n ? l : 0)];
        seed_lanes(key, outputs, mt, words);
        for (std::size_t l = 0; l < n; ++l) {
            std::uint32_t* dst = out + (start + l) * static_cast<std::size_t>(outputs);
            for (int kk = 0; kk < outputs; ++kk) dst[kk] = words[kk].v[l / WIDTH][l % WIDTH];
        }
    }
}

}  // namespace tv
