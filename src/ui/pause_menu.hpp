#pragma once
// The pause menu: shown over the frozen world when the player presses Escape in play.

#include "ui/menu.hpp"

#include <functional>
#include <memory>

namespace tv::ui {

class PauseMenu : public Screen {
public:
    // Without `on_creative` the creative toggle runs `on_resume`.
    PauseMenu(std::shared_ptr<const platform::Texture> texture, std::function<void()> on_resume,
              std::function<void()> on_options, std::function<void()> on_quit, std::function<void()> on_creative = {});

    // Shows or hides the creative toggle (both parts). `show` shows it with everything else, so
    // the owner calls this right after every `show`; while the screen is hidden the toggle stays
    // hidden too.
    void set_commands(bool enabled);

    MenuButton& creative_button() const { return *creative_btn_; }

private:
    MenuButton* creative_btn_ = nullptr;
};

}  // namespace tv::ui
