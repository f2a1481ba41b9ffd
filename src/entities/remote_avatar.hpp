#pragma once
// Stand-ins for things another peer simulates. A RemoteMob shows, on a joined client, one of the
// host's mobs: the mob's box model without behaviour or physics, easing toward the positions the
// host reports, passing hits on to the host. A RemotePlayer shows another networked player as the
// six-part player figure, tinted by player id. Both start at the world origin and glide from
// there to their first reported state; the network synchronisation makes, feeds and destroys
// them. Main thread only.

#include "entities/mob_models.hpp"
#include "platform/entity.hpp"
#include "platform/texture.hpp"
#include "rules/mob_body.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

namespace avatar {
// Each frame an avatar covers min(1, dt x EASE_RATE) of its remaining gap to the target.
inline constexpr double EASE_RATE = 12.0;

// The share of the gap covered in a frame of dt seconds (0 for a negative or NaN dt).
double ease_factor(double dt);
}  // namespace avatar

class RemoteMob : public MobBody {
public:
    using HitFn = std::function<void(int net_id, int dmg)>;

    // Throws std::invalid_argument for a kind that has no model.
    RemoteMob(std::string_view kind, std::shared_ptr<const platform::Texture> mob_tex, int net_id, HitFn on_hit = {});

    // The host's latest report; nothing moves before the next frame. Non-finite values are ignored.
    void set_state(double x, double y, double z, double yaw);
    // A hit on the mirrored mob goes to the host; nothing changes here.
    void hurt(int dmg, std::optional<glm::dvec2> knock_dir = std::nullopt) override;
    void update(double dt) override;

    // `dead` stays false: health and death live on the host. `half` and `box_h` are the kind's
    // box, never scaled: sizes do not travel, so every slime is a full one. `pos3` starts at the
    // world origin.
    int net_id;
    HitFn on_hit;
    glm::dvec3 target{0.0};
    double target_yaw = 0.0;  // degrees: 0 faces +z, 90 faces +x

    // One child entity per model part, in the model's order; parts never swing.
    std::vector<std::shared_ptr<platform::Entity>> parts;
};

class RemotePlayer : public platform::Entity {
public:
    RemotePlayer(std::shared_ptr<const platform::Texture> mob_tex, int pid);

    void set_state(double x, double y, double z, double yaw);
    void update(double dt) override;

    // The child entity of a figure part ("head", "body", "arm_l", "arm_r", "leg_l", "leg_r"), or
    // nullptr for another name.
    platform::Entity* part(std::string_view name) const;

    int pid;
    glm::dvec3 pos{0.0};  // feet; the entity is drawn here
    glm::dvec3 target{0.0};
    double target_yaw = 0.0;

    // In the order of PLAYER_FIGURE.
    std::array<std::shared_ptr<platform::Entity>, PLAYER_FIGURE.size()> parts;
};

}  // namespace tv
