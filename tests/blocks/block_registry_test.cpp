/*
 * Checks the block tables and registry lookups against fixed expectations. Config constants must
 * agree exactly with one another. The per-id arrays (rendering, solidity, hardness, drops, harvest
 * tool, light, collision height, model) must read neutral defaults for air and for ids that have
 * no block. The registry must map each id and each name back to the same entry. Several tests
 * sweep ids 0 to 255 and compare totals, so adding a block or changing its flags changes a count
 * here. The tests only read shared tables, so they can run in any order.
 */
#include "blocks/block_registry.hpp"
#include "config.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tv {
namespace {

TEST(Config, DerivedValuesAreConsistent) {
    // These are exact floating-point comparisons, so each constant must be built so that its
    // rounded value matches the expression written here.
    EXPECT_EQ(TICK_DT * TPS, 1.0);
    EXPECT_EQ(TILES_PER_ROW * TILE_PX, ATLAS_SIZE);
    EXPECT_EQ(WALK_SPEED, 4.317 / 20.0);
    EXPECT_EQ(SPRINT_SPEED, 5.612 / 20.0);
    EXPECT_EQ(SNEAK_SPEED, 1.295 / 20.0);
    // Taken together, these two checks hold an integer WORLD_HEIGHT to exactly 128.
    EXPECT_LT(127, WORLD_HEIGHT);
    EXPECT_FALSE(128 < WORLD_HEIGHT);
}

TEST(BlockRegistry, AirAndUnregisteredIdsReadAsEmptyAndUnbreakable) {
    // Ids 6 and 255 have no block, so they must read the same defaults as air. A hardness of -1 is
    // the default and marks a block as unbreakable.
    for (int id : {AIR, 6, 255}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(IS_RENDERED[id]);
        EXPECT_FALSE(IS_SOLID[id]);
        EXPECT_FALSE(IS_OPAQUE[id]);
        EXPECT_FALSE(IS_TARGETABLE[id]);
        EXPECT_EQ(MODEL[id], MODEL_CUBE);
        EXPECT_EQ(TILE_TOP[id], nullptr);
        EXPECT_EQ(LIGHT_EMISSION[id], 0);
        EXPECT_EQ(COLLIDE_TOP[id], 1.0);
        EXPECT_EQ(HARDNESS[id], -1.0);
        EXPECT_EQ(HARVEST_TOOL[id], ToolType::none);
        EXPECT_EQ(HARVEST_LEVEL[id], -1);
        EXPECT_EQ(blocks::get(id), nullptr);
    }
    // Drops are the one place where the defaults differ: air drops nothing, but an unregistered id
    // drops its own id.
    EXPECT_EQ(DROP[AIR], 0);
    EXPECT_EQ(DROP[6], 6);
    // Ids outside 0..255 must give null from get rather than being used as an index.
    EXPECT_EQ(blocks::get(-1), nullptr);
    EXPECT_EQ(blocks::get(256), nullptr);
}

// Each id and name must be unique: a set reaches 73 only if all 73 values differ. Both lookups
// must return the address of the registry element itself.
TEST(BlockRegistry, RegistryHas73UniqueBlocks) {
    EXPECT_EQ(blocks::REGISTRY.size(), 73u);
    std::set<int> ids;
    std::set<std::string> names;
    for (const Block& b : blocks::REGISTRY) {
        ids.insert(b.id);
        names.insert(b.name);
        EXPECT_EQ(blocks::get(b.id), &b);
        EXPECT_EQ(blocks::find_by_name(b.name), &b);
    }
    EXPECT_EQ(ids.size(), 73u);
    EXPECT_EQ(names.size(), 73u);
    EXPECT_EQ(blocks::find_by_name("no_such_block"), nullptr);
}

TEST(BlockRegistry, HardnessAndDrops) {
    // These blocks keep the default -1, so they cannot be broken. The next group breaks instantly
    // with hardness 0.
    for (int id : {BEDROCK, WATER, LAVA, NETHER_PORTAL}) EXPECT_EQ(HARDNESS[id], -1.0) << id;
    for (int id : {TORCH, TNT, WHEAT_0, WHEAT_1, WHEAT_2, WHEAT_3, REDSTONE_WIRE, RTORCH_ON, RTORCH_OFF})
        EXPECT_EQ(HARDNESS[id], 0.0) << id;
    EXPECT_EQ(HARDNESS[OBSIDIAN], 50.0);
    // For blocks with two states, breaking either state gives the same dropped block.
    EXPECT_EQ(DROP[RTORCH_OFF], RTORCH_ON);
    EXPECT_EQ(DROP[LAMP_ON], LAMP_OFF);
    EXPECT_EQ(DROP[STONE], COBBLESTONE);
    // A drop may be an id above 255, outside the block tables.
    EXPECT_EQ(DROP[REDSTONE_ORE], 329);
    EXPECT_EQ(DROP[NETHER_QUARTZ_ORE], 295);
    for (int id : {LEAVES_OAK, LEAVES_SPRUCE, LEAVES_BIRCH, ICE, SNOW_LAYER, GLASS, NETHER_PORTAL, WHEAT_0, WHEAT_3})
        EXPECT_EQ(DROP[id], 0) << id;
    EXPECT_EQ(HARVEST_TOOL[ICE], ToolType::pickaxe);
    // ICE names a tool but requires no level, so having a tool does not imply having a level.
    EXPECT_EQ(HARVEST_LEVEL[ICE], -1);
    EXPECT_EQ(HARVEST_LEVEL[OBSIDIAN], 3);
    EXPECT_EQ(HARVEST_LEVEL[BRICKS], -1);
    EXPECT_EQ(HARVEST_TOOL[CRAFTING_TABLE], ToolType::axe);
}

TEST(BlockRegistry, HarvestToolAndLevelCounts) {
    int pick = 0, shovel = 0, axe = 0, levels = 0;
    for (int id = 0; id < 256; ++id) {
        pick += HARVEST_TOOL[id] == ToolType::pickaxe;
        shovel += HARVEST_TOOL[id] == ToolType::shovel;
        axe += HARVEST_TOOL[id] == ToolType::axe;
        // Every id with a required level must also name a tool. The reverse is not required, as
        // ICE shows.
        if (HARVEST_LEVEL[id] >= 0) {
            ++levels;
            EXPECT_NE(HARVEST_TOOL[id], ToolType::none) << id;
        }
    }
    EXPECT_EQ(pick, 19);
    EXPECT_EQ(shovel, 8);
    EXPECT_EQ(axe, 5);
    EXPECT_EQ(levels, 12);
}

TEST(BlockRegistry, FlagsOfShapedAndFluidBlocks) {
    for (int id : {LEAVES_OAK, GLASS, ICE}) {
        EXPECT_TRUE(IS_SOLID[id]);
        EXPECT_FALSE(IS_OPAQUE[id]);
        EXPECT_TRUE(IS_TRANSPARENT[id]);
    }
    // Shaped blocks count as neither opaque nor transparent, and each has a collision box.
    for (int id : {SLAB_STONE, FENCE, FENCE_GATE, DOOR_CLOSED, TRAPDOOR_CLOSED, REDSTONE_WIRE, LEVER_OFF, BUTTON_OFF,
                   PLATE_OFF}) {
        EXPECT_FALSE(IS_OPAQUE[id]) << id;
        EXPECT_FALSE(IS_TRANSPARENT[id]) << id;
        EXPECT_NE(blocks::box_of(id), nullptr) << id;
    }
    for (int id : {DOOR_OPEN, FENCE_GATE_OPEN, TRAPDOOR_OPEN}) EXPECT_FALSE(IS_SOLID[id]);
    for (int id : {WATER, LAVA, NETHER_PORTAL}) {
        EXPECT_FALSE(IS_SOLID[id]);
        EXPECT_FALSE(IS_OPAQUE[id]);
        EXPECT_FALSE(IS_TARGETABLE[id]);
    }
    // A slab's top surface sits half a block high, while a full block collides up to 1.0.
    EXPECT_EQ(COLLIDE_TOP[SLAB_WOOD], 0.5);
    EXPECT_EQ(COLLIDE_TOP[STONE], 1.0);
}

TEST(BlockRegistry, TargetableIsEveryRegisteredBlockButFluidsAndPortal) {
    for (const Block& b : blocks::REGISTRY) {
        bool expected = b.id != WATER && b.id != LAVA && b.id != NETHER_PORTAL;
        EXPECT_EQ(IS_TARGETABLE[b.id], expected) << b.name;
    }
}

TEST(BlockRegistry, LightEmission) {
    for (int id = 0; id < 256; ++id) {
        int expected = 0;
        if (id == GLOWSTONE || id == LAVA || id == LAMP_ON) expected = 15;
        if (id == TORCH) expected = 14;
        if (id == NETHER_PORTAL) expected = 11;
        if (id == RTORCH_ON) expected = 7;
        if (id == MAGMA_BLOCK) expected = 3;
        EXPECT_EQ(LIGHT_EMISSION[id], expected) << id;
    }
}

// box_of returns a box for an id exactly when that id is rendered with the box model. There are 17
// such ids.
TEST(BlockRegistry, BoxesBelongExactlyToBoxModelBlocks) {
    int boxes = 0;
    for (int id = 0; id < 256; ++id) {
        bool has = blocks::box_of(id) != nullptr;
        boxes += has;
        EXPECT_EQ(has, MODEL[id] == MODEL_BOX && IS_RENDERED[id]) << id;
    }
    EXPECT_EQ(boxes, 17);
}

TEST(BlockRegistry, SetsAndToggles) {
    EXPECT_TRUE(blocks::is_redstone_block(LAMP_ON));
    EXPECT_FALSE(blocks::is_redstone_block(STONE));
    EXPECT_TRUE(blocks::is_redstone_source(RTORCH_ON));
    EXPECT_FALSE(blocks::is_redstone_source(RTORCH_OFF));
    EXPECT_EQ(blocks::crop_stage(WHEAT_2), 2);
    EXPECT_EQ(blocks::crop_stage(STONE), -1);
    int toggles = 0;
    for (int id = 0; id < 256; ++id) {
        // An id that toggles must come back to itself when its partner is toggled. The count
        // covers both ids of each pair.
        if (auto other = blocks::toggle(id)) {
            ++toggles;
            EXPECT_EQ(blocks::toggle(*other), id);
        }
    }
    EXPECT_EQ(toggles, 8);
}

}  // namespace
}  // namespace tv
