#pragma once
// The help panel: the controls and a few first steps, centred on the screen over the world.
// Built hidden; it has no buttons and takes no keys of its own. In a window narrower than the
// panel, the panel narrows to the window (the text fits it still).

#include "platform/entity.hpp"
#include "platform/texture.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace tv::ui {

class HelpOverlay {
public:
    static const std::string_view HELP;

    // `icons`: the icon atlas (the panel's frame and face tiles).
    explicit HelpOverlay(std::shared_ptr<const platform::Texture> icons);
    ~HelpOverlay();  // destroys the panel
    HelpOverlay(const HelpOverlay&) = delete;
    HelpOverlay& operator=(const HelpOverlay&) = delete;

    bool visible() const { return on_; }
    void show();
    void hide();
    void toggle();
    void destroy();
    // Lays the panel out for the window as it is now; nothing when its width has not changed. Its
    // owner calls it every frame the panel may show.
    void fit();

    // [dark frame, light panel, text], in creation order.
    const std::vector<std::shared_ptr<platform::Entity>>& entities() const { return entities_; }
    const std::shared_ptr<platform::Text>& text() const { return text_; }

private:
    void set_shown(bool on);

    std::vector<std::shared_ptr<platform::Entity>> entities_;
    std::shared_ptr<platform::Text> text_;
    bool on_ = false;
    float fitted_for_ = 0.0f;  // the window's width at the last fit
};

}  // namespace tv::ui
