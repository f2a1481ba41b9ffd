#include "world/mt19937.hpp"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(MT19937, SeedZeroFirstOutputsMatchTheReferenceGenerator) {
    MT19937 g(0);
    EXPECT_EQ(g.next_u32(), 3626764237u);
    MT19937 h(0);
    EXPECT_EQ(h.random(), 0.8444218515250481);
}

TEST(MT19937, TwoWordSeedsDifferFromTheirLowWord) {
    MT19937 a(5), b((1ull << 32) + 5);
    EXPECT_NE(a.next_u32(), b.next_u32());
}

TEST(MT19937, RandintStaysInRangeAndRejectsAboveSize) {
    MT19937 g(1234);
    for (int i = 0; i < 2000; ++i) {
        long long v = g.randint(-1, 1);
        EXPECT_GE(v, -1);
        EXPECT_LE(v, 1);
    }
    // draw(0, 15) looks at the top 5 bits of each output and rejects 16..31.
    MT19937 ref(99), g2(99);
    long long expected = -1;
    while (expected < 0) {
        std::uint32_t r = ref.next_u32() >> 27;
        if (r < 16) expected = r;
    }
    EXPECT_EQ(g2.randint(0, 15), expected);
    EXPECT_EQ(g2.next_u32(), ref.next_u32());
}

TEST(MT19937, OneValueRangeStillDrawsAndEmptyRangeDoesNot) {
    // draw(5, 5) looks at the top bit of each output and rejects 1, like any other range.
    MT19937 ref(7), g(7);
    while ((ref.next_u32() >> 31) != 0) {
    }
    EXPECT_EQ(g.randint(5, 5), 5);
    EXPECT_EQ(g.next_u32(), ref.next_u32());
    // hi < lo returns lo without advancing.
    MT19937 a(8), b(8);
    EXPECT_EQ(a.randint(3, 1), 3);
    EXPECT_EQ(a.next_u32(), b.next_u32());
}

}  // namespace
}  // namespace tv
