#include "platform/event_clock.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tv::platform {

namespace {
constexpr double CREEP = 1e-3;         // how fast the offset may grow, in seconds a second
constexpr double LONGEST_WAIT = 60.0;  // seconds an event may have waited to be read
}  // namespace

std::int64_t EventClock::see(std::uint32_t stamp_ms, double read) {
    const std::uint32_t last_stamp = std::exchange(last_stamp_, stamp_ms);
    if (!started_) {
        started_ = true;
        count_ = stamp_ms;
        offset_ = read - static_cast<double>(count_) * 1e-3;
        offset_at_ = read;
        return count_;
    }
    const double offset = offset_;
    // The difference of two stamps as a signed 32-bit number: wrapping costs nothing.
    count_ += static_cast<std::int32_t>(stamp_ms - last_stamp);
    offset_ = std::min(offset_ + CREEP * std::max(0.0, read - offset_at_), read - static_cast<double>(count_) * 1e-3);
    offset_at_ = read;
    if (read - happened(count_) > LONGEST_WAIT) {
        // The window system's clock started again. The count goes on from when this event was
        // read, so that counts before and after still tell how far apart their events were.
        count_ = std::llround((read - offset) * 1e3);
        offset_ = read - static_cast<double>(count_) * 1e-3;
    }
    return count_;
}

}  // namespace tv::platform
