#pragma once
// A headless App for the menu tests, with a click that acts as a menu state does: point, run a
// frame, then run the action of the hovered button face.

#include "platform/headless_fixture.hpp"
#include "ui/menu.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

struct MenuTest : HeadlessTest {
    // Points at p, runs a frame and runs the hovered face's action; false when none was hovered.
    bool click(glm::vec2 p) {
        point(p);
        const std::function<void()> cb = tv::ui::hovered_menu_callback();
        if (!cb) return false;
        cb();
        return true;
    }
    bool click(const tv::ui::MenuButton& b) {
        return click({b.bg()->position().x, b.bg()->position().y});
    }
    void point(glm::vec2 p) {
        backend->set_pointer(p);
        app->step();
    }
};

// The button of a screen with this caption, or nullptr.
inline tv::ui::MenuButton* find_button(const tv::ui::Screen& s, const std::string& caption) {
    for (const auto& b : s.buttons())
        if (b->text() == caption) return b.get();
    return nullptr;
}

// The label of a screen with this text, or nullptr.
inline tv::platform::Text* find_label(const tv::ui::Screen& s, const std::string& text) {
    for (const auto& e : s.entities())
        if (auto* t = dynamic_cast<tv::platform::Text*>(e.get()); t && t->text() == text) return t;
    return nullptr;
}

// Every entity of a screen (elements, then button parts) that is visible now.
inline int visible_parts(const tv::ui::Screen& s) {
    int n = 0;
    for (const auto& e : s.entities()) n += e->visible();
    for (const auto& b : s.buttons()) n += b->bg()->visible() + b->label()->visible();
    return n;
}
