#include "entities/player.hpp"

#include "blocks/block_registry.hpp"
#include "platform/app.hpp"
#include "rules/physics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tv {
namespace {

// What a player without a world stands in.
class EmptyWorld final : public BlockReader {
public:
    int get_block(int, int, int) const override { return AIR; }
};

// Keeps a hand-edited fov option from turning the projection inside out.
constexpr double MIN_FOV = 1.0;
constexpr double MAX_FOV = 179.0;

// `v` clamped into `r`; `fallback` when it is not a finite number.
double finite_in(double v, OptionRange r, double fallback) { return std::isfinite(v) ? r.clamp(v) : fallback; }

int block_at(const BlockReader& w, double x, double y, double z) {
    return w.get_block(cell_of(x), cell_of(y), cell_of(z));
}

}  // namespace

Player::Player(BlockWorld* manager_, const glm::dvec3& spawn, std::string game_mode_, const Options* options_)
    : PlayerBody(std::move(game_mode_), spawn),
      manager(manager_),
      options(options_ ? options_ : &Options::defaults()),
      prev(spawn),
      flying(game_mode == "creative"),
      spawn_point(spawn) {
    auto& a = platform::app();
    a.set_mouse_captured(true);
    a.camera().fov = static_cast<float>(std::clamp(options->fov, MIN_FOV, MAX_FOV));
}

const BlockReader& Player::world() const {
    static const EmptyWorld empty;
    if (manager) return *manager;
    return empty;
}

bool Player::held(std::string_view key) const { return platform::app().held(key); }

bool Player::control_held() const {
    return held("control") || held("left control") || held("right control");
}

bool Player::shift_held() const { return held("shift") || held("left shift") || held("right shift"); }

bool Player::input(std::string_view key) {
    if (gui_open) return false;
    if (key == "space") {
        if (elapsed_ - last_space_ < DOUBLE_TAP) {
            flying = !flying;
            vel.y = 0.0;
        }
        last_space_ = elapsed_;
    } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
        inventory.select(key[0] - '1');
    } else if (key == "scroll up") {
        inventory.scroll(-1);
    } else if (key == "scroll down") {
        inventory.scroll(1);
    }
    return false;
}

void Player::update(double dt) {
    if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
    auto& a = platform::app();
    elapsed_ += dt;

    // Mouse look.
    if (a.mouse().locked && !freeze_look && !gui_open) {
        // The look options within their ranges whatever was assigned, so the view turns by
        // finite, bounded angles; yaw is kept within one turn either way, as saves keep it.
        const double k =
            finite_in(options->mouse_smoothing, Options::SMOOTHING_RANGE, Options::DEFAULT_MOUSE_SMOOTHING);
        const double sensitivity =
            finite_in(options->mouse_sensitivity, Options::SENSITIVITY_RANGE, Options::DEFAULT_MOUSE_SENSITIVITY);
        // On the frame a screen or the chat bar closes, the motion was made while it was up.
        const glm::dvec2 motion = gui_was_open_ ? glm::dvec2(0.0) : glm::dvec2(a.mouse().motion);
        smooth_.x += (motion.x - smooth_.x) * k;
        smooth_.y += (motion.y - smooth_.y) * k;
        if (smooth_.x != 0.0) yaw = std::fmod(yaw + smooth_.x * sensitivity, 360.0);
        pitch -= smooth_.y * sensitivity;
        pitch = std::clamp(pitch, -MAX_PITCH, MAX_PITCH);
    } else {
        smooth_ = glm::dvec2(0.0);
    }
    gui_was_open_ = gui_open;

    // Fixed steps; a backlog beyond five steps is dropped.
    accum += dt;
    int steps = 0;
    while (accum >= TICK_DT && steps < MAX_STEPS_PER_FRAME) {
        prev = pos3;
        _tick();
        accum -= TICK_DT;
        ++steps;
    }
    if (steps == MAX_STEPS_PER_FRAME) accum = 0.0;

    // Camera at the eye, between the last two steps.
    const double t = std::clamp(accum / TICK_DT, 0.0, 1.0);
    const glm::dvec3 eye = prev + (pos3 - prev) * t + glm::dvec3(0.0, EYE_HEIGHT, 0.0);
    auto& cam = a.camera();
    cam.position = glm::vec3(eye);
    cam.rotation = glm::vec3(static_cast<float>(pitch), static_cast<float>(yaw), 0.0f);
    // From inside an opaque block (walked into, or buried under falling sand) the terrain
    // around the eye is seen from behind.
    const int at_eye = block_at(world(), eye.x, eye.y, eye.z);
    cam.inside_closed = at_eye >= 0 && at_eye < 256 && IS_OPAQUE[static_cast<std::size_t>(at_eye)];

    // Field of view, widened while sprinting.
    double target = options->fov + (sprinting_ && moving_ ? SPRINT_FOV_BONUS : 0);
    target = std::clamp(target, MIN_FOV, MAX_FOV);
    const double fov = cam.fov;
    cam.fov = static_cast<float>(fov + (target - fov) * std::min(1.0, FOV_EASE * dt));
}

void Player::apply_move() {
    const physics::MoveResult r = physics::move(world(), pos3, vel);
    pos3 = r.pos;
    vel = r.vel;
    on_ground = r.on_ground;
}

void Player::_tick() {
    const BlockReader& w = world();

    // Frozen: no steering; a walking player keeps falling, a flying one hangs still.
    if (freeze_move || gui_open) {
        vel.x = 0.0;
        vel.z = 0.0;
        if (!flying) {
            vel.y -= GRAVITY;
            vel.y *= VERTICAL_DRAG;
            apply_move();
        }
        return;
    }

    // Wish direction from the movement keys.
    const double r = yaw * (std::numbers::pi / 180.0);
    const double fwd_x = std::sin(r), fwd_z = std::cos(r);
    const double right_x = std::cos(r), right_z = -std::sin(r);
    const int ix = int(held("d")) - int(held("a"));
    const int iz = int(held("w")) - int(held("s"));
    double wish_x = right_x * ix + fwd_x * iz;
    double wish_z = right_z * ix + fwd_z * iz;
    const double len = std::sqrt(wish_x * wish_x + wish_z * wish_z);
    if (len > 0.0) {
        wish_x /= len;
        wish_z /= len;
    }
    moving_ = len > 0.0;
    sprinting_ = control_held();
    const bool sneaking = shift_held();
    const bool jump = held("space");

    if (flying) {
        vel.x = wish_x * FLY_SPEED;
        vel.z = wish_z * FLY_SPEED;
        vel.y = sneaking ? -FLY_SPEED : jump ? FLY_SPEED : 0.0;
        apply_move();
        return;
    }

    // Drive along the wish direction, by the ground rule when the last step stood on something.
    if (on_ground) {
        const double target = sneaking ? SNEAK_SPEED : sprinting_ ? SPRINT_SPEED : WALK_SPEED;
        const double push = target * (1.0 / GROUND_FRICTION - 1.0);
        vel.x += wish_x * push;
        vel.z += wish_z * push;
    } else {
        vel.x += wish_x * AIR_ACCEL;
        vel.z += wish_z * AIR_ACCEL;
    }

    vel.y -= GRAVITY;
    vel.y *= VERTICAL_DRAG;
    vel.y = std::max(vel.y, -TERMINAL_VELOCITY);

    if (on_ground && jump) vel.y = JUMP_VELOCITY;

    const int fx = cell_of(pos3.x), fy = cell_of(pos3.y), fz = cell_of(pos3.z);
    if (w.get_block(fx, fy, fz) == CLIMB_BLOCK || w.get_block(fx, fy + 1, fz) == CLIMB_BLOCK) {
        if (sneaking)
            vel.y = LADDER_DOWN;
        else if (moving_)
            vel.y = LADDER_UP;
        else if (vel.y < LADDER_SINK)
            vel.y = LADDER_SINK;
    }

    apply_move();

    const double friction = on_ground ? GROUND_FRICTION : AIR_FRICTION;
    vel.x *= friction;
    vel.z *= friction;

    const int below = w.get_block(cell_of(pos3.x), cell_of(pos3.y) - 1, cell_of(pos3.z));
    if (below == SLOW_BLOCK) {
        vel.x *= 0.5;
        vel.z *= 0.5;
    }

    if (on_ground && moving_) {
        step_timer_ += TICK_DT;
        if (step_timer_ >= STEP_INTERVAL) {
            step_timer_ = 0.0;
            if (below != AIR && on_step) on_step(below, STEP_VOLUME);
        }
    } else {
        step_timer_ = STEP_RESTART;
    }

    if (!creative()) survival_step();
}

void Player::survival_step() {
    const BlockReader& w = world();

    if (!on_ground) {
        if (vel.y < 0.0) _fall_dist += -vel.y;
    } else if (_fall_dist > 0.0) {
        stats.apply_fall_damage(_fall_dist);
        _fall_dist = 0.0;
    }

    const int feet = block_at(w, pos3.x, pos3.y, pos3.z);
    const int eye = block_at(w, pos3.x, pos3.y + EYE_HEIGHT, pos3.z);
    if (blocks::is_damage_block(eye) || blocks::is_damage_block(feet)) {
        if (++lava_counter_ >= LAVA_TICKS) {
            lava_counter_ = 0;
            stats.damage(LAVA_DAMAGE);
        }
    } else {
        lava_counter_ = 0;
    }

    stats.tick(eye == WATER);
}

}  // namespace tv
