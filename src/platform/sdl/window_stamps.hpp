#pragma once
// The times the window system stamps its input events with, where SDL hands them on (X11, as
// SDL_SYSWMEVENT messages right before the SDL events made from them). Kept apart from the rest of
// the backend: the window system's headers define names that clash with ordinary code.

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace tv::platform::sdl {

// Asks SDL for the window system's own messages (no harm where it has none).
void enable_window_stamps();
// The stamp (milliseconds on the window system's clock) of a window-system message that is a
// mouse button's press or release.
std::optional<std::uint32_t> button_stamp_of(const SDL_Event& ev);

}  // namespace tv::platform::sdl
