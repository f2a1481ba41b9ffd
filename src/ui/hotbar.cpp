/*
 * Draws the hotbar: a row of translucent slot backings, an outline marking the selected slot, an
 * item icon for each filled slot and a count label. The constructor computes the slot x positions
 * once and spawns backings, selector and labels. refresh() moves the selector on every call, but
 * rebuilds icons and counts only when forced or when the inventory's dirty flag is set. It then
 * clears that flag, so the flag is shared state between the inventory and this overlay.
 */
#include "ui/hotbar.hpp"

#include "platform/app.hpp"
#include "render/shaders.hpp"
#include "world/chunk.hpp"

#include <string>
#include <utility>

namespace tv {

Hotbar::Hotbar(Inventory& inventory, gui::TexturePtr texture) : inv(inventory), tex(std::move(texture)) {
    constexpr int n = Inventory::HOTBAR_SIZE;
    // Slots are centred on x = 0: with 9 slots and SLOT 0.07, slot 0 sits at -0.28, slot 4 at 0
    // and slot 8 at 0.28.
    for (int i = 0; i < n; ++i) xs[i] = -(n - 1) / 2.0f * SLOT + SLOT * static_cast<float>(i);
    for (int i = 0; i < n; ++i) {
        bg[i] = platform::spawn<platform::Entity>();
        bg[i]->set_parent(platform::app().overlay());
        bg[i]->set_model(platform::quad_mesh({0.0f, 0.0f, 1.0f, 1.0f}, gui::rgb255(0, 0, 0, 130)));
        bg[i]->set_position({xs[i], Y, 0.0f});
        bg[i]->set_scale(glm::vec3(ICON, ICON, 1.0f));
    }
    selector = platform::spawn<platform::Entity>();
    selector->set_parent(platform::app().overlay());
    selector->set_model(platform::quad_outline_mesh(platform::WHITE));
    selector->set_line_width(2.0f);
    // The outline is 0.012 larger than the backing, so it frames the slot instead of covering it.
    selector->set_scale(glm::vec3(ICON + 0.012f, ICON + 0.012f, 1.0f));
    for (int i = 0; i < n; ++i)
        counts[i] = gui::label("", {xs[i] + 0.018f, -0.46f, -0.06f}, gui::TOP_LEFT, 0.7f, platform::WHITE);
    // Forced, so icons and counts appear even when the inventory is not marked dirty.
    refresh(true);
}

Hotbar::~Hotbar() { destroy(); }

void Hotbar::refresh(bool force) {
    // The selected index is wrapped into the hotbar's range before it indexes xs.
    const int sel = floor_mod(inv.selected, Inventory::HOTBAR_SIZE);
    if (selector) selector->set_position({xs[sel], Y, 0.0f});
    if (!inv.dirty && !force) return;
    inv.dirty = false;
    for (int i = 0; i < Inventory::HOTBAR_SIZE; ++i) {
        // Icons are respawned rather than updated: each old icon is destroyed and reset before its
        // slot is read again.
        if (icons[i]) icons[i]->destroy();
        icons[i].reset();
        const Slot& s = inv.get(i);
        if (s) {
            icons[i] = gui::ui_quad(gui::icon_mesh(s->id), tex, {xs[i], Y, -0.05f}, glm::vec2(0.8f * ICON));
            // A single item shows no number; a stack of 5 shows "5".
            if (counts[i]) counts[i]->set_text(s->count > 1 ? std::to_string(s->count) : "");
        } else if (counts[i]) {
            counts[i]->set_text("");
        }
    }
}

void Hotbar::destroy() {
    for (auto& e : bg)
        if (e) e->destroy();
    for (auto& e : counts)
        if (e) e->destroy();
    for (auto& e : icons)
        if (e) e->destroy();
    if (selector) selector->destroy();
}

}  // namespace tv
