/*
 * Fakes left-button and pointer-motion input on the X display through XTest, opening the display
 * on construction and closing it on destruction; each call waits until the server has handled the
 * event.
 */
#include "real_input.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tv::platform::testing {

RealInput::RealInput() : display_(XOpenDisplay(nullptr)) {}

RealInput::~RealInput() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void RealInput::left_button(bool down) const {
    auto* d = static_cast<Display*>(display_);
    // Button 1 is the left button; CurrentTime lets the server stamp the event as it takes it.
    XTestFakeButtonEvent(d, 1, down ? True : False, CurrentTime);
    XSync(d, False);
}

void RealInput::move_to(int x, int y) const {
    auto* d = static_cast<Display*>(display_);
    // Screen -1 means whichever screen the pointer is on now.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XSync(d, False);
}

}  // namespace tv::platform::testing
