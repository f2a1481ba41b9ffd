// Developer hooks on mobs and the world rules: a slime split and a wolf tamed, a row of content
// blocks with its crop, chest and explosive checks, a herd of mobs in an arena (frozen, and its
// first one killed for loot), and a line of dropped items.

#include "game/game_hooks.hpp"

#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "items/block_entities.hpp"
#include "items/registry.hpp"
#include "items/stack.hpp"
#include "ui/block_screens.hpp"
#include "util/format.hpp"

#include <array>
#include <variant>

namespace tv::hooks {

namespace {

constexpr int SLIME_HIT = 100;
constexpr double MOB_STEP = 0.05;
constexpr int KILL_HIT = 100;
constexpr double HERD_YAW = 180.0;  // facing the player
constexpr int CROP_PASSES = 200;
constexpr double CROP_PASS = 2.0;

// A stack as a list: "[56, 5]", "[274, 1, 250]", or "None" for an empty slot.
std::string slot_text(const Slot& s) {
    if (!s) return "None";
    if (s->durability)
        return format_list({std::to_string(s->id), std::to_string(s->count), std::to_string(*s->durability)});
    return format_list({std::to_string(s->id), std::to_string(s->count)});
}

bool chest_screen_open(const Game& g) {
    const auto* open = std::get_if<ContainerScreen*>(&g.active_gui);
    return g.inv_open && open && g.chest_screen && *open == g.chest_screen.get();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MOBTEST: a slime that splits when it dies, and a wolf before and after taming

void Run::mob_test() {
    if (!env.set("MOBTEST") || !has_player()) return;
    const glm::ivec3 c = player_cell();

    const std::shared_ptr<Mob> slime = g._new_mob("slime", glm::dvec3(c.x + 3.5, c.y, c.z + 0.5));
    g._register_mob(slime);
    slime->hurt(SLIME_HIT);
    g._update_mobs(MOB_STEP);
    std::vector<std::string> sizes;
    for (const auto& body : g.mobs)
        if (const Mob* m = body ? as_mob(body.get()) : nullptr; m && m->kind_id() == MobKind::slime)
            sizes.push_back(std::to_string(m->size));
    std::string size_list = "[";
    for (std::size_t i = 0; i < sizes.size(); ++i) size_list += (i ? ", " : "") + sizes[i];
    size_list += "]";
    print_line("MOBTEST slime_split children=" + std::to_string(sizes.size()) + " sizes=" + size_list);

    const std::shared_ptr<Mob> wolf = g._new_mob("wolf", glm::dvec3(c.x + 2.5, c.y, c.z + 0.5));
    g._register_mob(wolf);
    print_line("MOBTEST wolf has_find_enemy: " + format_bool(static_cast<bool>(wolf->find_enemy)) +
               " tamed_before: " + format_bool(wolf->tamed));
    wolf->tamed = true;
    print_line("MOBTEST wolf tamed_after: " + format_bool(wolf->tamed));
}

// ---------------------------------------------------------------------------------------------
// CONTENT, CONTENTTEST: torch, chest, explosive, ladder and two crops in a row along z

void Run::content() {
    if (!env.set("CONTENT") || !has_player()) return;
    const glm::ivec3 b = player_cell() + glm::ivec3(3, 0, 0);
    Sketch s;
    for (int dz = -3; dz <= 3; ++dz) {
        s.set(b.x, b.y - 1, b.z + dz, STONE);
        for (int dy = 0; dy < 3; ++dy) s.set(b.x, b.y + dy, b.z + dz, AIR);
    }
    s.set(b.x, b.y, b.z - 3, TORCH);
    s.set(b.x, b.y, b.z - 2, CHEST);
    s.set(b.x, b.y, b.z - 1, TNT);
    s.set(b.x, b.y, b.z, LADDER);
    s.set(b.x, b.y - 1, b.z + 1, FARMLAND);
    s.set(b.x, b.y - 1, b.z + 2, FARMLAND);
    s.set(b.x, b.y, b.z + 1, WHEAT_1);
    s.set(b.x, b.y, b.z + 2, WHEAT_3);
    s.write(*g.manager);

    if (!env.set("CONTENTTEST")) return;

    const glm::ivec3 crop = b + glm::ivec3(0, 0, 1);
    put(crop, WHEAT_0);
    g.crops.insert({crop.x, crop.y, crop.z});
    for (int i = 0; i < CROP_PASSES; ++i) g._tick_crops(CROP_PASS);
    print_line("CROPTEST final=" + std::to_string(block(crop)) + " want=" + std::to_string(WHEAT_3));

    const glm::ivec3 chest = b + glm::ivec3(0, 0, -2);
    put(chest, CHEST);
    close_open_screen(g);
    g.open_chest(chest);
    Chest& stored = g.dim_chests[g.current_dim][{chest.x, chest.y, chest.z}];
    stored.slots[0] = new_stack(DIAMOND_ORE, 5);
    print_line("CHESTTEST gui=" + format_bool(chest_screen_open(g)) + " stored=" + slot_text(stored.slots[0]));
    g._close_gui();

    const glm::ivec3 tnt = b + glm::ivec3(2, 0, 0);
    put(tnt, TNT);
    put(tnt + glm::ivec3(0, 1, 0), STONE);
    g._detonate(glm::dvec3(tnt));
    print_line("TNTTEST tnt_after=" + std::to_string(block(tnt)) +
               " stone_above_after=" + std::to_string(block(tnt + glm::ivec3(0, 1, 0))) + " (want both 0/AIR)");
}

// ---------------------------------------------------------------------------------------------
// MOBS, FREEZEMOBS, KILL: a line of mobs in a cleared arena facing the player

void Run::mobs() {
    const auto value = env.get("MOBS");
    if (!value || !has_player()) return;
    const std::vector<std::string> kinds = mob_kinds(*value);
    const int n = static_cast<int>(kinds.size());
    const glm::ivec3 c = player_cell();

    Sketch s;
    for (int dx = 2; dx <= 7; ++dx)
        for (int dz = -n; dz <= n; ++dz) {
            s.set(c.x + dx, c.y - 1, c.z + dz, STONE);
            for (int dy = 0; dy <= 3; ++dy) s.set(c.x + dx, c.y + dy, c.z + dz, AIR);
        }
    s.write(*g.manager);

    std::vector<std::shared_ptr<Mob>> herd;
    for (int i = 0; i < n; ++i) {
        // A name that is no mob kind leaves its place in the line empty.
        if (!is_mob_kind(kinds[static_cast<std::size_t>(i)])) continue;
        const glm::dvec3 at(c.x + 5.5, c.y, c.z + (i - n / 2) * 2 + 0.5);
        std::shared_ptr<Mob> m = g._new_mob(kinds[static_cast<std::size_t>(i)], at);
        m->yaw = HERD_YAW;
        herd.push_back(m);
        g._register_mob(std::move(m));
    }

    if (env.set("FREEZEMOBS"))
        for (const auto& m : herd) m->speed = 0.0;

    if (env.set("KILL") && !g.mobs.empty() && g.mobs.front()) {
        const std::size_t before = g.items.size();
        MobBody& first = *g.mobs.front();
        first.hurt(KILL_HIT, glm::dvec2(1.0, 0.0));
        print_line("KILLTEST dead=" + format_bool(first.dead) +
                   " loot_dropped=" + std::to_string(g.items.size() - before));
    }
}

// ---------------------------------------------------------------------------------------------
// DROPS: six dropped items in a line beside the player

void Run::drops() {
    if (!env.set("DROPS") || !has_player()) return;
    static constexpr std::array<int, 6> IDS = {DIRT,    COBBLESTONE, LOG_OAK, DIAMOND, items::tool_id(SWORD, IRON),
                                               RAW_PORK};
    const glm::dvec3 p = g.player->pos3;
    for (std::size_t i = 0; i < IDS.size(); ++i)
        g._drop_loot(IDS[i], glm::dvec3(p.x + 2.2, p.y + 0.5, p.z + (static_cast<double>(i) - 3.0) * 0.7));
}

}  // namespace tv::hooks
