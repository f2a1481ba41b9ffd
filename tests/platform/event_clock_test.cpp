// The window system's event stamps on the game's clock: an event read late still counts from when
// it happened; the offset between the clocks is the least seen, follows a clock that runs a little
// slow, and starts afresh when the window system's clock does.

#include "platform/event_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

using tv::platform::EventClock;

namespace {

// One event seen and mapped at once.
double at_once(EventClock& clock, std::uint32_t stamp, double read) { return clock.happened(clock.see(stamp, read)); }

}  // namespace

TEST(EventClock, AnEventReadLateCountsFromWhenItHappened) {
    EventClock clock;
    // The first event is read 5 ms after it happened; it sets the offset as well as it can.
    EXPECT_DOUBLE_EQ(at_once(clock, 1'000'000, 200.005), 200.005);
    struct Case {
        std::uint32_t stamp;
        double read;
        double happened;
    };
    const Case cases[] = {
        {1'000'350, 200.905, 200.355},  // read 0.55 s late, by a slow frame
        {1'000'400, 200.906, 200.405},  // read in the same poll
        {1'001'000, 201.002, 201.002},  // read sooner than any before: the offset is that close now
        {1'001'350, 201.9, 201.352},    // and counts for what follows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamp);
        const double t = at_once(clock, c.stamp, c.read);
        EXPECT_NEAR(t, c.happened, 0.002);  // the offset may creep a millisecond a second
        EXPECT_LE(t, c.read);
    }
}

// The first events of all, read together long after: each is dated by what all of them tell,
// so they stay as far apart as they were made.
TEST(EventClock, EventsReadTogetherAreDatedByAllOfThem) {
    EventClock clock;
    const std::int64_t a = clock.see(5'000, 10.9);
    const std::int64_t b = clock.see(5'400, 10.9);
    EXPECT_NEAR(clock.happened(b) - clock.happened(a), 0.4, 1e-9);
    EXPECT_DOUBLE_EQ(clock.happened(b), 10.9);
}

TEST(EventClock, StampsThatWrapGoOnAndAClockStartedAgainStartsAfresh) {
    EventClock clock;
    const std::uint32_t near_end = 0xFFFF'FF00u;  // 256 ms before the stamps wrap
    at_once(clock, near_end, 50.0);
    EXPECT_NEAR(at_once(clock, near_end + 200u, 50.3), 50.2, 0.002);
    EXPECT_NEAR(at_once(clock, near_end + 600u, 50.8), 50.6, 0.002) << "past the wrap";
    // The window system's clock started again: its stamps are some days ahead of the last (as
    // 32 bits count), or behind it. Either way the mapping starts afresh, and the counts go on
    // from the last by the time between the readings.
    double read = 50.8;
    std::int64_t last = clock.see(near_end + 600u, read);
    double last_at = clock.happened(last);  // 50.6
    for (const std::uint32_t restart : {3'000'000'000u, 2'000'000'000u}) {
        SCOPED_TRACE(restart);
        const std::int64_t first = clock.see(restart - 5'000u, read + 9.2);
        EXPECT_NEAR(clock.happened(first), read + 9.2, 1e-6);
        EXPECT_NEAR(static_cast<double>(first - last) * 1e-3, read + 9.2 - last_at, 0.002);
        EXPECT_NEAR(at_once(clock, restart, read + 14.2), read + 14.2, 1e-6);
        last = clock.see(restart + 300u, read + 15.1);
        last_at = clock.happened(last);
        EXPECT_NEAR(last_at, read + 14.5, 0.002);
        read += 15.1;
    }
}

// A window system's clock that runs slower than the game's by 1/2000: events read promptly keep
// counting from when they were read, hours on.
TEST(EventClock, TheOffsetFollowsAClockThatRunsALittleSlow) {
    EventClock clock;
    double worst = 0.0;
    for (int s = 0; s <= 4 * 3600; ++s) {
        const double read = 100.0 + s;
        const auto stamp = static_cast<std::uint32_t>(s * 999.5);
        worst = std::max(worst, read - at_once(clock, stamp, read));
    }
    EXPECT_LT(worst, 0.003);
}
