/*
 * Reads the X11 server time of a mouse button press or release out of an SDL window-system
 * message. On builds without the X11 driver, every event yields nothing.
 */
#include "platform/sdl/window_stamps.hpp"

#include <SDL_syswm.h>

namespace tv::platform::sdl {

void enable_window_stamps() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

std::optional<std::uint32_t> button_stamp_of(const SDL_Event& ev) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (ev.type != SDL_SYSWMEVENT || !ev.syswm.msg || ev.syswm.msg->subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& x = ev.syswm.msg->msg.x11.event;
    if (x.type != ButtonPress && x.type != ButtonRelease) return std::nullopt;
    // Time is an unsigned long, and the cast keeps its low 32 bits.
    return static_cast<std::uint32_t>(x.xbutton.time);
#else
    (void)ev;
    return std::nullopt;
#endif
}

}  // namespace tv::platform::sdl
