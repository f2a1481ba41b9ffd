/*
 * Builds the creative catalog's nine id lists at compile time, names them in CATEGORIES and
 * answers lookups over them. display_name turns a registry name into a label, all_ids flattens the
 * categories once into a list without repeats, and search scans that list, matching the query
 * against each label and decimal id. A lookup by category name is a linear scan of CATEGORIES, so
 * an unknown name yields an empty span.
 */
#include "items/catalog.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"

#include <algorithm>
#include <set>

namespace tv::catalog {
namespace {

using items::armor_id;
using items::tool_id;

constexpr std::array BLOCKS_IDS = {
    GRASS,     DIRT,       STONE,          COBBLESTONE, SAND,       GRAVEL,     SANDSTONE,  LOG_OAK,
    LOG_SPRUCE, LOG_BIRCH, PLANKS,         LEAVES_OAK,  LEAVES_SPRUCE, LEAVES_BIRCH, GLASS, WOOL,
    BRICKS,    SNOW_LAYER, ICE,            MYCELIUM,    CRAFTING_TABLE, FURNACE, BED,       BEDROCK,
    CHEST,     TORCH,      LADDER,         TNT,         FARMLAND,   SLAB_STONE, SLAB_COBBLE, SLAB_WOOD,
    FENCE,     FENCE_GATE, DOOR_CLOSED,    TRAPDOOR_CLOSED};

constexpr std::array ORES_IDS = {COAL_ORE, IRON_ORE,   GOLD_ORE, DIAMOND_ORE, REDSTONE_ORE, LAPIS_ORE,
                                 COAL,     CHARCOAL,   IRON_INGOT, GOLD_INGOT, DIAMOND,     STICK,
                                 LEATHER,  FEATHER,    BONE,     GUNPOWDER};

// Tool types 0..2 fill blocks of five tiers each: type 2, tier 3 lands at 2 * 5 + 3 = 13, and the
// last, type 2, tier 4, at 14.
constexpr std::array<int, 15> make_tools() {
    std::array<int, 15> ids{};
    for (int type = 0; type < 3; ++type)
        for (int tier = 0; tier < 5; ++tier) ids[type * 5 + tier] = tool_id(type, tier);
    return ids;
}
constexpr std::array<int, 15> TOOLS_IDS = make_tools();

// Indices 0..4 take the five tiers of tool type 3, 5 and 6 the bow and arrow, and 7..22 the armour
// ids of four m by four s at 7 + m * 4 + s, so m = 3, s = 3 lands at 22, the last of the 23.
constexpr std::array<int, 23> make_weapons() {
    std::array<int, 23> ids{};
    for (int tier = 0; tier < 5; ++tier) ids[tier] = tool_id(3, tier);
    ids[5] = BOW;
    ids[6] = ARROW;
    for (int m = 0; m < 4; ++m)
        for (int s = 0; s < 4; ++s) ids[7 + m * 4 + s] = armor_id(m, s);
    return ids;
}
constexpr std::array<int, 23> WEAPONS_IDS = make_weapons();

constexpr std::array FOOD_IDS = {RAW_PORK, COOKED_PORK, BREAD, WHEAT, WHEAT_SEEDS};

constexpr std::array NETHER_IDS = {NETHERRACK, SOUL_SAND,    SOUL_SOIL, GLOWSTONE,     MAGMA_BLOCK,
                                   BASALT,     BLACKSTONE,   NETHER_BRICK, OBSIDIAN,    LAVA,
                                   NETHER_PORTAL, NETHER_QUARTZ_ORE, NETHER_QUARTZ};

constexpr std::array REDSTONE_IDS = {REDSTONE_WIRE, LEVER_OFF, BUTTON_OFF, PLATE_OFF, RTORCH_ON, LAMP_OFF, REDSTONE};

constexpr std::array UTILITY_IDS = {FLINT_AND_STEEL, BUCKET, WATER_BUCKET, LAVA_BUCKET, HOE};

// Fourteen consecutive ids counting up from EGG_ID_BASE.
constexpr std::array<int, 14> make_eggs() {
    std::array<int, 14> ids{};
    for (int i = 0; i < 14; ++i) ids[i] = EGG_ID_BASE + i;
    return ids;
}
constexpr std::array<int, 14> SPECIAL_IDS = make_eggs();

// Plain ASCII helpers that use no locale, so a name gives the same label everywhere; bytes outside
// A..Z and a..z pass through unchanged.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Each span views one of the constant arrays above, which live for the whole program, so the spans
// stay valid.
constinit const std::array<Category, 9> CATEGORIES = {{
    {"Blocks", BLOCKS_IDS},
    {"Ores & Materials", ORES_IDS},
    {"Tools", TOOLS_IDS},
    {"Weapons & Armor", WEAPONS_IDS},
    {"Food", FOOD_IDS},
    {"Nether", NETHER_IDS},
    {"Redstone", REDSTONE_IDS},
    {"Utility", UTILITY_IDS},
    {"Special", SPECIAL_IDS},
}};

constinit const std::array<std::string_view, 9> CATEGORY_NAMES = {
    "Blocks", "Ores & Materials", "Tools", "Weapons & Armor", "Food", "Nether", "Redstone", "Utility", "Special"};

std::string display_name(int id) {
    std::string raw;
    // Ids from ITEM_BASE up are looked up as items and lower ids as blocks; an id that is not
    // registered falls back to a prefix plus its decimal number.
    if (id >= ITEM_BASE) {
        const Item* it = items::get(id);
        raw = it ? it->name : "item_" + std::to_string(id);
    } else {
        const Block* b = blocks::get(id);
        raw = b ? b->name : "block_" + std::to_string(id);
    }
    std::string out;
    out.reserve(raw.size());
    // prev starts as a blank so the first letter is raised; a letter after a letter is lowered and
    // any other letter raised, so "item_5" gives "Item 5" and "a1b" gives "A1B".
    char prev = ' ';
    for (char c : raw) {
        if (c == '_') c = ' ';
        out.push_back(is_letter(c) ? (is_letter(prev) ? lower(c) : upper(c)) : c);
        prev = c;
    }
    return out;
}

std::span<const int> items_in(std::string_view category) {
    for (const Category& c : CATEGORIES)
        if (c.name == category) return c.ids;
    return {};
}

const std::vector<int>& all_ids() {
    // Built on the first call and kept for the program's life; the set drops an id seen in an
    // earlier category, so a repeated id keeps its first place.
    static const std::vector<int> ids = [] {
        std::vector<int> out;
        std::set<int> seen;
        for (const Category& c : CATEGORIES)
            for (int id : c.ids)
                if (seen.insert(id).second) out.push_back(id);
        return out;
    }();
    return ids;
}

// Blanks are trimmed from both ends first, so "  stone " searches for "stone" and a query of
// blanks only finds nothing.
std::vector<int> search(std::string_view query) {
    while (!query.empty() && is_space(query.front())) query.remove_prefix(1);
    while (!query.empty() && is_space(query.back())) query.remove_suffix(1);
    std::vector<int> found;
    if (query.empty()) return found;
    std::string q(query);
    // Query and label are both lower-cased, so case never matters; the id is matched as decimal
    // text, so "12" finds id 12 and also 112 or 120. Every label is rebuilt on each call.
    std::transform(q.begin(), q.end(), q.begin(), lower);
    for (int id : all_ids()) {
        std::string name = display_name(id);
        std::transform(name.begin(), name.end(), name.begin(), lower);
        if (name.find(q) != std::string::npos || std::to_string(id).find(q) != std::string::npos) found.push_back(id);
    }
    return found;
}

}  // namespace tv::catalog
