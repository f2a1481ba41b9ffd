#pragma once
// The death screen of one running world, built for the mode the world was started in: a
// hardcore world is lost ("Delete World"), any other offers a respawn.

#include "ui/menu.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace tv::ui {

class DeathScreen : public Screen {
public:
    // `on_title` leaves for the title menus (saving the world, or deleting a lost one).
    DeathScreen(std::shared_ptr<const platform::Texture> texture, std::string_view mode,
                std::function<void()> on_respawn, std::function<void()> on_title);

    bool hardcore() const { return hardcore_; }

private:
    bool hardcore_;
};

}  // namespace tv::ui
