#pragma once
// The player's hand. Every frame it casts the look ray, outlines the targeted block with a black
// wire cube and, while the left button is held, mines that block over a time set by its hardness
// and the held tool, with a growing crack and dig sounds, until it breaks and (outside creative)
// drops its item. A left press hits the mob in reach; a right press tames a wolf, uses the held
// item (bow, flint and steel, hoe, redstone dust, seeds, spawn eggs, buckets), uses a block through
// the game or places the selected block. Holding the right button draws a bow or eats.
//
// The game makes one per running world, calls `update` every frame while no container screen is
// open and hands `input` the keys it does not take itself. Everything that reaches beyond the
// block world and the player goes out through the `on_` callbacks; an unset callback is skipped.
// It sees the player only as a PlayerBody and mobs only as MobBody: a broken block's drop goes out
// as an item id and a place, for the game to make the dropped item.
// The camera pose and the held mouse buttons come from the running App. Main thread only.

#include "items/stack.hpp"
#include "platform/entity.hpp"
#include "platform/texture.hpp"
#include "rules/mob_body.hpp"
#include "rules/player_body.hpp"
#include "rules/raycast.hpp"
#include "world/block_world.hpp"

#include <glm/vec3.hpp>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

class BlockInteraction {
public:
    static constexpr double SECONDS_PER_HARDNESS = 1.5;  // bare-hand break time per point of hardness
    static constexpr double CREATIVE_BREAK = 0.18;       // seconds for every breakable block
    static constexpr double PLACE_COOLDOWN = 0.2;
    static constexpr double DIG_INTERVAL = 0.25;         // seconds between dig sounds while mining
    static constexpr double DIG_VOLUME = 0.35;
    static constexpr double BREAK_VOLUME = 0.8;
    static constexpr double PLACE_VOLUME = 0.7;
    static constexpr double BOW_MIN_DRAW = 0.25;         // shorter draws shoot nothing
    static constexpr double EAT_TIME = 1.5;              // seconds of holding per unit eaten
    static constexpr float OUTLINE_SCALE = 1.004f;
    static constexpr float OUTLINE_WIDTH = 2.0f;

    // Blocks whose right press goes to the game (`on_use`) instead of placing.
    static constexpr std::array<int, 14> USABLE = {CRAFTING_TABLE, FURNACE,         BED,        CHEST,
                                                   DOOR_CLOSED,    DOOR_OPEN,       FENCE_GATE, FENCE_GATE_OPEN,
                                                   TRAPDOOR_CLOSED, TRAPDOOR_OPEN,  LEVER_OFF,  LEVER_ON,
                                                   BUTTON_OFF,     BUTTON_ON};

    // `manager` is the block world of the current dimension; `player` the local player. Builds the
    // hidden outline and crack entities.
    BlockInteraction(BlockWorld* manager, PlayerBody& player);
    ~BlockInteraction();
    BlockInteraction(const BlockInteraction&) = delete;
    BlockInteraction& operator=(const BlockInteraction&) = delete;

    // The frame step: timers, bow draw and eating, the look ray, the outline and mining.
    void update(double dt);
    // "left mouse down" attacks, "right mouse down" runs the right press; other keys do nothing.
    void input(std::string_view key);

    // Shows crack stage `stage` (clamped to 0..7) over `cell` as mining would.
    void show_crack(const glm::ivec3& cell, int stage);
    // Destroys the outline and crack entities; safe twice, and the destructor does it too.
    void destroy();

    // --- pure rules ---
    // Seconds to mine `bid` holding `held`; nothing for a block that never breaks.
    static std::optional<double> break_time(int bid, const Slot& held, bool creative);
    // Whether breaking `bid` with `held` (the stack held when the break began) yields its drop.
    static bool harvests(int bid, const Slot& held);
    // Whether `cell` overlaps the player's box standing with its feet at `feet`.
    static bool in_player_box(const glm::ivec3& cell, const glm::dvec3& feet);

    // --- the game's callbacks ---
    // A broken block yields item `item_id`, to be dropped at `at` (the middle of the cell, a quarter up).
    std::function<void(int item_id, const glm::dvec3& at)> on_drop;
    std::function<void(int bid, const glm::ivec3& cell)> on_use;
    std::function<void(int bid, const glm::ivec3& cell)> on_break;  // after the block is gone
    std::function<bool(const glm::ivec3& place, const glm::ivec3& normal)> on_ignite;  // true: a portal lit
    // True when a mob was spawned / an arrow launched: only then is the egg or arrow used up.
    std::function<bool(const std::string& kind, const glm::ivec3& cell)> on_spawn;
    std::function<bool(const glm::dvec3& eye, const glm::dvec3& dir)> on_shoot;
    std::function<void(const glm::ivec3& cell)> on_plant;
    std::function<void(const glm::ivec3& cell)> on_prime_tnt;

    // --- state the game sets or reads ---
    BlockWorld* manager;
    PlayerBody* player;
    bool nether = false;
    std::vector<std::shared_ptr<MobBody>>* mobs = nullptr;  // the game's mob list, or none
    bool active = true;                                     // false: `update` does nothing

    std::shared_ptr<platform::Entity> highlight;
    std::shared_ptr<platform::Entity> crack;
    const std::vector<std::shared_ptr<const platform::Texture>>& crack_tex;
    int crack_stage = 0;  // the stage texture the crack shows

    std::optional<BlockHit> target;
    std::optional<glm::ivec3> mining_cell;
    double mining_time = 0.0;
    double place_cooldown = 0.0;
    double dig_timer = 0.0;
    double draw_time = 0.0;
    double eat_time = 0.0;
    int draw_slot = 0;  // hotbar slot of the bow being drawn

private:
    glm::dvec3 eye() const;
    glm::dvec3 look() const;
    bool button(std::string_view name) const;
    bool creative() const;
    const Slot& selected() const;
    Slot& selected_slot();
    int block_at(const glm::ivec3& c) const;

    void mine(const glm::ivec3& cell, double dt);
    void break_block(const glm::ivec3& cell, int bid);
    void hide_crack();
    void attack();
    void right_press();
    bool tame();
    bool use_item();
    bool use_block();
    void place();
    void bow_step(double dt);
    void eat_step(double dt);
    Slot* arrow_slot();  // the first slot, in slot order, that holds arrows
    bool take_arrow();
    void wear_slot(int slot);
    void take_selected();
};

using Interaction = BlockInteraction;

}  // namespace tv
