/*
 * Builds the figures for mobs and players that another peer simulates and moves them each frame.
 * set_state only stores a finite target position and yaw. update eases the drawn position toward
 * that target and turns at once to the target yaw. Each figure part is a child entity with its own
 * cuboid mesh, the shared texture and the chunk shader, so it follows its parent.
 */
#include "entities/remote_avatar.hpp"

#include "render/shaders.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace tv {

namespace avatar {

double ease_factor(double dt) {
    // Written as !(dt > 0) so that NaN, zero and negative dt all give 0 and leave the avatar
    // still. Example: dt 0.05 covers 0.6 of the gap, and any dt of 1/12 s or more snaps to the
    // target.
    if (!(dt > 0.0)) return 0.0;
    return std::min(1.0, dt * EASE_RATE);
}

}  // namespace avatar

namespace {

const MobModel& checked_model(std::string_view kind) {
    const MobModel* m = find_model(kind);
    if (!m) throw std::invalid_argument("no model for mob kind: " + std::string(kind));
    return *m;
}

std::shared_ptr<platform::Entity> make_part(platform::Entity& owner, std::shared_ptr<const platform::Mesh> mesh,
                                            std::shared_ptr<const platform::Texture> tex, const V3& pos) {
    auto part = platform::spawn<platform::Entity>();
    part->set_parent(owner);
    part->set_model(std::move(mesh));
    part->set_texture(std::move(tex));
    part->set_shader(chunk_shader());
    part->set_position(glm::vec3(static_cast<float>(pos.x), static_cast<float>(pos.y), static_cast<float>(pos.z)));
    return part;
}

bool finite(double x, double y, double z, double yaw) {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(yaw);
}

// Moves `cur` toward `target` by the share of the gap that a frame of dt covers.
void ease(glm::dvec3& cur, const glm::dvec3& target, double dt) {
    const double k = avatar::ease_factor(dt);
    // Assigning the target when k reaches 1 lands on it exactly rather than leaving a rounding
    // remainder.
    if (k >= 1.0)
        cur = target;
    else
        cur += (target - cur) * k;
}

}  // namespace

RemoteMob::RemoteMob(std::string_view kind_, std::shared_ptr<const platform::Texture> mob_tex, int net_id_,
                     HitFn on_hit_)
    : MobBody(kind_, glm::dvec3(0.0)), net_id(net_id_), on_hit(std::move(on_hit_)) {
    // The lookup throws before any part is spawned, so an unknown kind leaves no child entities
    // behind.
    const MobModel& model = checked_model(kind_);
    half = model.half;
    box_h = model.height;
    for (const ModelPart& p : model.parts())
        parts.push_back(make_part(*this, build_cuboid(p.size.x, p.size.y, p.size.z, p.body_tile, p.face_tile, p.pivot),
                                  mob_tex, p.pos));
}

void RemoteMob::set_state(double x, double y, double z, double yaw) {
    // A report with any non-finite value is dropped whole, and the previous target stays.
    if (!finite(x, y, z, yaw)) return;
    target = {x, y, z};
    target_yaw = yaw;
}

void RemoteMob::hurt(int dmg, std::optional<glm::dvec2> /*knock_dir*/) {
    if (on_hit) on_hit(net_id, dmg);
}

void RemoteMob::update(double dt) {
    ease(pos3, target, dt);
    set_position(glm::vec3(pos3));
    // Only the position is eased. The yaw jumps straight to the reported value.
    set_rotation({0.0f, static_cast<float>(target_yaw), 0.0f});
}

RemotePlayer::RemotePlayer(std::shared_ptr<const platform::Texture> mob_tex, int pid_) : pid(pid_) {
    // The same tint is baked into every part's mesh, so the whole figure shares one colour per
    // player id.
    const V3 tint = player_tint(pid);
    for (std::size_t i = 0; i < PLAYER_FIGURE.size(); ++i) {
        const FigurePart& p = PLAYER_FIGURE[i];
        parts[i] = make_part(*this, build_cuboid(p.size.x, p.size.y, p.size.z, p.tile, p.face_tile, p.pivot, tint),
                             mob_tex, p.pos);
    }
}

void RemotePlayer::set_state(double x, double y, double z, double yaw) {
    if (!finite(x, y, z, yaw)) return;
    target = {x, y, z};
    target_yaw = yaw;
}

void RemotePlayer::update(double dt) {
    ease(pos, target, dt);
    set_position(glm::vec3(pos));
    set_rotation({0.0f, static_cast<float>(target_yaw), 0.0f});
}

platform::Entity* RemotePlayer::part(std::string_view name) const {
    // A linear search over the six figure entries. The index of the matching name is also the
    // index into parts.
    for (std::size_t i = 0; i < PLAYER_FIGURE.size(); ++i)
        if (PLAYER_FIGURE[i].name == name) return parts[i].get();
    return nullptr;
}

}  // namespace tv
