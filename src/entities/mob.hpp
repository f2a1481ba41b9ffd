#pragma once
// Mobs: fourteen kinds of creature, all one class. The numbers of a kind are a row of KIND, its
// shape a row of MODELS, and its behaviour one branch of the tick. A mob steps its behaviour and
// physics in fixed ticks of 1/20 s from its per-frame hook, collides with blocks through the
// collision move with its own box, and reaches everything outside itself through callbacks and
// the player link. Main thread only.

#include "entities/mob_models.hpp"
#include "entities/player_link.hpp"
#include "platform/entity.hpp"
#include "platform/texture.hpp"
#include "rules/mob_body.hpp"
#include "world/block_world.hpp"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tv {

class DayNight;

namespace mob {
inline constexpr double TICK_DT = 0.05;
inline constexpr double GRAVITY = 0.08;  // blocks per tick, per tick
inline constexpr double DRAG = 0.98;
inline constexpr double JUMP_V = 0.42;
inline constexpr double TERMINAL = 3.0;
inline constexpr double DETECT = 16.0;
inline constexpr double FLY_DETECT = 1.5 * DETECT;
inline constexpr double ATTACK_RANGE = 1.8;
inline constexpr double PASSIVE_FLEE_TIME = 3.0;
inline constexpr int MAX_TICKS_PER_FRAME = 5;
// Mob arrows leave the mob at this speed (blocks per second) and aim high enough to land on the
// point they were aimed at.
inline constexpr double ARROW_SPEED = 20.0;
// A hit pushes a mob sideways by this much per tick, halving every tick.
inline constexpr double KNOCK_SPEED = 0.45;
}  // namespace mob

enum class MobKind : std::uint8_t {
    pig, cow, sheep, chicken, zombie, skeleton, creeper, pigman, ghast, blaze, spider, slime, squid, wolf
};

struct Loot {
    int id;
    int count;
};

struct KindInfo {
    std::string_view name;
    MobKind kind;
    int health;
    double speed;  // blocks per tick
    bool hostile;
    std::array<Loot, 2> loot_list;
    int loot_count;

    constexpr std::span<const Loot> loot() const { return {loot_list.data(), static_cast<std::size_t>(loot_count)}; }
};

extern const std::array<KindInfo, 14> KIND;

// The row of a kind, or nullptr for a name that is no mob kind.
const KindInfo* find_kind(std::string_view name);
inline bool is_mob_kind(std::string_view name) { return find_kind(name) != nullptr; }

// A player a mob may pursue.
struct MobTarget {
    int pid;
    glm::dvec3 pos;  // feet
};

class Mob : public MobBody {
public:
    using LootFn = std::function<void(int item_id, const glm::dvec3& pos)>;
    using ShootFn = std::function<void(const glm::dvec3& pos, const glm::dvec3& vel)>;

    // Throws std::invalid_argument for a name that is no mob kind. `size` matters for slimes only
    // (2 when not given; sizes below 1 count as 1).
    Mob(std::string_view kind, const glm::dvec3& position, BlockWorld& manager, PlayerLink* player,
        std::shared_ptr<const platform::Texture> mob_tex, LootFn on_loot = {}, ShootFn spawn_proj = {},
        const DayNight* daynight = nullptr, std::optional<int> size = std::nullopt);

    void update(double dt) override;
    // Takes a hit; `knock_dir` is a horizontal unit direction (x, z). Ignored once dead.
    void hurt(int dmg, std::optional<glm::dvec2> knock_dir = std::nullopt) override;
    bool tame() override;
    // One fixed step of behaviour and physics (the frame hook runs these).
    void tick();

    const KindInfo& info() const { return *info_; }
    MobKind kind_id() const { return info_->kind; }

    // --- what other parts of the game read and set (kind, dead, half, box_h and pos3 are the
    // body's) ---
    BlockWorld& manager;
    PlayerLink* player;
    const DayNight* daynight;
    int health = 0;
    double speed = 0.0;
    bool hostile = false;
    bool fly = false;
    int size = 0;
    bool tamed = false;
    double base_scale = 1.0;
    glm::dvec3 prev;
    glm::dvec3 vel{0.0};
    bool on_ground = false;
    double yaw = 0.0;  // degrees: 0 faces +z, 90 faces +x
    std::optional<int> net_id;

    LootFn on_loot;
    ShootFn spawn_proj;
    std::function<Mob*(Mob& wolf)> find_enemy;
    // Appends every player the mob may chase to `out` (found empty); without it, the local player.
    std::function<void(std::vector<MobTarget>& out)> get_targets;
    std::function<void(int pid, int dmg)> hurt_player;

    // One (part entity, swing offset) pair per model part.
    std::vector<std::pair<std::shared_ptr<platform::Entity>, std::optional<double>>> limbs;

    // --- behaviour state, open for inspection ---
    double accum = 0.0;      // frame time not yet stepped
    double age = 0.0;        // frame time since creation
    double walk_phase = 0.0;
    glm::dvec2 move{0.0};    // horizontal wish direction (x, z)
    bool want_jump = false;
    bool blocked = false;
    bool moving_prev = false;
    double wander_t = 0.0;
    double flee_t = 0.0;
    double attack_cd = 0.0;
    double fuse = 0.0;
    double hurt_t = 0.0;
    double hop_t = 0.0;
    int tpid = 0;            // id of the player last chosen as target
    glm::dvec2 knock{0.0};   // sideways push of the last hit, blocks per tick

private:
    struct Chosen {
        std::optional<MobTarget> target;
        double d = 1e9;  // horizontal distance to it
    };

    // The players to chase, in memory kept from one step to the next.
    const std::vector<MobTarget>& targets();
    std::vector<MobTarget> targets_;
    Chosen choose_target();
    glm::dvec2 face(const glm::dvec3& p);
    void behave(const Chosen& c);
    void wander();
    void damage_player(int base);
    void knock_player();
    void shoot(const glm::dvec3& at);
    void blast();
    void die();

    const KindInfo* info_;
    std::optional<glm::dvec3> aim_;  // the chosen target's feet this tick (fliers hover to it)
};

// The simulated mob behind a body, or nullptr for one that another peer simulates.
inline Mob* as_mob(MobBody* body) { return dynamic_cast<Mob*>(body); }
inline const Mob* as_mob(const MobBody* body) { return dynamic_cast<const Mob*>(body); }

}  // namespace tv
