/*
 * Builds the death screen's labels and buttons for the world's mode; only a mode of exactly
 * "hardcore" picks the lost-world variant.
 */
#include "ui/death_screen.hpp"

#include <utility>

namespace tv::ui {

DeathScreen::DeathScreen(std::shared_ptr<const platform::Texture> texture, std::string_view mode,
                         std::function<void()> on_respawn, std::function<void()> on_title)
    : Screen(std::move(texture)), hardcore_(mode == "hardcore") {
    const Color red = rgb255(190, 30, 30);
    if (hardcore_) {
        label("GAME OVER", 0.16f, 3.2f, red);
        label("Hardcore mode \u2014 the world is lost.", 0.03f, 1.1f, rgb255(225, 180, 180));
        // In hardcore, on_title is the only callback bound to a button.
        button("Delete World", -0.14f, std::move(on_title), 0.0f, 0.5f);
    } else {
        label("YOU DIED!", 0.16f, 3.2f, red);
        label("Score: 0", 0.03f, 1.1f, rgb255(225, 225, 225));
        button("Respawn", -0.06f, std::move(on_respawn), 0.0f, 0.5f);
        button("Title Menu", -0.15f, std::move(on_title), 0.0f, 0.5f);
    }
}

}  // namespace tv::ui
