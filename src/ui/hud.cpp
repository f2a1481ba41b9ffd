/*
 * Builds and updates the survival HUD from a stats object held by reference: background icons,
 * fill icons that switch between full and half meshes, and air bubbles. Every icon is also pushed
 * into entities in creation order, so enabling, disabling and destroying loop over one list. The
 * per-row arrays serve refresh(). refresh() reads health, hunger and oxygen through the reference
 * on each call, so the stats must outlive the HUD and the owner must call refresh() when they
 * change.
 */
#include "ui/hud.hpp"

#include "render/icon_atlas.hpp"
#include "world/chunk.hpp"

#include <utility>

namespace tv {

SurvivalHUD::SurvivalHUD(const Stats& player_stats, gui::TexturePtr icons_texture)
    : stats(player_stats), tex(std::move(icons_texture)) {
    const glm::vec2 size(SIZE);
    auto icon = [&](int tile, float x, float y, float z) {
        gui::EntityPtr e = gui::ui_quad(gui::gui_mesh(tile), tex, {x, y, z}, size);
        entities.push_back(e);
        return e;
    };
    // Hearts run left to right from -0.28 and hunger icons right to left from 0.28, so icon 0 of
    // each row sits at its outer end.
    auto heart_x = [](int i) { return -0.28f + GAP * static_cast<float>(i); };
    auto hunger_x = [](int i) { return 0.28f - GAP * static_cast<float>(i); };
    for (int i = 0; i < ICONS; ++i) heart_bg[i] = icon(icons::HEART_BG, heart_x(i), HEART_Y, 0.0f);
    for (int i = 0; i < ICONS; ++i) {
        heart_full_m[i] = gui::gui_mesh(icons::HEART_FULL);
        heart_half_m[i] = gui::gui_mesh(icons::HEART_HALF);
        // Fills sit at z -0.01, a step apart from their backgrounds at 0, and start on the full
        // mesh.
        heart_fill[i] = gui::ui_quad(heart_full_m[i], tex, {heart_x(i), HEART_Y, -0.01f}, size);
        entities.push_back(heart_fill[i]);
    }
    for (int i = 0; i < ICONS; ++i) hunger_bg[i] = icon(icons::HUNGER_BG, hunger_x(i), HEART_Y, 0.0f);
    for (int i = 0; i < ICONS; ++i) {
        hunger_full_m[i] = gui::gui_mesh(icons::HUNGER_FULL);
        hunger_half_m[i] = gui::gui_mesh(icons::HUNGER_HALF);
        hunger_fill[i] = gui::ui_quad(hunger_full_m[i], tex, {hunger_x(i), HEART_Y, -0.01f}, size);
        entities.push_back(hunger_fill[i]);
    }
    // Bubbles reuse the hunger x positions on the higher BUBBLE_Y row.
    for (int i = 0; i < ICONS; ++i) bubbles[i] = icon(icons::BUBBLE_FULL, hunger_x(i), BUBBLE_Y, 0.0f);
    refresh();
}

SurvivalHUD::~SurvivalHUD() { destroy(); }

int SurvivalHUD::bubble_count(int oxygen) {
    if (oxygen >= MAX_OXYGEN) return 0;
    // Rounds up in steps of 30: oxygen 31 gives 2 bubbles, 30 gives 1 and 0 gives none.
    return floor_div(oxygen + 29, 30);
}

void SurvivalHUD::set_fills(int value, const std::array<gui::EntityPtr, ICONS>& fills,
                            const std::array<gui::MeshPtr, ICONS>& full, const std::array<gui::MeshPtr, ICONS>& half) {
    for (int i = 0; i < ICONS; ++i) {
        // Each icon stands for two points: a value of 7 gives icons 0 to 2 full, icon 3 half and
        // the rest hidden.
        const int v = value - 2 * i;
        if (v >= 2) {
            fills[i]->set_model(full[i]);
            fills[i]->set_enabled(true);
        } else if (v == 1) {
            fills[i]->set_model(half[i]);
            fills[i]->set_enabled(true);
        } else {
            fills[i]->set_enabled(false);
        }
    }
}

void SurvivalHUD::refresh() {
    // The empty check covers a HUD after destroy(), whose arrays still point at the destroyed
    // entities.
    if (!enabled_ || entities.empty()) return;
    set_fills(stats.health, heart_fill, heart_full_m, heart_half_m);
    set_fills(stats.hunger, hunger_fill, hunger_full_m, hunger_half_m);
    const int n = bubble_count(stats.oxygen);
    for (int i = 0; i < ICONS; ++i) bubbles[i]->set_enabled(i < n);
}

void SurvivalHUD::set_enabled(bool on) {
    for (auto& e : entities) e->set_enabled(on);
    // enabled_ is set before the refresh so that refresh() does not return early.
    enabled_ = on;
    if (on) refresh();
}

void SurvivalHUD::destroy() {
    for (auto& e : entities) e->destroy();
    entities.clear();
}

}  // namespace tv
