#pragma once
// When an input event happened, from the stamp the window system put on it.
//
// A window system dates its input events in milliseconds on a clock of its own (32 bits that
// wrap), while the game only reads them at the start of its next frame: on a slow frame, long
// after. EventClock maps such stamps to the backend's clock. The offset between the two clocks is
// the least seen between an event's stamp and when it was read, since nothing is read before it
// happened and the event read soonest tells the offset best. The estimate may creep up by a
// thousandth of the time that passes, so that it follows a window system's clock that runs a
// little slow; the next event read promptly sets it right again.

#include <cstdint>

namespace tv::platform {

class EventClock {
public:
    // An event stamped `stamp_ms` is read at `read` (seconds on the backend's clock): takes what
    // it tells of the offset and returns its stamp as a count of milliseconds that does not
    // wrap, so that two counts differ by the time between their events. A stamp that would put
    // its event more than a minute before it was read (the window system's clock started again)
    // starts the mapping afresh, the count going on from when that event was read.
    std::int64_t see(std::uint32_t stamp_ms, double read);
    // When an event whose stamp `see` counted happened, by all that has been seen so far: never
    // later than it was read. Events read together are best mapped after all of them are seen.
    double happened(std::int64_t count) const { return static_cast<double>(count) * 1e-3 + offset_; }

private:
    bool started_ = false;
    std::uint32_t last_stamp_ = 0;
    std::int64_t count_ = 0;   // the stamps unwrapped, and carried on across a restart
    double offset_ = 0.0;      // backend clock minus the stamps' clock, in seconds
    double offset_at_ = 0.0;   // when the offset was last looked at (backend clock)
};

}  // namespace tv::platform
