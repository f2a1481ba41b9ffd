#pragma once
// The process-wide random source for everything outside world generation (mob spawning, crops,
// particles, weather, sound pitch, music). Seeded from the platform at start; tests may reseed it.
// Main thread only.

#include <cstdint>

namespace tv::rng {

double random();                                  // uniform in [0, 1)
double uniform(double a, double b);               // a + (b - a) * random()
long long randint(long long lo, long long hi);    // uniform in lo..hi inclusive
int choice(int n);                                // uniform index 0..n-1 (n > 0)
void seed(std::uint64_t s);                       // reseed (tests)

}  // namespace tv::rng
