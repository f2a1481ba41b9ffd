#pragma once
// The local first-person player: a model-less scene entity that steers the player's collision box
// through the world at a fixed 20 steps a second, whatever the frame rate, and puts the camera at
// the eye, interpolated between the last two steps. It turns the view with the (smoothed) mouse,
// walks, sprints, sneaks, jumps, climbs ladders and flies after a double tap of space; it counts fall
// distance, takes lava and magma damage, drives the survival stats, plays footsteps and picks the
// hotbar slot from the number keys and the wheel.
//
// The game writes the public fields directly (restoring a save, respawning, changing dimension or
// mode, the title backdrop). Held keys, the mouse and the camera come from the running App. Main
// thread only.

#include "config.hpp"
#include "platform/entity.hpp"
#include "rules/player_body.hpp"
#include "util/options.hpp"
#include "world/block_world.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace tv {

class Player : public platform::Entity, public PlayerBody {
public:
    static constexpr double AIR_ACCEL = 0.02;      // blocks per tick per tick along the wish direction
    static constexpr double FLY_SPEED = 0.6;       // blocks per tick, horizontally and vertically
    static constexpr double AIR_FRICTION = 0.91;   // horizontal factor per tick off the ground
    static constexpr double LADDER_DOWN = -0.18;   // vy on a ladder with shift held
    static constexpr double LADDER_UP = 0.22;      // vy on a ladder while moving
    static constexpr double LADDER_SINK = -0.1;    // slowest a ladder lets the player sink
    static constexpr double STEP_INTERVAL = 0.34;  // seconds of walking per footstep
    static constexpr double STEP_RESTART = 0.3;    // footstep timer whenever not walking
    static constexpr double STEP_VOLUME = 0.5;
    static constexpr int LAVA_TICKS = 10;          // ticks in lava or magma per hit
    static constexpr int LAVA_DAMAGE = 2;
    static constexpr double DOUBLE_TAP = 0.3;      // seconds between two space presses to toggle flight
    static constexpr int MAX_STEPS_PER_FRAME = 5;  // a bigger backlog is dropped
    static constexpr double MAX_PITCH = 89.0;
    static constexpr double FOV_EASE = 6.0;        // per second

    // `manager` is the block world of the current dimension (none reads as empty air); `game_mode` is
    // "survival", "creative" or "hardcore"; `options` the look and field-of-view options, read every
    // frame and kept alive by the caller (none: the defaults). Captures the mouse and sets the
    // camera's field of view to the fov option. Make it with platform::spawn<Player>(...).
    Player(BlockWorld* manager, const glm::dvec3& spawn, std::string game_mode = "survival",
           const Options* options = nullptr);

    // --- state the game reads and writes (with the game mode, feet, inventory and stats of the body) ---
    BlockWorld* manager;
    const Options* options;         // never null
    glm::dvec3 prev;                // feet before the last step
    glm::dvec3 vel{0.0};            // blocks per tick
    bool on_ground = false;         // from the last collision step
    bool flying;                    // starts true in creative
    double yaw = 0.0;               // degrees; 0 faces +z, 90 faces +x; mouse look keeps it within one turn
    double pitch = 0.0;             // degrees, -89..89, positive looks down
    double accum = 0.0;             // frame time not yet turned into steps
    bool freeze_look = false;       // no mouse look (title backdrop)
    bool freeze_move = false;       // no steering (title backdrop)
    glm::dvec3 spawn_point;         // where a respawn puts the player
    double _fall_dist = 0.0;        // fall distance since the last ground contact

    // Called with the block under the feet and the volume on every footstep; the game plays the
    // block's "step" sound. Nothing sounds while it is empty.
    std::function<void(int block, double volume)> on_step;

    // Whether the last step steered (a movement key held) and sprinted (a control key held).
    bool moving() const { return moving_; }
    bool sprinting() const { return sprinting_; }

    // The frame step: mouse look, the fixed steps, the camera and the field of view.
    void update(double dt) override;
    // Space (double tap toggles flight), "1".."9" and the wheel for the hotbar. Never claims a key.
    bool input(std::string_view key) override;

    // One fixed step of 1/20 s. `update` runs these; the game never needs to.
    void _tick();

private:
    const BlockReader& world() const;
    bool held(std::string_view key) const;
    bool control_held() const;
    bool shift_held() const;
    void apply_move();
    void survival_step();

    double elapsed_ = 0.0;        // frame time since creation
    double last_space_ = -10.0;   // elapsed time of the latest space press
    bool moving_ = false;
    bool sprinting_ = false;
    glm::dvec2 smooth_{0.0};      // smoothed mouse motion, window heights
    bool gui_was_open_ = false;   // gui_open as the previous frame left it
    int lava_counter_ = 0;
    double step_timer_ = 0.0;
};

}  // namespace tv
