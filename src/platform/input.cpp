/*
 * Turns the key reports of a backend into the names the game receives and tracks which keys are
 * down. event_name adds a suffix by action, and HeldKeys::apply records each press and release so
 * that operator[] can answer for one key or for the control, shift and alt pairs.
 */
#include "platform/input.hpp"

namespace tv::platform {

bool is_mouse_button(std::string_view key) {
    return key == "left mouse" || key == "right mouse" || key == "middle mouse";
}

bool is_wheel(std::string_view key) { return key == "scroll up" || key == "scroll down"; }

std::string event_name(const KeyEvent& e) {
    if (e.key.empty()) return {};
    // The wheel reports only its press, under its bare name.
    if (is_wheel(e.key)) return e.action == KeyAction::Press ? e.key : std::string();
    switch (e.action) {
        // Mouse presses get " down"; key presses keep the bare name: "left mouse" gives "left
        // mouse down", "w" gives "w".
        case KeyAction::Press: return is_mouse_button(e.key) ? e.key + " down" : e.key;
        case KeyAction::Release: return e.key + " up";
        case KeyAction::Repeat: return e.key + " hold";
        case KeyAction::Text: return {};
    }
    return {};
}

void HeldKeys::apply(const KeyEvent& e) {
    // Repeats leave the held state as it is; wheel and text events, whose key is empty, are never
    // held.
    if (e.action == KeyAction::Repeat || is_wheel(e.key) || e.key.empty()) return;
    // A release stores false rather than removing the key, so a key that was once down stays in
    // the map.
    down_[e.key] = e.action == KeyAction::Press;
}

bool HeldKeys::operator[](std::string_view key) const {
    auto is_down = [&](std::string_view k) {
        auto it = down_.find(k);
        return it != down_.end() && it->second;
    };
    // "shift" is down while "left shift" or "right shift" is; any other name is looked up as it
    // stands.
    for (std::string_view group : {"control", "shift", "alt"})
        if (key == group)
            return is_down(std::string("left ") + std::string(group)) ||
                   is_down(std::string("right ") + std::string(group));
    return is_down(key);
}

}  // namespace tv::platform
