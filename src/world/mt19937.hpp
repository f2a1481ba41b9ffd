#pragma once
// The MT19937 Mersenne Twister (32-bit outputs) with array initialisation, plus the two draws
// world generation relies on. Terrain, saved edits and every LAN peer's copy of the world follow
// from these exact numbers, so std:: engines and distributions are never used in their place.

#include <bit>
#include <cstdint>
#include <vector>

namespace tv {

class MT19937 {
public:
    static constexpr int N = 624;

    // Seeded from a non-negative integer: the value cut into 32-bit words, least significant
    // first (one word 0 for a seed of 0), through the array initialisation.
    explicit MT19937(std::uint64_t seed = 0) { seed_u64(seed); }

    void seed_u64(std::uint64_t seed) {
        std::uint32_t key[2];
        int len = 0;
        do {
            key[len++] = static_cast<std::uint32_t>(seed & 0xffffffffu);
            seed >>= 32;
        } while (seed != 0);
        init_by_array(key, len);
    }

    void init_by_array(const std::uint32_t* key, int key_length) {
        init_genrand(19650218u);
        int i = 1, j = 0;
        int k = (N > key_length ? N : key_length);
        for (; k; --k) {
            mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<std::uint32_t>(j);
            ++i;
            ++j;
            if (i >= N) {
                mt_[0] = mt_[N - 1];
                i = 1;
            }
            if (j >= key_length) j = 0;
        }
        for (k = N - 1; k; --k) {
            mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<std::uint32_t>(i);
            ++i;
            if (i >= N) {
                mt_[0] = mt_[N - 1];
                i = 1;
            }
        }
        mt_[0] = 0x80000000u;
        mti_ = N;
    }

    std::uint32_t next_u32() {
        if (mti_ >= N) twist();
        std::uint32_t y = mt_[mti_++];
        y ^= (y >> 11);
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= (y >> 18);
        return y;
    }

    // Uniform real in [0, 1) from 53 random bits.
    double random() {
        std::uint32_t a = next_u32() >> 5;
        std::uint32_t b = next_u32() >> 6;
        return (a * 67108864.0 + b) * (1.0 / 9007199254740992.0);
    }

    // Uniform integer in lo..hi inclusive: the top k bits of each output (k = bit length of the
    // range size), drawn again until below the size. Rejected outputs still advance the state.
    // A one-value range still consumes an output (and rejects half of them), like every other
    // range; an empty range (hi < lo) returns lo and draws nothing.
    long long randint(long long lo, long long hi) {
        if (hi < lo) return lo;
        std::uint64_t n = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
        if (n == 0) n = ~std::uint64_t{0};  // the whole 64-bit range; never used by world generation
        const int k = std::bit_width(n);
        std::uint64_t r;
        if (k <= 32) {
            do {
                r = next_u32() >> (32 - k);
            } while (r >= n);
        } else {
            // Wider ranges take several 32-bit words, low word first, trimmed to k bits.
            do {
                std::uint64_t lo32 = next_u32();
                std::uint64_t hi32 = next_u32() >> (64 - k);
                r = (hi32 << 32) | lo32;
            } while (r >= n);
        }
        return static_cast<long long>(static_cast<std::uint64_t>(lo) + r);
    }

    // a + (b - a) * random()
    double uniform(double a, double b) { return a + (b - a) * random(); }

private:
    void init_genrand(std::uint32_t s) {
        mt_[0] = s;
        for (mti_ = 1; mti_ < N; ++mti_)
            mt_[mti_] = 1812433253u * (mt_[mti_ - 1] ^ (mt_[mti_ - 1] >> 30)) + static_cast<std::uint32_t>(mti_);
    }

    void twist() {
        static constexpr std::uint32_t MATRIX_A = 0x9908b0dfu, UPPER = 0x80000000u, LOWER = 0x7fffffffu;
        int kk = 0;
        std::uint32_t y;
        for (; kk < N - 397; ++kk) {
            y = (mt_[kk] & UPPER) | (mt_[kk + 1] & LOWER);
            mt_[kk] = mt_[kk + 397] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
        }
        for (; kk < N - 1; ++kk) {
            y = (mt_[kk] & UPPER) | (mt_[kk + 1] & LOWER);
            mt_[kk] = mt_[kk + (397 - N)] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
        }
        y = (mt_[N - 1] & UPPER) | (mt_[0] & LOWER);
        mt_[N - 1] = mt_[396] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
        mti_ = 0;
    }

    std::uint32_t mt_[N];
    int mti_ = N + 1;
};

}  // namespace tv
