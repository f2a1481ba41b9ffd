#pragma once
// Key and mouse events as the game sees them.
//
// A backend reports a key (its base name) with an action; the game receives the event name:
//   keys:           press "w", release "w up", auto-repeat "w hold"
//   mouse buttons:  press "left mouse down", release "left mouse up" (also right, middle)
//   wheel:          "scroll up", "scroll down" (press only)
// Base names: "escape", "enter" (main Return key), "return" (keypad Enter), "backspace",
// "space", "tab", "delete", "f1".."f12", "left control", "right control", "left shift",
// "right shift", "left alt", "right alt", "up arrow", "down arrow", "left arrow",
// "right arrow", "home", "end", "pageup", "pagedown", and every printable ASCII key as its
// unshifted character, letters lower case ("/" for the slash key).
//
// Key names drive the controls. What a key types (with Shift, Caps Lock and the keyboard layout
// applied) comes as a separate text event after its press; the App hands text on only while a
// text field has asked for it (App::set_text_input).

#include <glm/glm.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tv::platform {

enum class KeyAction { Press, Release, Repeat, Text };

struct KeyEvent {
    KeyEvent() = default;
    KeyEvent(std::string base_name, KeyAction a) : key(std::move(base_name)), action(a) {}
    // The characters a key typed.
    static KeyEvent typed(std::string characters) {
        KeyEvent e;
        e.action = KeyAction::Text;
        e.text = std::move(characters);
        return e;
    }

    std::string key;  // the base name; empty for a text event
    KeyAction action = KeyAction::Press;
    std::string text;  // Text only: UTF-8
    // Mouse buttons: where the pointer was when the button went down or up, in pixels from the
    // window's top-left corner. A click is handled there, wherever the pointer went after it
    // within the same frame.
    std::optional<glm::vec2> pixel;
    // When it happened, in seconds on the backend's clock (Backend::now). A backend whose window
    // system dates its events gives that time; one that cannot tell gives when the frame read the
    // event. Unset: when it is handled.
    std::optional<double> time;
    // Mouse buttons, where the window system dates its events: its own time for the event, in
    // milliseconds counted on (no wrap, the same count across a restart of its clock). Two such
    // times tell how far apart two clicks were exactly, while `time` moves with what the backend
    // has learnt of the window system's clock by then.
    std::optional<std::int64_t> stamp_ms;
};

// Presses of the mouse's buttons this close together (press to press, by their stamps where both
// have one) make one run of clicks: the two of a double click, the clicking of a fight. A player's
// deliberate clicks, a third of a second or more apart, each begin a run of their own, however
// long the button is held.
inline constexpr double DOUBLE_CLICK_SECONDS = 0.3;
// A screen takes no click of a run that began before it came up or this soon after: sooner than
// anyone can see what the screen shows. Short, so that on a busy machine, which puts a screen up a
// frame or two after the click that asked for it, the next of a player's brisk clicks still
// lands.
inline constexpr double SCREEN_SETTLE_SECONDS = 0.1;

bool is_mouse_button(std::string_view key);  // "left mouse", "right mouse", "middle mouse"
bool is_wheel(std::string_view key);         // "scroll up", "scroll down"

// The name the game receives for an event ("w", "w up", "left mouse down", ...); empty for
// events it never receives as keys (a wheel release or repeat, text).
std::string event_name(const KeyEvent& e);

// Which keys and buttons are down. Besides each key's own name, "control", "shift" and "alt"
// are held while either of their left/right keys is.
class HeldKeys {
public:
    void apply(const KeyEvent& e);
    bool operator[](std::string_view key) const;
    void clear() { down_.clear(); }

private:
    std::map<std::string, bool, std::less<>> down_;
};

// Mouse state of the current frame.
struct Mouse {
    glm::vec2 position{0.0f};  // pointer in overlay units (x right, y up, window heights)
    glm::vec2 motion{0.0f};    // movement since the previous frame, window heights, y up
    bool locked = false;       // captured: hidden and held in the window, motion only
    bool visible = true;
};

}  // namespace tv::platform
