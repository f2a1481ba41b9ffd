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

// One 32-bit word of each of the LANES generators. Only integer operations touch it, so every
// vector width the compiler picks gives the same words.
using Lanes = std::uint32_t __attribute__((vector_size(LANES * sizeof(std::uint32_t))));

// Seeds LANES generators side by side. With a one-word key the key index j is always 0, so each
// step of the first loop adds key + 0. The loop counts follow the array initialisation exactly:
// 624 steps over i = 1..623 and then i = 1 again, 623 steps over i = 2..623 and then i = 1.
// Then writes the first `outputs` tempered words of each: output kk of the first twist only
// reads words kk, kk + 1 and kk + 397 of the seeded state. The chains are long and the keys
// many (256 a chunk), so the machine's widest integer vectors are used where it has them.
__attribute__((target_clones("avx512f", "avx2", "default"))) void seed_lanes(const Lanes* key, int outputs,
                                                                            Lanes* mt, Lanes* out) {
    const Lanes k = *key;
    Lanes prev = Lanes{} + BASE_STATE[0];
    for (int i = 1; i < N; ++i) {
        prev = (BASE_STATE[i] ^ ((prev ^ (prev >> 30)) * 1664525u)) + k;
        mt[i] = prev;
    }
    mt[0] = mt[N - 1];
    mt[1] = (mt[1] ^ ((mt[0] ^ (mt[0] >> 30)) * 1664525u)) + k;
    prev = mt[1];
    for (int i = 2; i < N; ++i) {
        prev = (mt[i] ^ ((prev ^ (prev >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
        mt[i] = prev;
    }
    mt[0] = mt[N - 1];
    mt[1] = (mt[1] ^ ((mt[0] ^ (mt[0] >> 30)) * 1566083941u)) - 1u;
    mt[0] = Lanes{} + 0x80000000u;
    for (int kk = 0; kk < outputs; ++kk) {
        const Lanes y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7fffffffu);
        Lanes v = mt[kk + M] ^ (y >> 1) ^ (-(y & 1u) & 0x9908b0dfu);
        v ^= v >> 11;
        v ^= (v << 7) & 0x9d2c5680u;
        v ^= (v << 15) & 0xefc60000u;
        v ^= v >> 18;
        out[kk] = v;
    }
}

}  // namespace

void mt19937_first_outputs(const std::uint32_t* keys, std::size_t count, int outputs, std::uint32_t* out) {
    if (outputs < 1 || outputs > MT_LANES_MAX_OUTPUTS) return;
    Lanes mt[N];
    Lanes words[MT_LANES_MAX_OUTPUTS];
    for (std::size_t start = 0; start < count; start += LANES) {
        const std::size_t n = count - start < LANES ? count - start : LANES;
        Lanes key;
        for (int l = 0; l < LANES; ++l) key[l] = keys[start + (static_cast<std::size_t>(l) < n ? l : 0)];
        seed_lanes(&key, outputs, mt, words);
        for (std::size_t l = 0; l < n; ++l) {
            std::uint32_t* dst = out + (start + l) * static_cast<std::size_t>(outputs);
            for (int kk = 0; kk < outputs; ++kk) dst[kk] = words[kk][l];
        }
    }
}

}  // namespace tv
