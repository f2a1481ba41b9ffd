#pragma once
// Real input for the window tests, as a player's mouse makes it: the window system takes each
// event at once and stamps it then. (The window system's headers stay in real_input.cpp: their
// names clash with the tests'.)

namespace tv::platform::testing {

class RealInput {
public:
    RealInput();  // connects to the display the tests' window is on
    ~RealInput();
    RealInput(const RealInput&) = delete;
    RealInput& operator=(const RealInput&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The left button goes down (or up) where the pointer is; the window system has taken it
    // when this returns.
    void left_button(bool down) const;
    // The pointer moves to (x, y) on the screen, taken as above.
    void move_to(int x, int y) const;

private:
    void* display_;
};

}  // namespace tv::platform::testing
