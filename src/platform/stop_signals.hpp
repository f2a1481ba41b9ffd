#pragma once
// Hang-up and quit signals end the program the way closing the window does: the frame loop ends
// after the frame it is in and the exit hook runs, so a running world is saved. (Interrupt and
// terminate already reach the loop as the window system's quit event.)

namespace tv::platform {

// Catches SIGHUP (the terminal was closed) and SIGQUIT. A signal that the program was started with
// set to be ignored (as `nohup` does) stays ignored. Safe to call more than once.
void catch_stop_signals();

// Whether one of them arrived since the last call; clears it. The App's frame loop asks once a
// frame.
bool take_stop_signal();

}  // namespace tv::platform
