/*
 * Builds the pause screen: a large "Game Paused" title over four stacked buttons that run the
 * owner's callbacks. set_commands then shows or hides the creative toggle alone.
 */
#include "ui/pause_menu.hpp"

#include <utility>

namespace tv::ui {

PauseMenu::PauseMenu(std::shared_ptr<const platform::Texture> texture, std::function<void()> on_resume,
                     std::function<void()> on_options, std::function<void()> on_quit,
                     std::function<void()> on_creative)
    : Screen(std::move(texture)) {
    label("Game Paused", 0.32f, 2.0f);
    // The fallback copies on_resume before the Back to Game button takes it by move.
    std::function<void()> creative = on_creative ? std::move(on_creative) : on_resume;
    button("Back to Game", 0.12f, std::move(on_resume));
    creative_btn_ = &button("Toggle Creative Mode", 0.03f, std::move(creative));
    button("Options...", -0.06f, std::move(on_options));
    button("Save and Quit to Title", -0.15f, std::move(on_quit));
}

// Anded with enabled(), so a call while the screen is hidden keeps the toggle hidden.
void PauseMenu::set_commands(bool enabled) { creative_btn_->set_enabled(enabled && this->enabled()); }

}  // namespace tv::ui
