/*
 * Each item is produced at compile time by one of the detail builders (plain, single, tool, armor,
 * egg) and placed in ITEMS. make_index then turns ITEMS into INDEX, a table from (id - ITEM_BASE)
 * to the item's row. get reads that table, and every per-id accessor below goes through get. Each
 * accessor returns a fixed fallback (tile 0, stack 64, attack 1, no use) for ids that are blocks
 * or gaps. Tool and armour ids are computed from a type or material index and a tier or slot
 * index, so the order of the name arrays fixes the ids.
 */
#pragma once
// The item vocabulary: everything a player can hold that is not a block. Item ids start at 256,
// above every block id, so one integer names either a block or an item. The table is built at
// compile time and is read-only; all behaviour by item kind is read from it.

#include "blocks/block_registry.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tv {

// The three bases divide the id space: plain items sit from 256, tools from 270 (four types of
// five tiers, 270..289), and spawn eggs from 330, one per SPAWN_KINDS entry.
inline constexpr int ITEM_BASE = 256;
inline constexpr int TOOL_ID_BASE = 270;
inline constexpr int EGG_ID_BASE = 330;

inline constexpr int STICK = 256;
inline constexpr int COAL = 257;
inline constexpr int CHARCOAL = 258;
inline constexpr int IRON_INGOT = 259;
inline constexpr int GOLD_INGOT = 260;
inline constexpr int DIAMOND = 261;
inline constexpr int RAW_PORK = 262;
inline constexpr int COOKED_PORK = 263;
inline constexpr int LEATHER = 264;
inline constexpr int FEATHER = 265;
inline constexpr int ARROW = 266;
inline constexpr int BONE = 267;
inline constexpr int GUNPOWDER = 268;
inline constexpr int FLINT_AND_STEEL = 290;
inline constexpr int BOW = 291;
inline constexpr int BUCKET = 292;
inline constexpr int WATER_BUCKET = 293;
inline constexpr int LAVA_BUCKET = 294;
inline constexpr int NETHER_QUARTZ = 295;
inline constexpr int WHEAT_SEEDS = 322;
inline constexpr int WHEAT = 323;
inline constexpr int BREAD = 324;
inline constexpr int HOE = 325;
inline constexpr int STRING = 326;
inline constexpr int SLIMEBALL = 327;
inline constexpr int INK_SAC = 328;
inline constexpr int REDSTONE = 329;

// The block registry declares its own ids for these drops. These checks fail the build if those
// ids and the item ids ever differ.
static_assert(ITEM_NETHER_QUARTZ_DROP == NETHER_QUARTZ);
static_assert(ITEM_REDSTONE_DROP == REDSTONE);

// What a right click with the item does (item use).
enum class UseKind : std::int8_t { none, ignite, bow, bucket, egg, seeds, hoe, redstone };

// One row of the item table. Defaults describe a plain stackable item with no tool role, no wear,
// bare-hand attack, no food, no armour and no use.
struct Item {
    int id;
    const char* name;
    int tile;
    // Upper bound of a stack. Durable items use 1, and the bucket uses 16.
    int max_stack = 64;
    ToolType tool_type = ToolType::none;
    // Index into TIER_NAMES and the per-tier tables. It is only meaningful when tool_type is not
    // none.
    int tier = 0;
    // Mining level, taken from TIER_LEVEL. Gold has level 0 even though it is tier 3.
    int level = 0;
    double speed = 1.0;
    // Full uses of a new piece. Zero means the item does not wear, which is how is_durable_single
    // tells a bucket (max 16, 0 uses) from a bow.
    int durability = 0;
    int attack = 1;
    int food = 0;
    // Index into ARMOR_SLOTS, or -1 for anything that is not armour; armor_info tests this field.
    int armor_slot = -1;
    int armor_points = 0;
    // Points at a SPAWN_KINDS literal for eggs, and is null otherwise. Literals are
    // null-terminated, which spawn_kind_of relies on when it builds a string_view from the
    // pointer.
    const char* spawn_kind = nullptr;
    UseKind use = UseKind::none;
};

namespace items {

// The position of each name is the type index passed to detail::tool and tool_id. Index 3 is the
// sword, which tool handles differently.
inline constexpr std::array<std::string_view, 4> TOOL_TYPES = {"pickaxe", "axe", "shovel", "sword"};
inline constexpr std::array<std::string_view, 5> TIER_NAMES = {"wood", "stone", "iron", "gold", "diamond"};
inline constexpr std::array<std::string_view, 4> ARMOR_MATS = {"leather", "iron", "gold", "diamond"};
inline constexpr std::array<std::string_view, 4> ARMOR_SLOTS = {"helmet", "chestplate", "leggings", "boots"};
inline constexpr std::array<std::string_view, 14> SPAWN_KINDS = {
    "pig", "cow", "sheep", "chicken", "zombie", "skeleton", "creeper",
    "pigman", "ghast", "blaze", "spider", "slime", "squid", "wolf"};

// Each per-tier table is indexed in TIER_NAMES order (wood, stone, iron, gold, diamond). Gold
// mines fastest (12.0) but has level 0 and the fewest uses (32).
inline constexpr std::array<int, 5> TIER_LEVEL = {0, 1, 2, 0, 3};
inline constexpr std::array<double, 5> TIER_SPEED = {2.0, 4.0, 6.0, 12.0, 8.0};
inline constexpr double SWORD_SPEED = 1.5;
inline constexpr std::array<int, 5> TIER_DUR = {59, 131, 250, 32, 1561};
inline constexpr std::array<int, 5> SWORD_ATK = {5, 6, 7, 5, 8};
inline constexpr std::array<int, 5> TOOL_ATK = {2, 3, 4, 2, 5};
// Armour tables are indexed by material in ARMOR_MATS order. ARMOR_POINTS rows are materials and
// its columns are slots in ARMOR_SLOTS order.
inline constexpr std::array<int, 4> ARMOR_DUR = {55, 165, 77, 363};
inline constexpr std::array<std::array<int, 4>, 4> ARMOR_POINTS = {{{1, 3, 2, 1}, {2, 6, 5, 2}, {2, 5, 3, 1}, {3, 8, 6, 3}}};

// Five ids per type, in tier order. For example, the iron axe (type 1, tier 2) is 270 + 5 + 2 =
// 277.
constexpr int tool_id(int type, int tier) { return TOOL_ID_BASE + type * 5 + tier; }
// Four ids per material, in slot order, from 296 to 311. For example, the iron chestplate (1, 1)
// is 296 + 4 + 1 = 301.
constexpr int armor_id(int material, int slot) { return 296 + material * 4 + slot; }

namespace detail {

// Builds a stackable item with an optional food value and right-click use; everything else keeps
// the Item defaults.
constexpr Item plain(int id, const char* name, int tile, int food = 0, UseKind use = UseKind::none) {
    Item it{id, name, tile};
    it.food = food;
    it.use = use;
    return it;
}

// Builds an item with its own stack limit and wear. Only a limit of 1 together with durability
// above 0 makes it a durable single.
constexpr Item single(int id, const char* name, int tile, int max_stack, int durability, UseKind use) {
    Item it{id, name, tile};
    it.max_stack = max_stack;
    it.durability = durability;
    it.use = use;
    return it;
}

// Derives every tool statistic from the two indices. For example, tool(0, 2) gives id 272, level
// 2, speed 6.0, 250 uses and attack 4, while the sword type uses speed 1.5 and SWORD_ATK for every
// tier.
constexpr Item tool(int type, int tier, const char* name, int tile) {
    Item it{tool_id(type, tier), name, tile};
    it.max_stack = 1;
    it.tool_type = static_cast<ToolType>(type);
    it.tier = tier;
    it.level = TIER_LEVEL[tier];
    it.speed = type == 3 ? SWORD_SPEED : TIER_SPEED[tier];
    it.durability = TIER_DUR[tier];
    it.attack = type == 3 ? SWORD_ATK[tier] : TOOL_ATK[tier];
    return it;
}

// The tile follows the same material*4+slot layout as the id. For example, armor(1, 1) gives id
// 301, tile 85, 165 uses and 6 armour points.
constexpr Item armor(int material, int slot, const char* name) {
    Item it{armor_id(material, slot), name, 80 + material * 4 + slot};
    it.max_stack = 1;
    it.durability = ARMOR_DUR[material];
    it.armor_slot = slot;
    it.armor_points = ARMOR_POINTS[material][slot];
    return it;
}

// The egg's index picks its id, its tile and its SPAWN_KINDS entry. For example, egg(2) gives id
// 332, tile 98 and spawn kind "sheep".
constexpr Item egg(int i, const char* name) {
    Item it{EGG_ID_BASE + i, name, 96 + i};
    it.spawn_kind = SPAWN_KINDS[i].data();
    it.use = UseKind::egg;
    return it;
}

}  // namespace detail

// Every item, in registration order.
inline constexpr std::array<Item, 77> ITEMS = {{
    detail::plain(STICK, "stick", 224),
    detail::plain(COAL, "coal", 225),
    detail::plain(CHARCOAL, "charcoal", 226),
    detail::plain(IRON_INGOT, "iron_ingot", 227),
    detail::plain(GOLD_INGOT, "gold_ingot", 228),
    detail::plain(DIAMOND, "diamond", 229),
    detail::plain(RAW_PORK, "raw_pork", 230, 3),
    detail::plain(COOKED_PORK, "cooked_pork", 231, 8),
    detail::plain(LEATHER, "leather", 232),
    detail::plain(FEATHER, "feather", 233),
    detail::plain(ARROW, "arrow", 234),
    detail::plain(BONE, "bone", 235),
    detail::plain(GUNPOWDER, "gunpowder", 236),

    detail::tool(0, 0, "wood_pickaxe", 240),
    detail::tool(0, 1, "stone_pickaxe", 241),
    detail::tool(0, 2, "iron_pickaxe", 242),
    detail::tool(0, 3, "gold_pickaxe", 243),
    detail::tool(0, 4, "diamond_pickaxe", 244),
    detail::tool(1, 0, "wood_axe", 245),
    detail::tool(1, 1, "stone_axe", 246),
    detail::tool(1, 2, "iron_axe", 247),
    detail::tool(1, 3, "gold_axe", 248),
    detail::tool(1, 4, "diamond_axe", 249),
    detail::tool(2, 0, "wood_shovel", 250),
    detail::tool(2, 1, "stone_shovel", 251),
    detail::tool(2, 2, "iron_shovel", 252),
    detail::tool(2, 3, "gold_shovel", 253),
    detail::tool(2, 4, "diamond_shovel", 254),
    detail::tool(3, 0, "wood_sword", 255),
    detail::tool(3, 1, "stone_sword", 209),
    detail::tool(3, 2, "iron_sword", 210),
    detail::tool(3, 3, "gold_sword", 211),
    detail::tool(3, 4, "diamond_sword", 212),

    detail::single(FLINT_AND_STEEL, "flint_and_steel", 213, 1, 64, UseKind::ignite),
    detail::single(BOW, "bow", 214, 1, 384, UseKind::bow),
    detail::single(BUCKET, "bucket", 215, 16, 0, UseKind::bucket),
    detail::single(WATER_BUCKET, "water_bucket", 216, 1, 0, UseKind::bucket),
    detail::single(LAVA_BUCKET, "lava_bucket", 217, 1, 0, UseKind::bucket),
    detail::plain(NETHER_QUARTZ, "nether_quartz", 218),

    detail::armor(0, 0, "leather_helmet"),
    detail::armor(0, 1, "leather_chestplate"),
    detail::armor(0, 2, "leather_leggings"),
    detail::armor(0, 3, "leather_boots"),
    detail::armor(1, 0, "iron_helmet"),
    detail::armor(1, 1, "iron_chestplate"),
    detail::armor(1, 2, "iron_leggings"),
    detail::armor(1, 3, "iron_boots"),
    detail::armor(2, 0, "gold_helmet"),
    detail::armor(2, 1, "gold_chestplate"),
    detail::armor(2, 2, "gold_leggings"),
    detail::armor(2, 3, "gold_boots"),
    detail::armor(3, 0, "diamond_helmet"),
    detail::armor(3, 1, "diamond_chestplate"),
    detail::armor(3, 2, "diamond_leggings"),
    detail::armor(3, 3, "diamond_boots"),

    detail::egg(0, "pig_spawn_egg"),
    detail::egg(1, "cow_spawn_egg"),
    detail::egg(2, "sheep_spawn_egg"),
    detail::egg(3, "chicken_spawn_egg"),
    detail::egg(4, "zombie_spawn_egg"),
    detail::egg(5, "skeleton_spawn_egg"),
    detail::egg(6, "creeper_spawn_egg"),
    detail::egg(7, "pigman_spawn_egg"),
    detail::egg(8, "ghast_spawn_egg"),
    detail::egg(9, "blaze_spawn_egg"),
    detail::egg(10, "spider_spawn_egg"),
    detail::egg(11, "slime_spawn_egg"),
    detail::egg(12, "squid_spawn_egg"),
    detail::egg(13, "wolf_spawn_egg"),

    detail::plain(WHEAT_SEEDS, "wheat_seeds", 219, 0, UseKind::seeds),
    detail::plain(WHEAT, "wheat", 220),
    detail::plain(BREAD, "bread", 221, 5),
    detail::single(HOE, "hoe", 222, 1, 131, UseKind::hoe),
    detail::plain(STRING, "string", 223),
    detail::plain(SLIMEBALL, "slimeball", 237),
    detail::plain(INK_SAC, "ink_sac", 238),
    detail::plain(REDSTONE, "redstone", 239, 0, UseKind::redstone),
}};

// One past the highest registered item id.
inline constexpr int ITEM_END = EGG_ID_BASE + static_cast<int>(SPAWN_KINDS.size());

namespace detail {

// Maps each id from ITEM_BASE up to ITEM_END to its row in ITEMS. Ids with no item keep -1; for
// example, 269 falls between gunpowder and the first tool. Rows fit int8_t because ITEMS has 77
// entries.
constexpr std::array<std::int8_t, ITEM_END - ITEM_BASE> make_index() {
    std::array<std::int8_t, ITEM_END - ITEM_BASE> index{};
    for (auto& i : index) i = -1;
    for (std::size_t r = 0; r < ITEMS.size(); ++r) index[ITEMS[r].id - ITEM_BASE] = static_cast<std::int8_t>(r);
    return index;
}

// The index is computed at compile time, so a lookup is one bounds check plus one array read.
inline constexpr auto INDEX = make_index();

}  // namespace detail

// True for any id of 256 or more, registered or not; false for block ids and for no id.
constexpr bool is_item(std::optional<int> id) { return id.has_value() && *id >= ITEM_BASE; }

// The record of a registered item id; nullptr for anything else (block ids included).
constexpr const Item* get(int id) {
    // The range check comes first because INDEX only covers 256..343, and indexing it with a block
    // id or a larger id would read outside the array.
    if (id < ITEM_BASE || id >= ITEM_END) return nullptr;
    int r = detail::INDEX[id - ITEM_BASE];
    return r < 0 ? nullptr : &ITEMS[r];
}

// Ids with no item give tile 0.
constexpr int tile_of(int id) {
    const Item* it = get(id);
    return it ? it->tile : 0;
}

// Unregistered ids and block ids get 64 here. stack.hpp answers blocks itself before calling this.
constexpr int max_stack(int id) {
    const Item* it = get(id);
    return it ? it->max_stack : 64;
}

// The record of a tool or weapon (an item with a tool type), else nullptr.
constexpr const Item* tool_info(int id) {
    const Item* it = get(id);
    return it && it->tool_type != ToolType::none ? it : nullptr;
}

// The damage of one melee hit: the held tool's attack, 1 with anything else or an empty hand.
constexpr int melee_damage(int id) {
    // This mirrors melee_damage exactly, so MAX_MELEE_DAMAGE below is the largest value it can
    // return.
    const Item* tool = tool_info(id);
    return tool ? tool->attack : 1;
}

// The hardest melee hit any item deals; a hit reported from another game is never worth more.
constexpr int max_melee_damage() {
    // The search starts at 1, the bare-hand damage, so the result is never below what melee_damage
    // gives for a non-tool.
    int best = 1;
    for (const Item& it : ITEMS)
        if (it.tool_type != ToolType::none) best = std::max(best, it.attack);  // as melee_damage reads it
    return best;
}
inline constexpr int MAX_MELEE_DAMAGE = max_melee_damage();
// With the tables as they are, the diamond sword's 8 is the highest attack. A table change that
// breaks this stops the build rather than silently changing the cap.
static_assert(MAX_MELEE_DAMAGE == SWORD_ATK[4], "the diamond sword hits hardest");

constexpr int food_value(int id) {
    const Item* it = get(id);
    return it ? it->food : 0;
}

// The record of an armour piece, else nullptr.
constexpr const Item* armor_info(int id) {
    const Item* it = get(id);
    // Pieces are told apart by a non-negative armour slot, not by their id range.
    return it && it->armor_slot >= 0 ? it : nullptr;
}

constexpr UseKind use_kind(int id) {
    const Item* it = get(id);
    return it ? it->use : UseKind::none;
}

constexpr std::optional<std::string_view> spawn_kind_of(int id) {
    const Item* it = get(id);
    // Only eggs carry a spawn kind, so every other id, including blocks, gives no value.
    if (!it || !it->spawn_kind) return std::nullopt;
    return std::string_view(it->spawn_kind);
}

// The first item whose name equals `name`, or nullptr.
constexpr const Item* find_by_name(std::string_view name) {
    // A linear scan over all 77 rows, which returns the first row whose name matches exactly.
    for (const Item& it : ITEMS)
        if (name == it.name) return &it;
    return nullptr;
}

// The name of a use kind as written in the item table ("" for none).
constexpr std::string_view use_kind_name(UseKind u) {
    switch (u) {
        case UseKind::ignite: return "ignite";
        case UseKind::bow: return "bow";
        case UseKind::bucket: return "bucket";
        case UseKind::egg: return "egg";
        case UseKind::seeds: return "seeds";
        case UseKind::hoe: return "hoe";
        case UseKind::redstone: return "redstone";
        case UseKind::none: break;
    }
    return "";
}

// "item_<name>" -> tile for every item; merged into the terrain atlas table.
const std::unordered_map<std::string, int>& TILE_NAMES();

}  // namespace items
}  // namespace tv
