#pragma once
// The survival HUD: ten hearts for health left of the centre, ten hunger icons right of it and,
// while the player is short of breath, up to ten air bubbles above the hunger row. Every mesh is
// made at construction; refreshing only switches meshes and shows or hides icons.

#include "rules/stats.hpp"
#include "ui/gui_common.hpp"

#include <array>
#include <vector>

namespace tv {

class SurvivalHUD {
public:
    static constexpr float SIZE = 0.026f;  // icon size
    static constexpr float GAP = 0.027f;   // icon pitch
    static constexpr float HEART_Y = -0.375f;
    static constexpr float BUBBLE_Y = -0.345f;
    static constexpr int ICONS = 10;

    // `icons_texture` is the icon atlas.
    SurvivalHUD(const Stats& stats, gui::TexturePtr icons_texture);
    ~SurvivalHUD();
    SurvivalHUD(const SurvivalHUD&) = delete;
    SurvivalHUD& operator=(const SurvivalHUD&) = delete;

    // Redraws the fills and bubbles from the stats; does nothing while disabled.
    void refresh();
    // Shows or hides all fifty icons; enabling then refreshes.
    void set_enabled(bool on);
    bool enabled() const { return enabled_; }
    void destroy();

    // The number of bubbles shown for an oxygen value (0 at full breath).
    static int bubble_count(int oxygen);

    const Stats& stats;
    gui::TexturePtr tex;
    std::array<gui::EntityPtr, ICONS> heart_bg, heart_fill, hunger_bg, hunger_fill, bubbles;
    std::array<gui::MeshPtr, ICONS> heart_full_m, heart_half_m, hunger_full_m, hunger_half_m;
    std::vector<gui::EntityPtr> entities;  // all fifty icons, in creation order

private:
    void set_fills(int value, const std::array<gui::EntityPtr, ICONS>& fills,
                   const std::array<gui::MeshPtr, ICONS>& full, const std::array<gui::MeshPtr, ICONS>& half);
    bool enabled_ = true;
};

}  // namespace tv
