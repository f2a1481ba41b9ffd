// The shared number and value text.

#include "util/format.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace tv {
namespace {

// Whole numbers get ".0". From 1e16 up and below 1e-4 the output switches to exponent form, as
// 1e+16 and 1e-05 show. The sign of -0.0 is kept.
TEST(FormatReal, ShortestRoundTripWithAPoint) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {70.0, "70.0"},         {130.0, "130.0"},  {0.5, "0.5"},
        {0.0001, "0.0001"},     {100000.0, "100000.0"}, {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},        {1e-05, "1e-05"},  {1.5e-07, "1.5e-07"},
        {-0.0, "-0.0"},         {0.1 + 0.2, "0.30000000000000004"}, {-12.25, "-12.25"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_real(c.v), c.text) << c.text;
}

// The stored binary value is rounded, not the decimal literal: 2.675 is stored just below it, so
// it gives 2.67. True ties such as 0.125 and 2.5 go to the even digit, and a negative value that
// rounds to zero keeps its minus sign.
TEST(FormatFixed, RoundsTheExactValueTiesToEven) {
    const struct {
        double v;
        int places;
        const char* text;
    } cases[] = {
        {2.675, 2, "2.67"},  {0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {1.0, 2, "1.00"},   {0.28, 2, "0.28"},
        {2.5, 0, "2"},       {1.5, 0, "2"},      {-2.5, 0, "-2"},    {0.5, 0, "0"},      {-0.4, 0, "-0"},
        {-0.001, 2, "-0.00"}, {15.99, 2, "15.99"}, {-0.5, 2, "-0.50"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_fixed(c.v, c.places), c.text) << c.v << " to " << c.places;
}

// The result matches what format_fixed prints. 8.55 is stored just above 8.55, so it gives 8.6,
// while -1.25 is an exact tie and goes to -1.2. NaN passes through.
TEST(RoundToPlaces, GivesTheNearestDoubleOfTheRoundedDecimal) {
    const struct {
        double v;
        int places;
        double want;
    } cases[] = {
        {1000.05, 1, 1000.0}, {2.675, 2, 2.67}, {0.125, 2, 0.12}, {1.0005, 3, 1.0},
        {-1.25, 1, -1.2},     {66.04, 1, 66.0}, {8.55, 1, 8.6},   {101.0, 1, 101.0},
    };
    for (const auto& c : cases) EXPECT_EQ(round_to_places(c.v, c.places), c.want) << c.v << " to " << c.places;
    EXPECT_TRUE(std::isnan(round_to_places(std::nan(""), 1)));
}

// Values beyond the range of long long saturate at LLONG_MAX or LLONG_MIN, and NaN gives 0.
TEST(RoundToEvenInt, HalvesGoToTheEvenNeighbour) {
    const struct {
        double v;
        long long want;
    } cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.5, 2}, {2.4999999, 2}, {-0.4, 0}, {7.0, 7},
        {1e300, LLONG_MAX}, {-1e300, LLONG_MIN}, {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(round_to_even_int(c.v), c.want) << c.v;
}

TEST(FormatValues, NumbersTruthValuesListsAndTriples) {
    EXPECT_EQ(format_number(120.0), "120");
    EXPECT_EQ(format_number(12.5), "12.5");
    EXPECT_EQ(format_number(8.0), "8");
    EXPECT_EQ(format_bool(true), "True");
    EXPECT_EQ(format_bool(false), "False");
    EXPECT_EQ(format_list({"1", "1"}), "[1, 1]");
    EXPECT_EQ(format_list({}), "[]");
    EXPECT_EQ(format_tuple({"120", "167", "255"}), "(120, 167, 255)");
}

// Allowed are spaces around the number, a sign, a bare leading or trailing point, an exponent and
// single underscores between digits. Overflow becomes ±inf and underflow becomes 0. Hex, doubled
// or edge underscores, an underscore next to the point, and inner spaces are rejected.
TEST(ParseReal, TheDecimalGrammar) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"70", 70.0},     {" 1.5 ", 1.5}, {"+2", 2.0},      {"-0.5", -0.5}, {".5", 0.5},
        {"5.", 5.0},      {"1e2", 100.0}, {"2.5E-1", 0.25}, {"1_000", 1000.0}, {"1_0.2_5", 10.25},
        {"1e400", inf},   {"-1e400", -inf}, {"1e-400", 0.0}, {"inf", inf},  {"-Infinity", -inf},
        {"", std::nullopt}, {" ", std::nullopt}, {".", std::nullopt}, {"1e", std::nullopt}, {"1e+", std::nullopt},
        {"0x10", std::nullopt}, {"1__0", std::nullopt}, {"_1", std::nullopt}, {"1_", std::nullopt},
        {"1._5", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt}, {"--1", std::nullopt},
        {"1 2", std::nullopt}, {"12a", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> got = parse_real(c.text);
        EXPECT_EQ(got, c.want) << '"' << c.text << '"';
    }
    // NaN is checked with isnan because NaN never compares equal, so the table above cannot hold
    // it.
    const auto nan = parse_real("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

}  // namespace
}  // namespace tv
