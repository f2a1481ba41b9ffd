/*
 * Carries out the player's hand each frame and on each press. `update` advances the bow and eating
 * timers, casts the look ray into `target`, moves the outline and, while the left button is held,
 * drives mining through `mine`, `break_block` and the crack entity. The presses handed to `input`
 * read that same `target`, so they act on whatever the last `update` found. A right press tries
 * taming, then the held item's use, then a usable block, then placing, and stops at the first that
 * takes it. Mining progress lives in `mining_cell` and `mining_time` and restarts whenever the
 * cell changes or the button is released.
 */
#include "rules/interaction.hpp"

#include "config.hpp"
#include "items/registry.hpp"
#include "platform/app.hpp"
#include "render/crack.hpp"
#include "render/particles.hpp"
#include "render/shaders.hpp"
#include "render/sound.hpp"
#include "world/chunk.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace tv {
namespace {

// One cell up, used to reach the other half of a door, the cell a hoe needs clear and the cell
// seeds are planted in.
constexpr glm::ivec3 UP{0, 1, 0};
constexpr double HALF_WIDTH = PLAYER_WIDTH / 2;

// The twelve edges of the unit cube centred on the origin, as one strip through 16 corners.
const std::shared_ptr<const platform::Mesh>& outline_mesh() {
    // Built once, on the first call, and shared by every BlockInteraction. The corners are shifted
    // by -0.5 so the cube is centred on the origin, which is why the outline is later placed at
    // the cell's corner plus 0.5.
    static const std::shared_ptr<const platform::Mesh> mesh = [] {
        constexpr float corners[16][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0},
                                          {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                          {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}};
        platform::MeshData m;
        for (const auto& c : corners)
            for (float v : c) m.positions.push_back(v - 0.5f);
        // Lines take index pairs, so pairs (0,1) through (14,15) make 15 segments over the
        // 16-corner path; three of the cube's twelve edges are traced twice.
        for (std::uint32_t i = 0; i + 1 < 16; ++i) {
            m.indices.push_back(i);
            m.indices.push_back(i + 1);
        }
        return platform::Mesh::make(std::move(m), platform::Primitive::Lines);
    }();
    return mesh;
}

bool is_door(int id) { return id == DOOR_CLOSED || id == DOOR_OPEN; }

glm::dvec3 centre_of(const glm::ivec3& c) { return glm::dvec3(c) + 0.5; }

}  // namespace

BlockInteraction::BlockInteraction(BlockWorld* manager_, PlayerBody& player_)
    : manager(manager_),
      player(&player_),
      crack_tex(crack::stage_textures()) {
    // At scale 1.004 the centred unit cube reaches 0.002 beyond each block face, so the wire sits
    // just outside the block it outlines.
    highlight = platform::spawn<platform::Entity>();
    highlight->set_model(outline_mesh());
    highlight->set_color(platform::BLACK);
    highlight->set_scale(OUTLINE_SCALE);
    highlight->set_line_width(OUTLINE_WIDTH);
    highlight->set_enabled(false);

    // The crack starts on the first stage texture and hidden; `show_crack` swaps the texture and
    // moves it onto the cell being mined.
    crack = platform::spawn<platform::Entity>();
    crack->set_model(crack::crack_cube_mesh());
    crack->set_texture(crack_tex.front());
    crack->set_shader(chunk_shader());
    crack->set_scale(crack::SCALE);
    crack->set_two_sided(true);
    crack->set_enabled(false);
}

BlockInteraction::~BlockInteraction() { destroy(); }

void BlockInteraction::destroy() {
    if (highlight) highlight->destroy();
    if (crack) crack->destroy();
}

// --- pure rules -------------------------------------------------------------------------------

std::optional<double> BlockInteraction::break_time(int bid, const Slot& held, bool creative) {
    // Ids outside 0..255 and a negative hardness both mean the block never breaks. Creative gives
    // the same short time to every breakable block. Otherwise, for example, hardness 2 takes 3.0 s
    // by hand, and a tool of speed 4 whose type matches the block's harvest tool takes 0.75 s; a
    // tool of the wrong type gets no speed-up.
    if (bid < 0 || bid >= 256) return std::nullopt;
    const double hardness = HARDNESS[static_cast<std::size_t>(bid)];
    if (hardness < 0) return std::nullopt;
    if (creative) return CREATIVE_BREAK;
    double t = hardness * SECONDS_PER_HARDNESS;
    if (held)
        if (const Item* tool = items::tool_info(held->id); tool && tool->tool_type == HARVEST_TOOL[static_cast<std::size_t>(bid)])
            t /= tool->speed;
    return t;
}

// A negative harvest level means anything, even an empty hand, harvests the block. Otherwise the
// held item must be a tool of the block's harvest type with a level at least the one required.
bool BlockInteraction::harvests(int bid, const Slot& held) {
    if (bid < 0 || bid >= 256) return false;
    const int need = HARVEST_LEVEL[static_cast<std::size_t>(bid)];
    if (need < 0) return true;
    const Item* tool = held ? items::tool_info(held->id) : nullptr;
    return tool && tool->tool_type == HARVEST_TOOL[static_cast<std::size_t>(bid)] && tool->level >= need;
}

// The cell spans [c, c+1) on each axis and the player spans feet ± HALF_WIDTH across and feet.y up
// to feet.y + PLAYER_HEIGHT. The comparisons are strict, so touching faces do not overlap: with
// feet at y = 64.0, the cell at y = 63 below them fails c.y + 1 > feet.y.
bool BlockInteraction::in_player_box(const glm::ivec3& c, const glm::dvec3& feet) {
    return c.x + 1 > feet.x - HALF_WIDTH && c.x < feet.x + HALF_WIDTH &&
           c.z + 1 > feet.z - HALF_WIDTH && c.z < feet.z + HALF_WIDTH && c.y + 1 > feet.y &&
           c.y < feet.y + PLAYER_HEIGHT;
}

// --- reading the world, the player and the App ------------------------------------------------

glm::dvec3 BlockInteraction::eye() const { return glm::dvec3(platform::app().camera().position); }

glm::dvec3 BlockInteraction::look() const { return glm::dvec3(platform::app().camera().forward()); }

// A held button counts only while no screen or chat bar is up.
bool BlockInteraction::button(std::string_view name) const { return !player->gui_open && platform::app().held(name); }

bool BlockInteraction::creative() const { return player->creative(); }

const Slot& BlockInteraction::selected() const { return player->inventory.selected_item(); }

Slot& BlockInteraction::selected_slot() {
    // The stored selection index goes through floor_mod with the hotbar size before it indexes the
    // slot array.
    return player->inventory.slots[static_cast<std::size_t>(floor_mod(player->inventory.selected, Inventory::HOTBAR_SIZE))];
}

// Without a block world every cell reads as AIR, so nothing can be mined, used or placed on.
int BlockInteraction::block_at(const glm::ivec3& c) const { return manager ? manager->get_block(c.x, c.y, c.z) : AIR; }

void BlockInteraction::take_selected() { player->inventory.take_one_selected(); }

// --- the frame --------------------------------------------------------------------------------

void BlockInteraction::update(double dt) {
    // While inactive the timers do not run and `target` keeps its last value.
    if (!active) return;
    if (place_cooldown > 0) place_cooldown -= dt;
    // The bow and eating run before the ray and regardless of whether anything is targeted.
    bow_step(dt);
    eat_step(dt);

    target = manager ? raycast(*manager, eye(), look(), REACH) : std::nullopt;
    // Mining time is zeroed here, so even a return to the same cell starts its break over.
    if (!target) {
        highlight->set_enabled(false);
        hide_crack();
        mining_time = 0.0;
        return;
    }
    highlight->set_position(glm::vec3(target->hit) + 0.5f);
    highlight->set_enabled(true);
    // `button` is false while a screen or chat bar is up, so opening one stops mining just as
    // releasing does.
    if (button("left mouse")) {
        mine(target->hit, dt);
    } else {
        mining_time = 0.0;
        // Forgetting the cell makes the next press start fresh even on the same block.
        mining_cell.reset();
        hide_crack();
    }
}

void BlockInteraction::input(std::string_view key) {
    if (key == "left mouse down")
        attack();
    else if (key == "right mouse down")
        right_press();
}

void BlockInteraction::show_crack(const glm::ivec3& cell, int stage) {
    crack_stage = std::clamp(stage, 0, static_cast<int>(crack_tex.size()) - 1);
    crack->set_texture(crack_tex[static_cast<std::size_t>(crack_stage)]);
    crack->set_position(glm::vec3(cell) - crack::OFFSET);
    crack->set_enabled(true);
}

void BlockInteraction::hide_crack() { crack->set_enabled(false); }

// --- mining and breaking ----------------------------------------------------------------------

void BlockInteraction::mine(const glm::ivec3& cell, double dt) {
    const int bid = block_at(cell);
    const std::optional<double> needed = break_time(bid, selected(), creative());
    if (!needed) {  // never breaks: keep whatever was being mined
        hide_crack();
        return;
    }
    // Looking onto another cell mid-break restarts the timer for the new cell.
    if (mining_cell != cell) {
        mining_cell = cell;
        mining_time = 0.0;
    }
    mining_time += dt;

    // `dig_timer` starts at 0, so the first mining frame plays a dig sound at once, then one every
    // DIG_INTERVAL seconds.
    dig_timer -= dt;
    if (dig_timer <= 0) {
        dig_timer = DIG_INTERVAL;
        sound::play_block(bid, "dig", DIG_VOLUME);
    }

    // A zero break time counts as full progress at once, which avoids dividing by zero. For
    // example, 1.5 s into a 3.0 s break gives progress 0.5.
    const double progress = *needed > 0 ? mining_time / *needed : 1.0;
    show_crack(cell, crack::stage_for(progress));
    if (mining_time >= *needed) {
        break_block(cell, bid);
        mining_time = 0.0;
        hide_crack();
    }
}

void BlockInteraction::break_block(const glm::ivec3& c, int bid) {
    const Slot held = selected();  // a tool that wears out on this block still harvests it
    // When the world refuses the change, nothing further happens: no sound, particles, wear or
    // drop.
    if (!manager || !manager->set_block(c.x, c.y, c.z, AIR)) return;
    // Breaking either door half also clears a door found directly above or below, so both halves
    // go together.
    if (is_door(bid))
        for (const glm::ivec3& other : {c + UP, c - UP})
            if (is_door(block_at(other))) manager->set_block(other.x, other.y, other.z, AIR);

    sound::play_block(bid, "dig", BREAK_VOLUME);
    particles::block_break(centre_of(c), bid);
    if (on_break) on_break(bid, c);
    // In creative a break neither wears the tool nor drops anything.
    if (creative()) return;

    // Wear comes before the harvest check, so a tool wears even on a block it cannot harvest.
    if (held && items::tool_info(held->id)) player->inventory.damage_selected_tool(1);
    if (!harvests(bid, held)) return;
    const int drop = DROP[static_cast<std::size_t>(bid)];
    if (drop == 0 || !on_drop) return;  // nobody would keep the item
    on_drop(drop, glm::dvec3(c.x + 0.5, c.y + 0.25, c.z + 0.5));
}

// --- hitting mobs -----------------------------------------------------------------------------

namespace {

struct Picked {
    MobBody* mob = nullptr;
    double distance = 0.0;
};

// Null entries are skipped, and `owners` is kept parallel to `boxes` so the index `pick_mob`
// returns maps back to the mob. The dead flag goes into the box for `pick_mob` to weigh.
Picked pick(const std::vector<std::shared_ptr<MobBody>>& mobs, const glm::dvec3& eye, const glm::dvec3& look) {
    std::vector<MobBox> boxes;
    std::vector<MobBody*> owners;
    boxes.reserve(mobs.size());
    owners.reserve(mobs.size());
    for (const auto& m : mobs) {
        if (!m) continue;
        boxes.push_back({m->pos3, m->half, m->box_h, m->dead});
        owners.push_back(m.get());
    }
    const MobPick p = pick_mob(boxes, eye, look, REACH);
    if (!p.index) return {};
    return {owners[*p.index], p.distance};
}

}  // namespace

void BlockInteraction::attack() {
    if (!mobs || mobs->empty()) return;
    const glm::dvec3 from = eye();
    const glm::dvec3 dir = look();
    const Picked hit = pick(*mobs, from, dir);
    if (!hit.mob) return;
    // The hit is dropped when the centre of the targeted block is nearer than the mob, so a mob
    // behind a wall cannot be struck.
    if (target && glm::length(centre_of(target->hit) - from) < hit.distance) return;  // the block is in the way

    const Slot& s = selected();
    const Item* tool = s ? items::tool_info(s->id) : nullptr;
    // An empty hand deals 1 damage.
    const int damage = s ? items::melee_damage(s->id) : 1;
    // Knockback uses the look direction's horizontal part, scaled to unit length: looking along
    // (0.6, -0.8, 0) gives h = 0.6 and the direction (1, 0). Looking straight down gives h = 0,
    // which is replaced by 1, so the direction is (0, 0).
    double h = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    if (h == 0) h = 1.0;
    hit.mob->hurt(damage, glm::dvec2(dir.x / h, dir.z / h));
    if (tool && !creative()) player->inventory.damage_selected_tool(1);
}

// --- the right press --------------------------------------------------------------------------

void BlockInteraction::right_press() {
    // Each step returns true when it took the press, and later steps then do not run.
    if (tame()) return;
    if (use_item()) return;
    if (use_block()) return;
    place();
}

bool BlockInteraction::tame() {
    const Slot& s = selected();
    // Returning false for anything but a bone lets the press go on to the item, block and place
    // steps.
    if (!s || s->id != BONE || !mobs || mobs->empty()) return false;
    const Picked hit = pick(*mobs, eye(), look());
    // A wolf mirrored from the host carries no taming state: it can be tamed on the host only,
    // and the bone goes on to its ordinary use.
    if (!hit.mob || !hit.mob->tame()) return false;
    sound::play("pop", 0.9, 1.3);
    if (!creative()) take_selected();
    return true;
}

bool BlockInteraction::use_item() {
    const Slot& s = selected();
    if (!s) return false;
    const int id = s->id;
    const UseKind use = items::use_kind(id);
    if (use == UseKind::none) return false;
    if (!target || !manager) return true;  // every use kind takes the press, even when nothing comes of it

    Inventory& inv = player->inventory;
    const glm::ivec3 hit = target->hit;
    const glm::ivec3 at = target->place;
    const int bid = block_at(hit);
    switch (use) {
        case UseKind::bow:  // drawn in the frame step
        case UseKind::none:
            break;
        case UseKind::ignite:
            // TNT is checked before obsidian. On obsidian the game's `on_ignite` decides, and the
            // flint and steel wears only when it returns true.
            if (bid == TNT && on_prime_tnt) {
                on_prime_tnt(hit);
                inv.damage_selected(1);
            } else if (bid == OBSIDIAN && on_ignite && on_ignite(at, target->normal)) {
                inv.damage_selected(1);
            }
            break;
        case UseKind::hoe:
            // Tilling needs AIR above the dirt or grass, and the world has to accept the farmland.
            if ((bid == DIRT || bid == GRASS) && block_at(hit + UP) == AIR && manager->set_block(hit.x, hit.y, hit.z, FARMLAND)) {
                sound::play_block(FARMLAND, "dig", PLACE_VOLUME);
                if (!creative()) inv.damage_selected(1);
            }
            break;
        case UseKind::redstone:
            // Dust goes into the empty cell in front of the hit face and needs a solid block
            // beneath it.
            if (block_at(at) == AIR && manager->is_solid(at.x, at.y - 1, at.z) &&
                manager->set_block(at.x, at.y, at.z, REDSTONE_WIRE) && !creative())
                take_selected();
            break;
        case UseKind::seeds: {
            const glm::ivec3 above = hit + UP;
            // Seeds go into the empty cell above the farmland as the first wheat stage, and the
            // game is told of the planting.
            if (bid == FARMLAND && block_at(above) == AIR && manager->set_block(above.x, above.y, above.z, WHEAT_0)) {
                if (on_plant) on_plant(above);
                if (!creative()) take_selected();
            }
            break;
        }
        case UseKind::egg:
            if (on_spawn) {
                // An egg with no known kind hands the game an empty string; `on_spawn` decides
                // whether anything hatches.
                const std::string kind(items::spawn_kind_of(id).value_or(""));
                // An egg is used up only when the game hatched something from it.
                if (on_spawn(kind, at) && !creative()) take_selected();
            }
            break;
        case UseKind::bucket: {
            Slot& sel = selected_slot();
            if (id == WATER_BUCKET || id == LAVA_BUCKET) {
                const int fluid = id == WATER_BUCKET ? WATER : LAVA;
                // In the nether a water bucket empties without placing anything.
                if (nether && fluid == WATER) {
                    sel = new_stack(BUCKET, 1);  // the water boils away
                    inv.dirty = true;
                } else if (block_at(at) == AIR && manager->set_block(at.x, at.y, at.z, fluid)) {
                    sel = new_stack(BUCKET, 1);
                    inv.dirty = true;
                }
                break;
            }
            // An empty bucket scoops the water or lava the look ray passed through just before the
            // target.
            const int fluid = block_at(at);
            if (fluid != WATER && fluid != LAVA) break;
            const int filled = fluid == WATER ? WATER_BUCKET : LAVA_BUCKET;
            // From a stack of several empty buckets, one is taken off and the filled bucket goes
            // to the inventory. A free slot is checked for before the fluid is removed.
            if (sel->count > 1) {
                const bool room = std::any_of(inv.slots.begin(), inv.slots.end(), [](const Slot& x) { return !x; });
                if (!room || !manager->set_block(at.x, at.y, at.z, AIR)) break;
                --sel->count;
                inv.add(filled, 1);
            } else {
                if (!manager->set_block(at.x, at.y, at.z, AIR)) break;
                sel = new_stack(filled, 1);
            }
            inv.dirty = true;
            break;
        }
    }
    return true;
}

bool BlockInteraction::use_block() {
    // Without `on_use` the press falls through to placing even on a usable block.
    if (!target || !on_use) return false;
    const int bid = block_at(target->hit);
    if (!blocks::in_set(USABLE, bid)) return false;
    on_use(bid, target->hit);
    return true;
}

void BlockInteraction::place() {
    // The cooldown allows at most one placement every PLACE_COOLDOWN seconds; it counts down only
    // in `update`.
    if (!target || !manager || place_cooldown > 0) return;
    const Slot& s = selected();
    // Only block ids, above AIR and below ITEM_BASE, can be placed.
    if (!s || s->id <= AIR || s->id >= ITEM_BASE) return;
    const int id = s->id;
    const glm::ivec3 c = target->place;
    const glm::dvec3 feet = player->pos3;
    if (block_at(c) != AIR || in_player_box(c, feet)) return;

    // A door needs its upper cell as well: inside the world, empty and clear of the player.
    const bool door = id == DOOR_CLOSED;
    const glm::ivec3 top = c + UP;
    if (door && (top.y >= WORLD_HEIGHT || block_at(top) != AIR || in_player_box(top, feet))) return;

    if (!manager->set_block(c.x, c.y, c.z, id)) return;
    if (door) manager->set_block(top.x, top.y, top.z, DOOR_CLOSED);
    sound::play_block(id, "dig", PLACE_VOLUME);
    if (!creative()) take_selected();
    place_cooldown = PLACE_COOLDOWN;
}

// --- held right button: the bow and eating ----------------------------------------------------

void BlockInteraction::bow_step(double dt) {
    // While the button is held with a bow selected, the draw grows and the bow's hotbar slot is
    // recorded. Releasing, switching items or opening a screen ends the draw and fires below.
    const Slot& s = selected();
    if (s && items::use_kind(s->id) == UseKind::bow && button("right mouse")) {
        draw_slot = floor_mod(player->inventory.selected, Inventory::HOTBAR_SIZE);
        draw_time += dt;
        return;
    }
    if (draw_time <= 0) return;
    // The arrow and the bow's wear are spent only on a shot the game actually made.
    if (draw_time >= BOW_MIN_DRAW && on_shoot && (creative() || arrow_slot()) && on_shoot(eye(), look())) {
        if (!creative()) take_arrow();
        wear_slot(draw_slot);
        sound::play("bow", 0.7);
    }
    draw_time = 0.0;
}

Slot* BlockInteraction::arrow_slot() {
    // Scans every inventory slot, not only the hotbar.
    for (Slot& s : player->inventory.slots)
        if (s && s->id == ARROW) return &s;
    return nullptr;
}

bool BlockInteraction::take_arrow() {
    Slot* s = arrow_slot();
    if (!s) return false;
    // Taking the last arrow empties the slot.
    if (--(*s)->count <= 0) s->reset();
    player->inventory.dirty = true;
    return true;
}

// Wears the bow that shot, even when the selection has moved on from it since.
void BlockInteraction::wear_slot(int slot) {
    Inventory& inv = player->inventory;
    Slot& s = inv.slots[static_cast<std::size_t>(slot)];
    // Nothing wears when that slot has since been emptied, holds an item without durability or no
    // longer holds a bow.
    if (!s || !s->durability || items::use_kind(s->id) != UseKind::bow) return;
    if (--*s->durability <= 0) s.reset();
    inv.dirty = true;
}

void BlockInteraction::eat_step(double dt) {
    const Slot& s = selected();
    const int food = s ? items::food_value(s->id) : 0;
    Stats& stats = player->stats;
    // Releasing, switching to non-food, creative or a full hunger bar each reset the eating
    // progress.
    if (!(button("right mouse") && food > 0 && !creative() && stats.hunger < MAX_HUNGER)) {
        eat_time = 0.0;
        return;
    }
    eat_time += dt;
    if (eat_time < EAT_TIME) return;
    eat_time = 0.0;
    // Food value 4 feeds (4, 2.4).
    stats.feed(food, food * 0.6);
    // One item is eaten per completed EAT_TIME; still holding the button starts on the next one.
    take_selected();
    sound::play("eat", 0.8);
}

}  // namespace tv
