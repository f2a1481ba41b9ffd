/*
 * Block ids, the Block records and the MINING rules are plain constexpr data that make_tables
 * folds into one Tables value at compile time. It first fills every id 0..255 with defaults, then
 * overwrites the ids that have a record, a rule or a hand-set override. The exported per-id
 * references all point into that single TABLES object, so a lookup is one array index with no
 * runtime set-up. The small functions at the end answer what the tables do not: set membership,
 * crop stage, toggle partner, record by id or name, and box by id.
 */
#pragma once
// The block vocabulary: fixed block ids, one record per registered block and the 256-entry
// per-id tables that the rest of the game reads. Everything here is built at compile time,
// is read-only and trivially destructible, so worker threads may read it at any moment.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tv {

// Every id must lie in 0..255 because make_tables indexes 256-entry arrays with it, and gaps such
// as 6, 8 and 10 are simply ids without a record. AIR has no record or rule, so id 0 keeps every
// default: not rendered, solid or opaque, hardness -1.0, drop 0, and get(AIR) returns nullptr.
inline constexpr int AIR = 0;
inline constexpr int STONE = 1;
inline constexpr int GRASS = 2;
inline constexpr int DIRT = 3;
inline constexpr int COBBLESTONE = 4;
inline constexpr int PLANKS = 5;
inline constexpr int BEDROCK = 7;
inline constexpr int WATER = 9;
inline constexpr int LAVA = 11;
inline constexpr int SAND = 12;
inline constexpr int GRAVEL = 13;
inline constexpr int GOLD_ORE = 14;
inline constexpr int IRON_ORE = 15;
inline constexpr int COAL_ORE = 16;
inline constexpr int LOG_OAK = 17;
inline constexpr int LEAVES_OAK = 18;
inline constexpr int GLASS = 20;
inline constexpr int LAPIS_ORE = 21;
inline constexpr int SANDSTONE = 24;
inline constexpr int BED = 26;
inline constexpr int WOOL = 35;
inline constexpr int BRICKS = 45;
inline constexpr int OBSIDIAN = 49;
inline constexpr int DIAMOND_ORE = 56;
inline constexpr int CRAFTING_TABLE = 58;
inline constexpr int FURNACE = 61;
inline constexpr int REDSTONE_ORE = 73;
inline constexpr int SNOW_LAYER = 78;
inline constexpr int ICE = 79;
inline constexpr int NETHERRACK = 87;
inline constexpr int SOUL_SAND = 88;
inline constexpr int GLOWSTONE = 89;
inline constexpr int NETHER_PORTAL = 90;
inline constexpr int MYCELIUM = 110;
inline constexpr int MAGMA_BLOCK = 111;
inline constexpr int BASALT = 112;
inline constexpr int BLACKSTONE = 113;
inline constexpr int SOUL_SOIL = 114;
inline constexpr int NETHER_QUARTZ_ORE = 115;
inline constexpr int NETHER_BRICK = 116;
inline constexpr int TORCH = 117;
inline constexpr int CHEST = 118;
inline constexpr int TNT = 119;
inline constexpr int LADDER = 120;
inline constexpr int FARMLAND = 121;
// Each growth stage is its own id, and crop_stage maps them back to 0..3 through CROP_STAGES
// rather than by arithmetic on the ids.
inline constexpr int WHEAT_0 = 122;
inline constexpr int WHEAT_1 = 123;
inline constexpr int WHEAT_2 = 124;
inline constexpr int WHEAT_3 = 125;
inline constexpr int SLAB_STONE = 126;
inline constexpr int SLAB_COBBLE = 127;
inline constexpr int SLAB_WOOD = 128;
inline constexpr int FENCE = 129;
inline constexpr int FENCE_GATE = 130;
// Open and closed, or on and off, states are separate ids, and MINING makes each pair drop one
// chosen state: breaking DOOR_OPEN drops DOOR_CLOSED and RTORCH_OFF drops RTORCH_ON.
inline constexpr int FENCE_GATE_OPEN = 131;
inline constexpr int DOOR_CLOSED = 132;
inline constexpr int DOOR_OPEN = 133;
inline constexpr int TRAPDOOR_CLOSED = 134;
inline constexpr int TRAPDOOR_OPEN = 135;
inline constexpr int REDSTONE_WIRE = 136;
inline constexpr int LEVER_OFF = 137;
inline constexpr int LEVER_ON = 138;
inline constexpr int BUTTON_OFF = 139;
inline constexpr int BUTTON_ON = 140;
inline constexpr int PLATE_OFF = 141;
inline constexpr int PLATE_ON = 142;
inline constexpr int RTORCH_ON = 143;
inline constexpr int RTORCH_OFF = 144;
inline constexpr int LAMP_OFF = 145;
inline constexpr int LAMP_ON = 146;
// These ids sit well above the rest but still fit the 256-entry tables.
inline constexpr int LOG_SPRUCE = 200;
inline constexpr int LOG_BIRCH = 201;
inline constexpr int LEAVES_SPRUCE = 202;
inline constexpr int LEAVES_BIRCH = 203;

// A block's model value goes into Block::model and the MODEL table, and make_tables gives every
// REGISTRY record that uses MODEL_BOX a box, which box_of returns.
inline constexpr int MODEL_CUBE = 0;
inline constexpr int MODEL_CROSS = 1;
inline constexpr int MODEL_BOX = 2;

// Tool kinds. The numbering of the four real tools matches the item registry's tool type
// index (pickaxe 0, axe 1, shovel 2, sword 3); `none` marks blocks any hand mines alike.
enum class ToolType : std::int8_t { none = -1, pickaxe = 0, axe = 1, shovel = 2, sword = 3 };

// Item ids that blocks drop (the item registry holds the items themselves).
inline constexpr int ITEM_NETHER_QUARTZ_DROP = 295;
// Drops above 255 name items rather than blocks, so DROP holds plain ints that may be either:
// REDSTONE_ORE drops 329.
inline constexpr int ITEM_REDSTONE_DROP = 329;

// Each REGISTRY initializer spells out all ten fields by position, so reordering fields here
// changes every record. solid, opaque and transparent are independent: leaves are solid, not
// opaque and transparent, while slabs are solid but neither opaque nor transparent.
struct Block {
    int id;
    // name is the key find_by_name matches. top, bottom and side are tile names copied unchanged
    // into TILE_TOP, TILE_BOTTOM and TILE_SIDE, and many blocks share one tile, e.g. slabs, fences
    // and plates using "planks_oak".
    const char* name;
    const char* top;
    const char* bottom;
    const char* side;
    bool solid = true;
    bool opaque = true;
    bool transparent = false;
    // Shown records use 0 to 15: torch 14, redstone torch 7, lamp on 15.
    int light_emission = 0;
    int model = MODEL_CUBE;
};

namespace blocks {

// A record's position here is what registry_index stores and get() returns. LAVA is the eighth
// record, so registry_index[11] is 7 and get(LAVA) is &REGISTRY[7]. A new block needs an id, a
// record here, a rule in MINING and a larger array size.
inline constexpr std::array<Block, 73> REGISTRY = {{
    {STONE, "stone", "stone", "stone", "stone", true, true, false, 0, MODEL_CUBE},
    {GRASS, "grass", "grass_top", "dirt", "grass_side", true, true, false, 0, MODEL_CUBE},
    {DIRT, "dirt", "dirt", "dirt", "dirt", true, true, false, 0, MODEL_CUBE},
    {COBBLESTONE, "cobblestone", "cobblestone", "cobblestone", "cobblestone", true, true, false, 0, MODEL_CUBE},
    {PLANKS, "planks", "planks_oak", "planks_oak", "planks_oak", true, true, false, 0, MODEL_CUBE},
    {BEDROCK, "bedrock", "bedrock", "bedrock", "bedrock", true, true, false, 0, MODEL_CUBE},
    {WATER, "water", "water", "water", "water", false, false, true, 0, MODEL_CUBE},
    {LAVA, "lava", "lava", "lava", "lava", false, false, true, 15, MODEL_CUBE},
    {SAND, "sand", "sand", "sand", "sand", true, true, false, 0, MODEL_CUBE},
    {GRAVEL, "gravel", "gravel", "gravel", "gravel", true, true, false, 0, MODEL_CUBE},
    {GOLD_ORE, "gold_ore", "gold_ore", "gold_ore", "gold_ore", true, true, false, 0, MODEL_CUBE},
    {IRON_ORE, "iron_ore", "iron_ore", "iron_ore", "iron_ore", true, true, false, 0, MODEL_CUBE},
    {COAL_ORE, "coal_ore", "coal_ore", "coal_ore", "coal_ore", true, true, false, 0, MODEL_CUBE},
    {LOG_OAK, "log_oak", "log_oak_top", "log_oak_top", "log_oak_side", true, true, false, 0, MODEL_CUBE},
    {LEAVES_OAK, "leaves_oak", "leaves_oak", "leaves_oak", "leaves_oak", true, false, true, 0, MODEL_CUBE},
    {GLASS, "glass", "glass", "glass", "glass", true, false, true, 0, MODEL_CUBE},
    {LAPIS_ORE, "lapis_ore", "lapis_ore", "lapis_ore", "lapis_ore", true, true, false, 0, MODEL_CUBE},
    {SANDSTONE, "sandstone", "sandstone_top", "sandstone_bottom", "sandstone_side", true, true, false, 0, MODEL_CUBE},
    {BED, "bed", "bed", "bed", "bed", true, true, false, 0, MODEL_CUBE},
    {WOOL, "wool", "wool", "wool", "wool", true, true, false, 0, MODEL_CUBE},
    {BRICKS, "bricks", "bricks", "bricks", "bricks", true, true, false, 0, MODEL_CUBE},
    {OBSIDIAN, "obsidian", "obsidian", "obsidian", "obsidian", true, true, false, 0, MODEL_CUBE},
    {DIAMOND_ORE, "diamond_ore", "diamond_ore", "diamond_ore", "diamond_ore", true, true, false, 0, MODEL_CUBE},
    {CRAFTING_TABLE, "crafting_table", "crafting_table_top", "planks_oak", "crafting_table_side", true, true, false, 0, MODEL_CUBE},
    {FURNACE, "furnace", "furnace_top", "furnace_top", "furnace_front", true, true, false, 0, MODEL_CUBE},
    {REDSTONE_ORE, "redstone_ore", "redstone_ore", "redstone_ore", "redstone_ore", true, true, false, 0, MODEL_CUBE},
    {SNOW_LAYER, "snow", "snow", "snow", "snow", true, true, false, 0, MODEL_CUBE},
    {ICE, "ice", "ice", "ice", "ice", true, false, true, 0, MODEL_CUBE},
    {NETHERRACK, "netherrack", "netherrack", "netherrack", "netherrack", true, true, false, 0, MODEL_CUBE},
    {SOUL_SAND, "soul_sand", "soul_sand", "soul_sand", "soul_sand", true, true, false, 0, MODEL_CUBE},
    {GLOWSTONE, "glowstone", "glowstone", "glowstone", "glowstone", true, true, false, 15, MODEL_CUBE},
    {NETHER_PORTAL, "nether_portal", "nether_portal", "nether_portal", "nether_portal", false, false, true, 11, MODEL_CUBE},
    {MYCELIUM, "mycelium", "mycelium_top", "dirt", "mycelium_side", true, true, false, 0, MODEL_CUBE},
    {MAGMA_BLOCK, "magma_block", "magma_block", "magma_block", "magma_block", true, true, false, 3, MODEL_CUBE},
    {BASALT, "basalt", "basalt", "basalt", "basalt", true, true, false, 0, MODEL_CUBE},
    {BLACKSTONE, "blackstone", "blackstone", "blackstone", "blackstone", true, true, false, 0, MODEL_CUBE},
    {SOUL_SOIL, "soul_soil", "soul_soil", "soul_soil", "soul_soil", true, true, false, 0, MODEL_CUBE},
    {NETHER_QUARTZ_ORE, "nether_quartz_ore", "nether_quartz_ore", "nether_quartz_ore", "nether_quartz_ore", true, true, false, 0, MODEL_CUBE},
    {NETHER_BRICK, "nether_brick", "nether_brick", "nether_brick", "nether_brick", true, true, false, 0, MODEL_CUBE},
    {TORCH, "torch", "torch", "torch", "torch", false, false, true, 14, MODEL_CROSS},
    {CHEST, "chest", "chest_top", "chest_top", "chest_side", true, true, false, 0, MODEL_CUBE},
    {TNT, "tnt", "tnt_top", "tnt_bottom", "tnt_side", true, true, false, 0, MODEL_CUBE},
    {LADDER, "ladder", "ladder", "ladder", "ladder", false, false, true, 0, MODEL_CROSS},
    {FARMLAND, "farmland", "farmland", "dirt", "dirt", true, true, false, 0, MODEL_CUBE},
    {WHEAT_0, "wheat_0", "crop_0", "crop_0", "crop_0", false, false, true, 0, MODEL_CROSS},
    {WHEAT_1, "wheat_1", "crop_1", "crop_1", "crop_1", false, false, true, 0, MODEL_CROSS},
    {WHEAT_2, "wheat_2", "crop_2", "crop_2", "crop_2", false, false, true, 0, MODEL_CROSS},
    {WHEAT_3, "wheat_3", "crop_3", "crop_3", "crop_3", false, false, true, 0, MODEL_CROSS},
    {SLAB_STONE, "slab_stone", "stone", "stone", "stone", true, false, false, 0, MODEL_BOX},
    {SLAB_COBBLE, "slab_cobble", "cobblestone", "cobblestone", "cobblestone", true, false, false, 0, MODEL_BOX},
    {SLAB_WOOD, "slab_wood", "planks_oak", "planks_oak", "planks_oak", true, false, false, 0, MODEL_BOX},
    {FENCE, "fence", "planks_oak", "planks_oak", "planks_oak", true, false, false, 0, MODEL_BOX},
    {FENCE_GATE, "fence_gate", "planks_oak", "planks_oak", "planks_oak", true, false, false, 0, MODEL_BOX},
    {FENCE_GATE_OPEN, "fence_gate_open", "planks_oak", "planks_oak", "planks_oak", false, false, false, 0, MODEL_BOX},
    {DOOR_CLOSED, "door", "door", "door", "door", true, false, false, 0, MODEL_BOX},
    {DOOR_OPEN, "door_open", "door", "door", "door", false, false, false, 0, MODEL_BOX},
    {TRAPDOOR_CLOSED, "trapdoor", "trapdoor", "trapdoor", "trapdoor", true, false, false, 0, MODEL_BOX},
    {TRAPDOOR_OPEN, "trapdoor_open", "trapdoor", "trapdoor", "trapdoor", false, false, false, 0, MODEL_BOX},
    {REDSTONE_WIRE, "redstone_wire", "redstone_wire", "redstone_wire", "redstone_wire", false, false, false, 0, MODEL_BOX},
    {LEVER_OFF, "lever", "lever", "lever", "lever", false, false, false, 0, MODEL_BOX},
    {LEVER_ON, "lever_on", "lever", "lever", "lever", false, false, false, 0, MODEL_BOX},
    {BUTTON_OFF, "button", "button", "button", "button", false, false, false, 0, MODEL_BOX},
    {BUTTON_ON, "button_on", "button", "button", "button", false, false, false, 0, MODEL_BOX},
    {PLATE_OFF, "pressure_plate", "planks_oak", "planks_oak", "planks_oak", false, false, false, 0, MODEL_BOX},
    {PLATE_ON, "pressure_plate_on", "planks_oak", "planks_oak", "planks_oak", false, false, false, 0, MODEL_BOX},
    {RTORCH_ON, "redstone_torch", "redstone_torch", "redstone_torch", "redstone_torch", false, false, true, 7, MODEL_CROSS},
    {RTORCH_OFF, "redstone_torch_off", "redstone_torch_off", "redstone_torch_off", "redstone_torch_off", false, false, true, 0, MODEL_CROSS},
    {LAMP_OFF, "redstone_lamp", "redstone_lamp_off", "redstone_lamp_off", "redstone_lamp_off", true, true, false, 0, MODEL_CUBE},
    {LAMP_ON, "redstone_lamp_on", "redstone_lamp_on", "redstone_lamp_on", "redstone_lamp_on", true, true, false, 15, MODEL_CUBE},
    {LOG_SPRUCE, "log_spruce", "log_oak_top", "log_oak_top", "log_spruce_side", true, true, false, 0, MODEL_CUBE},
    {LOG_BIRCH, "log_birch", "log_oak_top", "log_oak_top", "log_birch_side", true, true, false, 0, MODEL_CUBE},
    {LEAVES_SPRUCE, "leaves_spruce", "leaves_spruce", "leaves_spruce", "leaves_spruce", true, false, true, 0, MODEL_CUBE},
    {LEAVES_BIRCH, "leaves_birch", "leaves_oak", "leaves_oak", "leaves_oak", true, false, true, 0, MODEL_CUBE},
}};

// A rule overrides the four mining tables for one id. Hardness -1.0 equals the default for ids
// without a rule, and the rules also give it to bedrock, water, lava and the nether portal.
struct MiningRule {
    int id;
    double hardness;
    int drop;
    ToolType tool;
    int level;
};

// MINING is matched by id, not by position, so its order need not follow REGISTRY. An id with no
// rule keeps hardness -1.0, drops itself, has tool none and has level -1.
inline constexpr std::array<MiningRule, 73> MINING = {{
    {STONE, 1.5, COBBLESTONE, ToolType::pickaxe, 0},
    {GRASS, 0.6, DIRT, ToolType::shovel, -1},
    {DIRT, 0.5, DIRT, ToolType::shovel, -1},
    {COBBLESTONE, 2.0, COBBLESTONE, ToolType::pickaxe, 0},
    {PLANKS, 2.0, PLANKS, ToolType::axe, -1},
    {BEDROCK, -1.0, BEDROCK, ToolType::none, -1},
    {WATER, -1.0, WATER, ToolType::none, -1},
    {LAVA, -1.0, LAVA, ToolType::none, -1},
    {SAND, 0.5, SAND, ToolType::shovel, -1},
    {GRAVEL, 0.6, GRAVEL, ToolType::shovel, -1},
    {GOLD_ORE, 3.0, GOLD_ORE, ToolType::pickaxe, 2},
    {IRON_ORE, 3.0, IRON_ORE, ToolType::pickaxe, 1},
    {COAL_ORE, 3.0, COAL_ORE, ToolType::pickaxe, 0},
    {LOG_OAK, 2.0, LOG_OAK, ToolType::axe, -1},
    {LEAVES_OAK, 0.2, 0, ToolType::none, -1},
    {GLASS, 0.3, 0, ToolType::none, -1},
    {LAPIS_ORE, 3.0, LAPIS_ORE, ToolType::pickaxe, 1},
    {SANDSTONE, 0.8, SANDSTONE, ToolType::pickaxe, 0},
    {BED, 0.2, BED, ToolType::none, -1},
    {WOOL, 0.8, WOOL, ToolType::none, -1},
    {BRICKS, 2.0, BRICKS, ToolType::pickaxe, -1},
    {OBSIDIAN, 50.0, OBSIDIAN, ToolType::pickaxe, 3},
    {DIAMOND_ORE, 3.0, DIAMOND_ORE, ToolType::pickaxe, 2},
    {CRAFTING_TABLE, 2.5, CRAFTING_TABLE, ToolType::axe, -1},
    {FURNACE, 3.5, FURNACE, ToolType::pickaxe, 0},
    {REDSTONE_ORE, 3.0, ITEM_REDSTONE_DROP, ToolType::pickaxe, 2},
    {SNOW_LAYER, 0.1, 0, ToolType::shovel, -1},
    {ICE, 0.5, 0, ToolType::pickaxe, -1},
    {NETHERRACK, 0.4, NETHERRACK, ToolType::pickaxe, -1},
    {SOUL_SAND, 0.5, SOUL_SAND, ToolType::shovel, -1},
    {GLOWSTONE, 0.3, GLOWSTONE, ToolType::none, -1},
    {NETHER_PORTAL, -1.0, 0, ToolType::none, -1},
    {MYCELIUM, 0.6, DIRT, ToolType::shovel, -1},
    {MAGMA_BLOCK, 0.5, MAGMA_BLOCK, ToolType::pickaxe, -1},
    {BASALT, 1.25, BASALT, ToolType::pickaxe, -1},
    {BLACKSTONE, 1.5, BLACKSTONE, ToolType::pickaxe, -1},
    {SOUL_SOIL, 0.5, SOUL_SOIL, ToolType::shovel, -1},
    {NETHER_QUARTZ_ORE, 3.0, ITEM_NETHER_QUARTZ_DROP, ToolType::pickaxe, 0},
    {NETHER_BRICK, 2.0, NETHER_BRICK, ToolType::pickaxe, -1},
    {TORCH, 0.0, TORCH, ToolType::none, -1},
    {CHEST, 2.5, CHEST, ToolType::none, -1},
    {TNT, 0.0, TNT, ToolType::none, -1},
    {LADDER, 0.4, LADDER, ToolType::none, -1},
    {FARMLAND, 0.6, DIRT, ToolType::none, -1},
    {WHEAT_0, 0.0, 0, ToolType::none, -1},
    {WHEAT_1, 0.0, 0, ToolType::none, -1},
    {WHEAT_2, 0.0, 0, ToolType::none, -1},
    {WHEAT_3, 0.0, 0, ToolType::none, -1},
    {SLAB_STONE, 1.5, SLAB_STONE, ToolType::none, -1},
    {SLAB_COBBLE, 1.5, SLAB_COBBLE, ToolType::none, -1},
    {SLAB_WOOD, 2.0, SLAB_WOOD, ToolType::none, -1},
    {FENCE, 2.0, FENCE, ToolType::none, -1},
    {FENCE_GATE, 2.0, FENCE_GATE, ToolType::none, -1},
    {FENCE_GATE_OPEN, 2.0, FENCE_GATE, ToolType::none, -1},
    {DOOR_CLOSED, 2.0, DOOR_CLOSED, ToolType::none, -1},
    {DOOR_OPEN, 2.0, DOOR_CLOSED, ToolType::none, -1},
    {TRAPDOOR_CLOSED, 2.0, TRAPDOOR_CLOSED, ToolType::none, -1},
    {TRAPDOOR_OPEN, 2.0, TRAPDOOR_CLOSED, ToolType::none, -1},
    {REDSTONE_WIRE, 0.0, REDSTONE_WIRE, ToolType::none, -1},
    {LEVER_OFF, 0.3, LEVER_OFF, ToolType::none, -1},
    {LEVER_ON, 0.3, LEVER_OFF, ToolType::none, -1},
    {BUTTON_OFF, 0.3, BUTTON_OFF, ToolType::none, -1},
    {BUTTON_ON, 0.3, BUTTON_OFF, ToolType::none, -1},
    {PLATE_OFF, 0.3, PLATE_OFF, ToolType::none, -1},
    {PLATE_ON, 0.3, PLATE_OFF, ToolType::none, -1},
    {RTORCH_ON, 0.0, RTORCH_ON, ToolType::none, -1},
    {RTORCH_OFF, 0.0, RTORCH_ON, ToolType::none, -1},
    {LAMP_OFF, 0.3, LAMP_OFF, ToolType::none, -1},
    {LAMP_ON, 0.3, LAMP_OFF, ToolType::none, -1},
    {LOG_SPRUCE, 2.0, LOG_SPRUCE, ToolType::axe, -1},
    {LOG_BIRCH, 2.0, LOG_BIRCH, ToolType::axe, -1},
    {LEAVES_SPRUCE, 0.2, 0, ToolType::none, -1},
    {LEAVES_BIRCH, 0.2, 0, ToolType::none, -1},
}};

// Every shown box lies within 0..1 on each axis with x0<x1, y0<y1 and z0<z1; the fence post, for
// example, spans 0.375..0.625 in x and z and the full height.
struct Box {
    double x0, y0, z0, x1, y1, z1;
};

// The {} initializers start every entry false, 0, 0.0 or nullptr, and make_tables then writes only
// where that is not wanted, so an unregistered id has nullptr tile names and false flags.
struct Tables {
    std::array<bool, 256> is_opaque{};
    std::array<bool, 256> is_solid{};
    std::array<bool, 256> is_rendered{};
    std::array<bool, 256> is_transparent{};
    std::array<const char*, 256> tile_top{};
    std::array<const char*, 256> tile_bottom{};
    std::array<const char*, 256> tile_side{};
    std::array<int, 256> model{};
    std::array<int, 256> light_emission{};
    // This is 1.0 for every id except the three slabs, which make_tables sets to 0.5.
    std::array<double, 256> collide_top{};
    std::array<double, 256> hardness{};
    std::array<int, 256> drop{};
    std::array<ToolType, 256> harvest_tool{};
    std::array<int, 256> harvest_level{};
    std::array<bool, 256> is_targetable{};
    std::array<std::int16_t, 256> registry_index{};  // -1 when unregistered
    std::array<bool, 256> has_box{};
    std::array<Box, 256> box{};
};

// The steps run in a fixed order: defaults, registry records, slab tops, mining rules,
// targetability, boxes. The targetability pass must follow the registry pass because it reads
// is_rendered and is_solid.
constexpr Tables make_tables() {
    Tables t;
    // Only fields whose default is not zero are written here; the others keep the zero state from
    // Tables.
    for (int i = 0; i < 256; ++i) {
        t.model[i] = MODEL_CUBE;
        t.collide_top[i] = 1.0;
        t.hardness[i] = -1.0;
        // An id with no mining rule drops its own id, so AIR's drop is 0.
        t.drop[i] = i;
        t.harvest_tool[i] = ToolType::none;
        t.harvest_level[i] = -1;
        t.registry_index[i] = -1;
    }
    // r fits int16_t with 73 records. If two records shared an id, the later one would win in
    // every table.
    for (std::size_t r = 0; r < REGISTRY.size(); ++r) {
        const Block& b = REGISTRY[r];
        t.is_opaque[b.id] = b.opaque;
        t.is_solid[b.id] = b.solid;
        t.is_transparent[b.id] = b.transparent;
        t.tile_top[b.id] = b.top;
        t.tile_bottom[b.id] = b.bottom;
        t.tile_side[b.id] = b.side;
        t.model[b.id] = b.model;
        t.light_emission[b.id] = b.light_emission;
        // is_rendered is true exactly for ids that have a record, so it also means "registered".
        t.is_rendered[b.id] = true;
        t.registry_index[b.id] = static_cast<std::int16_t>(r);
    }
    // Slabs stop at half height here and in their box (y1 0.5) alike.
    t.collide_top[SLAB_STONE] = 0.5;
    t.collide_top[SLAB_COBBLE] = 0.5;
    t.collide_top[SLAB_WOOD] = 0.5;
    for (const MiningRule& m : MINING) {
        t.hardness[m.id] = m.hardness;
        t.drop[m.id] = m.drop;
        t.harvest_tool[m.id] = m.tool;
        t.harvest_level[m.id] = m.level;
    }
    // Rendered and solid makes a block targetable: STONE is, while WATER (not solid) and AIR (not
    // rendered) are not.
    for (int i = 0; i < 256; ++i) t.is_targetable[i] = t.is_rendered[i] && t.is_solid[i];
    // These rendered but non-solid blocks are made targetable as well; WATER, LAVA and
    // NETHER_PORTAL are not listed and stay untargetable.
    for (int id : {TORCH, LADDER, WHEAT_0, WHEAT_1, WHEAT_2, WHEAT_3, DOOR_OPEN, FENCE_GATE_OPEN,
                    TRAPDOOR_OPEN, REDSTONE_WIRE, LEVER_OFF, LEVER_ON, BUTTON_OFF, BUTTON_ON, PLATE_OFF,
                    PLATE_ON, RTORCH_ON, RTORCH_OFF})
        t.is_targetable[id] = true;

    // set_box writes both has_box and box, and box_of reads them together.
    auto set_box = [&t](int id, Box b) {
        t.has_box[id] = true;
        t.box[id] = b;
    };
    for (int id : {SLAB_STONE, SLAB_COBBLE, SLAB_WOOD}) set_box(id, {0, 0, 0, 1, 0.5, 1});
    set_box(FENCE, {0.375, 0, 0.375, 0.625, 1.0, 0.625});
    set_box(FENCE_GATE, {0.0, 0.25, 0.42, 1.0, 0.95, 0.58});
    set_box(FENCE_GATE_OPEN, {0.0, 0.25, 0.42, 0.18, 0.95, 0.58});
    set_box(DOOR_CLOSED, {0, 0, 0, 1, 1, 0.19});
    set_box(DOOR_OPEN, {0, 0, 0, 0.19, 1, 1});
    // A closed trapdoor fills the top 0.19 of the cell, and the open one takes the same box as a
    // closed door.
    set_box(TRAPDOOR_CLOSED, {0, 0.81, 0, 1, 1, 1});
    set_box(TRAPDOOR_OPEN, {0, 0, 0, 1, 1, 0.19});
    set_box(REDSTONE_WIRE, {0, 0, 0, 1, 0.06, 1});
    set_box(PLATE_OFF, {0.06, 0, 0.06, 0.94, 0.08, 0.94});
    // A pressed plate is 0.05 tall against 0.08 unpressed.
    set_box(PLATE_ON, {0.06, 0, 0.06, 0.94, 0.05, 0.94});
    for (int id : {LEVER_OFF, LEVER_ON}) set_box(id, {0.35, 0, 0.35, 0.65, 0.55, 0.65});
    for (int id : {BUTTON_OFF, BUTTON_ON}) set_box(id, {0.35, 0.1, 0.35, 0.65, 0.4, 0.5});
    return t;
}

// The compiler evaluates this once, so TABLES needs no runtime initialisation and has no start-up
// order to respect.
inline constexpr Tables TABLES = make_tables();

}  // namespace blocks

// Per-id tables, indexed by block id 0..255.
inline constexpr const std::array<bool, 256>& IS_OPAQUE = blocks::TABLES.is_opaque;
// Each name is a reference into TABLES, not a copy, so IS_SOLID[id] and
// blocks::TABLES.is_solid[id] are the same object; the index must be in 0..255.
inline constexpr const std::array<bool, 256>& IS_SOLID = blocks::TABLES.is_solid;
inline constexpr const std::array<bool, 256>& IS_RENDERED = blocks::TABLES.is_rendered;
inline constexpr const std::array<bool, 256>& IS_TRANSPARENT = blocks::TABLES.is_transparent;
inline constexpr const std::array<const char*, 256>& TILE_TOP = blocks::TABLES.tile_top;
inline constexpr const std::array<const char*, 256>& TILE_BOTTOM = blocks::TABLES.tile_bottom;
inline constexpr const std::array<const char*, 256>& TILE_SIDE = blocks::TABLES.tile_side;
inline constexpr const std::array<int, 256>& MODEL = blocks::TABLES.model;
inline constexpr const std::array<int, 256>& LIGHT_EMISSION = blocks::TABLES.light_emission;
inline constexpr const std::array<double, 256>& COLLIDE_TOP = blocks::TABLES.collide_top;
inline constexpr const std::array<double, 256>& HARDNESS = blocks::TABLES.hardness;
inline constexpr const std::array<int, 256>& DROP = blocks::TABLES.drop;
inline constexpr const std::array<ToolType, 256>& HARVEST_TOOL = blocks::TABLES.harvest_tool;
inline constexpr const std::array<int, 256>& HARVEST_LEVEL = blocks::TABLES.harvest_level;
inline constexpr const std::array<bool, 256>& IS_TARGETABLE = blocks::TABLES.is_targetable;

// Block sets. Membership tests take any int; ids outside 0..255 are members of nothing.
inline constexpr std::array<int, 11> REDSTONE_BLOCKS = {REDSTONE_WIRE, LEVER_OFF, LEVER_ON, BUTTON_OFF, BUTTON_ON,
                                                        PLATE_OFF, PLATE_ON, RTORCH_ON, RTORCH_OFF, LAMP_OFF, LAMP_ON};
// Each source is also in REDSTONE_BLOCKS: the on state of lever, button, plate and redstone torch.
inline constexpr std::array<int, 4> REDSTONE_SOURCES = {LEVER_ON, BUTTON_ON, PLATE_ON, RTORCH_ON};
// CLIMB_BLOCK and SLOW_BLOCK are single ids that callers compare directly, not sets.
inline constexpr int CLIMB_BLOCK = LADDER;
inline constexpr std::array<int, 4> CROP_STAGES = {WHEAT_0, WHEAT_1, WHEAT_2, WHEAT_3};
inline constexpr std::array<int, 2> DAMAGE_BLOCK = {LAVA, MAGMA_BLOCK};
inline constexpr int SLOW_BLOCK = SOUL_SAND;

namespace blocks {

// This is a linear scan of N entries, and the sets here hold at most 11.
template <std::size_t N>
constexpr bool in_set(const std::array<int, N>& set, int id) {
    for (int m : set)
        if (m == id) return true;
    return false;
}

constexpr bool is_redstone_block(int id) { return in_set(REDSTONE_BLOCKS, id); }
constexpr bool is_redstone_source(int id) { return in_set(REDSTONE_SOURCES, id); }
constexpr bool is_damage_block(int id) { return in_set(DAMAGE_BLOCK, id); }

// Growth stage 0..3 of a wheat block, or -1 for anything else.
constexpr int crop_stage(int id) {
    // The index in CROP_STAGES is the stage, so crop_stage(WHEAT_2) returns 2.
    for (int i = 0; i < static_cast<int>(CROP_STAGES.size()); ++i)
        if (CROP_STAGES[i] == id) return i;
    return -1;
}

// The other state of a toggling block (doors, gates, trapdoors, levers), or nothing.
constexpr std::optional<int> toggle(int id) {
    // The pairs are symmetric, so toggle(*toggle(id)) == id for every listed id. Buttons, plates,
    // redstone torches and lamps also have two ids but return nothing here.
    switch (id) {
        case DOOR_CLOSED: return DOOR_OPEN;
        case DOOR_OPEN: return DOOR_CLOSED;
        case FENCE_GATE: return FENCE_GATE_OPEN;
        case FENCE_GATE_OPEN: return FENCE_GATE;
        case TRAPDOOR_CLOSED: return TRAPDOOR_OPEN;
        case TRAPDOOR_OPEN: return TRAPDOOR_CLOSED;
        case LEVER_OFF: return LEVER_ON;
        case LEVER_ON: return LEVER_OFF;
        default: return std::nullopt;
    }
}

// The record of a registered id; nullptr for air, unregistered ids and ids outside 0..255.
constexpr const Block* get(int id) {
    // The range check must come first because registry_index has exactly 256 entries.
    if (id < 0 || id > 255) return nullptr;
    int r = TABLES.registry_index[id];
    return r < 0 ? nullptr : &REGISTRY[r];
}

// The record whose name equals `name`, or nullptr.
constexpr const Block* find_by_name(std::string_view name) {
    // Only record names are compared, not tile names: "door" finds DOOR_CLOSED, "snow" finds
    // SNOW_LAYER and "door_closed" finds nothing. The first match in REGISTRY order wins.
    for (const Block& b : REGISTRY)
        if (name == b.name) return &b;
    return nullptr;
}

// The drawing box of a box-model block, or nullptr for blocks without one.
constexpr const Box* box_of(int id) {
    // box_of(FENCE) returns the post box, while box_of(STONE) returns nullptr even though STONE is
    // registered.
    if (id < 0 || id > 255 || !TABLES.has_box[id]) return nullptr;
    return &TABLES.box[id];
}

}  // namespace blocks
}  // namespace tv
