/*
 * Wraps one process-wide MT19937 in free functions. The generator is made on first use, seeded
 * from random_device mixed with the steady clock, and seed() replaces its state.
 */
#include "world/random.hpp"

#include "world/mt19937.hpp"

#include <chrono>
#include <random>

namespace tv::rng {
namespace {

MT19937& generator() {
    // A function-local static is initialised once, on the first call.
    static MT19937 g = [] {
        std::random_device rd;
        std::uint64_t s = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^
                          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return MT19937(s);
    }();
    return g;
}

}  // namespace

double random() { return generator().random(); }
double uniform(double a, double b) { return generator().uniform(a, b); }
long long randint(long long lo, long long hi) { return generator().randint(lo, hi); }
// The upper bound is n - 1, so n must be positive.
int choice(int n) { return static_cast<int>(generator().randint(0, n - 1)); }
void seed(std::uint64_t s) { generator().seed_u64(s); }

}  // namespace tv::rng
