// World rules: what breaking containers, grass and crops yields, loot and arrows becoming
// entities, spawn eggs, wheat growth, and TNT fuses, chains and blasts.

#include "flat_world.hpp"

#include "items/registry.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace tv::gametest {
namespace {

using Rules = FlatWorld;

// Looks up the registry entry named iron_sword on each call and returns its id, so the chest case
// and its expected spill use the same id.
int sword() { return items::find_by_name("iron_sword")->id; }

// The ids of the dropped items from index `from` on, in order.
// The edit log as cell -> the id it holds for that cell.
std::map<std::array<int, 3>, int> logged_ids(const ChunkManager& m) {
    // Later log entries for a cell overwrite earlier ones, so the map holds the last id written to
    // each cell, which is what the world should now show there.
    std::map<std::array<int, 3>, int> out;
    for (const auto& e : m.edit_log()) out[{e.x, e.y, e.z}] = e.id;
    return out;
}

// Reads block_id from each dropped item entity in g.items, starting at index from; the default 0
// returns every dropped item.
std::vector<int> dropped_ids(const Game& g, std::size_t from = 0) {
    std::vector<int> out;
    for (std::size_t i = from; i < g.items.size(); ++i) out.push_back(g.items[i]->block_id);
    return out;
}

// Each entity is destroyed before the vector is emptied, so a case starts with no dropped items
// and dropped_ids indexes from zero again.
void clear_items(Game& g) {
    for (auto& e : g.items) e->destroy();
    g.items.clear();
}

// ---------------------------------------------------------------------------------------------
// Breaking blocks

TEST_F(Rules, BreakingAContainerSpillsEveryUnitOfItsSlotsAndForgetsIt) {
    start_flat();
    const CellPos cell{2, 61, 3};
    // lift is the height above the cell's bottom at which every spilled item is expected to sit:
    // 0.5 for a chest, 0.25 for a furnace, and unused when nothing spills.
    struct Case {
        const char* name;
        int block;
        std::function<void(Game&)> fill;
        std::vector<int> spilled;
        double lift;
    };
    // Each unit of a stack becomes its own item, so five ore gives five entries. The sword's third
    // Stack field (17) still spills as one item. The expected order is the order on_break spills
    // them in.
    const std::vector<Case> cases = {
        {"chest with ore and a worn sword", CHEST,
         [&](Game& g) {
             Chest c;
             c.slots[0] = Stack{DIAMOND_ORE, 5, std::nullopt};
             c.slots[4] = Stack{sword(), 1, 17};
             g.dim_chests["overworld"][cell] = c;
         },
         {DIAMOND_ORE, DIAMOND_ORE, DIAMOND_ORE, DIAMOND_ORE, DIAMOND_ORE, sword()}, 0.5},
        {"furnace with ore and coal", FURNACE,
         [&](Game& g) {
             Furnace f;
             f.slots[Furnace::FUEL] = Stack{COAL, 2, std::nullopt};
             f.slots[Furnace::INPUT] = Stack{IRON_ORE, 5, std::nullopt};
             (*g.furnaces)[cell] = f;
         },
         {IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, COAL, COAL}, 0.25},
        {"furnace never opened", FURNACE, [](Game&) {}, {}, 0.0},
        {"chest never opened", CHEST, [](Game&) {}, {}, 0.0},
    };
    // One cell is reused for all cases, so the checks at the end of each pass also prove that the
    // previous case left no chest or furnace behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_items(*game);
        c.fill(*game);
        // The CellPos array is turned into an ivec3 because on_break takes the broken block's id
        // and an ivec3 cell.
        game->interaction->on_break(c.block, glm::ivec3(cell[0], cell[1], cell[2]));
        EXPECT_EQ(dropped_ids(*game), c.spilled);
        for (const auto& item : game->items) {
            // Spilled items sit at the cell's centre in x and z, (2 + 0.5, 3 + 0.5), and are
            // linked to the game's player_link.
            EXPECT_EQ(item->pos3.x, 2.5);
            EXPECT_EQ(item->base_y, 61.0 + c.lift);
            EXPECT_EQ(item->pos3.z, 3.5);
            EXPECT_EQ(item->player, &game->player_link);
        }
        EXPECT_FALSE(game->furnaces->count(cell));
        EXPECT_FALSE(game->dim_chests["overworld"].count(cell));
    }
}

// With 1000 breaks at one chance in five the mean is 200 seeds. The 140 to 260 window leaves room
// for chance without letting other rates such as one in three or one in ten pass.
TEST_F(Rules, BrokenGrassGivesSeedsOneTimeInFiveOutsideCreative) {
    start_flat();
    constexpr int BREAKS = 1000;
    for (int i = 0; i < BREAKS; ++i) game->interaction->on_break(GRASS, glm::ivec3(-6, 60, 9));
    const auto ids = dropped_ids(*game);
    EXPECT_GE(ids.size(), 140u);
    EXPECT_LE(ids.size(), 260u);
    EXPECT_TRUE(std::all_of(ids.begin(), ids.end(), [](int id) { return id == WHEAT_SEEDS; }));
    // Every seed sits at 60 + 0.6, higher than the 0.5 used for a chest's spill.
    for (const auto& item : game->items) EXPECT_EQ(item->base_y, 60.6);

    clear_items(*game);
    game->player->game_mode = "creative";
    // Seeding twice with 5 makes the first draw known. If creative breaks took no random numbers,
    // the draw after them equals that first value.
    rng::seed(5);
    const double first = rng::random();
    rng::seed(5);
    for (int i = 0; i < 200; ++i) game->interaction->on_break(GRASS, glm::ivec3(-6, 60, 9));
    EXPECT_TRUE(game->items.empty());
    EXPECT_EQ(rng::random(), first) << "creative draws nothing";
}

TEST_F(Rules, BrokenWheatGivesSeedsAndRipeWheatGivesMore) {
    start_flat();
    struct Case {
        int stage;
        std::vector<std::pair<int, double>> drops;  // id, height above the cell
    };
    // The WHEAT_2 case runs in creative and still expects its seed, so unlike grass, creative does
    // not stop crop drops. Only the ripe stage adds wheat and a second seed, stacked at 0.3, 0.4
    // and 0.5 above the cell.
    const std::vector<Case> cases = {
        {WHEAT_0, {{WHEAT_SEEDS, 0.3}}},
        {WHEAT_2, {{WHEAT_SEEDS, 0.3}}},
        {WHEAT_3, {{WHEAT_SEEDS, 0.3}, {WHEAT, 0.4}, {WHEAT_SEEDS, 0.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        clear_items(*game);
        // Two crops are tracked in each case, and only the broken cell (4, 61, 4) is expected to
        // leave the set.
        game->crops = {{1, 61, 1}, {4, 61, 4}};
        game->player->game_mode = c.stage == WHEAT_2 ? "creative" : "survival";
        game->interaction->on_break(c.stage, glm::ivec3(4, 61, 4));
        ASSERT_EQ(game->items.size(), c.drops.size());
        for (std::size_t i = 0; i < c.drops.size(); ++i) {
            EXPECT_EQ(game->items[i]->block_id, c.drops[i].first);
            EXPECT_DOUBLE_EQ(game->items[i]->base_y, 61.0 + c.drops[i].second);
        }
        EXPECT_EQ(game->crops, (std::set<CellPos>{{1, 61, 1}}));
    }
}

// ---------------------------------------------------------------------------------------------
// Loot, arrows and eggs

TEST_F(Rules, MobLootAndArrowsBecomeEntities) {
    start_flat();
    // Killing the pig with 100 damage is expected to drop two raw pork, each linked to the player.
    const auto pig = add_mob("pig", glm::dvec3(3.5, 61.0, 0.5));
    pig->hurt(100);
    EXPECT_EQ(dropped_ids(*game), (std::vector<int>{RAW_PORK, RAW_PORK}));
    EXPECT_EQ(game->items[0]->player, &game->player_link);

    const auto skeleton = add_mob("skeleton", glm::dvec3(-3.5, 61.0, 0.5));
    ASSERT_TRUE(skeleton->spawn_proj);
    // A skeleton's arrow is mob-owned, deals 4, and gets no mob list (mobs is null). The player's
    // shot below gets &game->mobs and deals 5.
    skeleton->spawn_proj(glm::dvec3(-3.5, 62.5, 0.5), glm::dvec3(4.0, 1.0, 0.0));
    ASSERT_EQ(game->projectiles.size(), 1u);
    const auto& arrow = *game->projectiles[0];
    EXPECT_EQ(arrow.owner, Projectile::Owner::mob);
    EXPECT_EQ(arrow.damage, 4);
    EXPECT_EQ(arrow.mobs, nullptr);
    EXPECT_EQ(arrow.pos3, glm::dvec3(-3.5, 62.5, 0.5));
    EXPECT_EQ(arrow.vel, glm::dvec3(4.0, 1.0, 0.0));
    EXPECT_EQ(arrow.player, &game->player_link);
    EXPECT_EQ(&arrow.manager, flat.get());

    game->interaction->on_shoot(glm::dvec3(0.5, 62.6, 0.5), glm::dvec3(0.0, 0.6, 0.8));
    ASSERT_EQ(game->projectiles.size(), 2u);
    const auto& shot = *game->projectiles[1];
    EXPECT_EQ(shot.owner, Projectile::Owner::player);
    EXPECT_EQ(shot.damage, 5);
    EXPECT_EQ(shot.mobs, &game->mobs);
    EXPECT_EQ(shot.pos3, glm::dvec3(0.5, 62.6, 0.5));
    EXPECT_DOUBLE_EQ(shot.vel.x, 0.0);
    // on_shoot scales the direction by 30 and adds 2 upward: y = 0.6 × 30 + 2 = 20, z = 0.8 × 30 =
    // 24.
    EXPECT_DOUBLE_EQ(shot.vel.y, 0.6 * 30.0 + 2.0);
    EXPECT_DOUBLE_EQ(shot.vel.z, 0.8 * 30.0);
}

TEST_F(Rules, SpawnEggsHatchTheirKindOnTheBottomOfTheCell) {
    start_flat();
    struct Case {
        std::string kind;
        std::optional<glm::ivec3> cell;
        bool hatches;
    };
    // An empty kind, an unknown kind and a missing cell all fail. A distant cell at y 70 still
    // hatches, and the mob lands at the cell's bottom (y unchanged) with x and z moved to the
    // centre.
    const std::vector<Case> cases = {
        {"wolf", glm::ivec3(2, 61, -3), true},
        {"slime", glm::ivec3(-2, 75, 3), true},
        {"pig", glm::ivec3(900, 70, 0), true},  // no loaded-chunk or ground test
        {"", glm::ivec3(2, 61, 2), false},
        {"pig", std::nullopt, false},
        {"dragon", glm::ivec3(2, 61, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        clear_mobs();
        // What the game answers decides whether the egg is used up.
        if (c.cell) EXPECT_EQ(game->interaction->on_spawn(c.kind, *c.cell), c.hatches);
        else EXPECT_FALSE(game->_spawn_egg(c.kind, std::nullopt));
        ASSERT_EQ(game->mobs.size(), c.hatches ? 1u : 0u);
        if (!c.hatches) continue;
        const Mob& m = mob(0);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.pos3, glm::dvec3(c.cell->x + 0.5, c.cell->y, c.cell->z + 0.5));
        EXPECT_EQ(m.daynight, game->daynight.get());
        EXPECT_TRUE(m.on_loot);
        // Only a wolf gets a find_enemy callback. A slime hatched from an egg gets size 2.
        EXPECT_EQ(static_cast<bool>(m.find_enemy), c.kind == "wolf");
        EXPECT_FALSE(m.net_id) << "single play numbers no mobs";
        EXPECT_FALSE(m.get_targets);
        if (c.kind == "slime") {
            EXPECT_EQ(m.size, 2);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Crops

TEST_F(Rules, CropsGrowOneStageAtMostPerPassWithChanceEighteenPercent) {
    start_flat();
    std::vector<CellPos> field;
    {
        // The 300 set_block calls run while the batch from defer_remesh is alive; it ends at the
        // closing brace.
        auto batch = flat->defer_remesh();
        for (int x = 0; x < 30; ++x)
            for (int z = 0; z < 10; ++z) {
                flat->set_block(x, 61, z, WHEAT_0);
                field.push_back({x, 61, z});
            }
    }
    game->crops.insert(field.begin(), field.end());
    const auto stages = [&] {
        std::map<int, int> n;
        for (const CellPos& c : field) ++n[flat->get_block(c[0], c[1], c[2])];
        return n;
    };

    game->_tick_crops(0.05);  // the first pass comes at once
    // After a pass the timer holds GROWTH_INTERVAL. The next pass is due only after that much more
    // time has been ticked, here 1.5 s, which is too little, then 0.5 s more.
    EXPECT_EQ(game->_crop_t, Game::GROWTH_INTERVAL);
    auto n = stages();
    EXPECT_EQ(n[WHEAT_0] + n[WHEAT_1], 300);
    // At 18% of 300 cells about 54 grow in the first pass; 30 to 80 allows for chance.
    EXPECT_GE(n[WHEAT_1], 30);
    EXPECT_LE(n[WHEAT_1], 80);
    const auto logged = logged_ids(*flat);
    for (const CellPos& c : field)
        EXPECT_EQ(logged.at({c[0], c[1], c[2]}), flat->get_block(c[0], c[1], c[2])) << "growth is an ordinary edit";

    game->_tick_crops(1.5);
    EXPECT_EQ(stages(), n) << "no pass before 2 s";
    game->_tick_crops(0.5);
    const auto after = stages();
    const auto grown = [](std::map<int, int> m) { return m[WHEAT_1] + m[WHEAT_2] + m[WHEAT_3]; };
    EXPECT_GT(grown(after), grown(n));
    // No cell had reached WHEAT_2 before this second pass, so any WHEAT_3 would mean a cell grew
    // two stages in one pass.
    EXPECT_EQ(after.count(WHEAT_3), 0u) << "one stage per pass at most";

    game->current_dim = "nether";
    // A ten-second tick in the nether changes neither the blocks nor the timer, so no pass is
    // pending on return.
    game->_tick_crops(10.0);
    EXPECT_EQ(stages(), after) << "crops grow only while the player is in the overworld";
    EXPECT_EQ(game->_crop_t, Game::GROWTH_INTERVAL);
    game->current_dim = "overworld";

    // A hundred full intervals give every cell enough passes to reach WHEAT_3 at 18% a pass, short
    // of a very unlikely run of misses.
    for (int i = 0; i < 100; ++i) game->_tick_crops(Game::GROWTH_INTERVAL);
    EXPECT_EQ(stages(), (std::map<int, int>{{WHEAT_3, 300}}));
    EXPECT_TRUE(game->crops.empty()) << "ripe crops leave the set";
}

TEST_F(Rules, APassForgetsCellsThatHoldNoGrowingWheat) {
    start_flat();
    flat->set_block(1, 61, 1, WHEAT_3);
    flat->set_block(2, 61, 2, WHEAT_2);
    // A ripe cell (1, 61, 1), an empty cell (3, 61, 3) and a cell at y 300 are dropped from the
    // set. Only the growing WHEAT_2 stays, and seed 1 fixes which draw it gets. Dropping a cell
    // leaves its block as it was and plants nothing.
    game->crops = {{1, 61, 1}, {2, 61, 2}, {3, 61, 3}, {4, 300, 4}};
    rng::seed(1);
    game->_tick_crops(0.05);
    EXPECT_EQ(game->crops, (std::set<CellPos>{{2, 61, 2}}));
    EXPECT_EQ(flat->get_block(1, 61, 1), WHEAT_3);
    EXPECT_EQ(flat->get_block(3, 61, 3), AIR);
}

TEST_F(Rules, CropsGrowDuringPlayOnly) {
    start_flat();
    {
        auto batch = flat->defer_remesh();
        for (int x = 0; x < 20; ++x) {
            flat->set_block(x, 61, 5, WHEAT_0);
            game->crops.insert({x, 61, 5});
        }
    }
    game->open_pause();
    frames(60);
    // While paused no pass has run, so the timer is still 0. The first frame after resume runs the
    // first pass at once.
    EXPECT_EQ(game->_crop_t, 0.0);
    game->resume();
    frames(1);
    EXPECT_EQ(game->_crop_t, Game::GROWTH_INTERVAL);
}

// ---------------------------------------------------------------------------------------------
// TNT

TEST_F(Rules, LitTntVanishesAtOnceAndExplodesOnceAfterItsFuse) {
    start_flat();
    flat->set_block(5, 61, 5, TNT);
    game->interaction->on_prime_tnt(glm::ivec3(5, 61, 5));
    EXPECT_EQ(flat->get_block(5, 61, 5), AIR);
    ASSERT_EQ(game->primed.size(), 1u);
    // The fuse starts at 2.5 s, so after 2.0 s the grass below survives, and the further 0.5 s
    // sets it off.
    EXPECT_EQ(game->primed[0], (std::pair<CellPos, double>{{5, 61, 5}, 2.5}));

    game->_tick_tnt(2.0);
    EXPECT_EQ(flat->get_block(5, 60, 5), GRASS);
    game->_tick_tnt(0.5);
    EXPECT_EQ(flat->get_block(5, 60, 5), AIR);
    EXPECT_TRUE(game->primed.empty());

    // The stone put back after the blast outlives a further 5 s of ticks, so the spent entry is
    // not kept and fired again.
    flat->set_block(5, 60, 5, STONE);
    game->_tick_tnt(5.0);
    EXPECT_EQ(flat->get_block(5, 60, 5), STONE) << "an explosion happens once";
}

TEST_F(Rules, ATntRowExplodesInStepsOfTheFuse) {
    start_flat();
    for (int x = 10; x < 20; ++x) flat->set_block(x, 61, 0, TNT);
    const auto row = [&] {
        std::vector<int> left;
        for (int x = 10; x < 20; ++x)
            if (flat->get_block(x, 61, 0) == TNT) left.push_back(x);
        return left;
    };
    const auto lit = [&] {
        std::vector<int> xs;
        for (const auto& [cell, t] : game->primed) xs.push_back(cell[0]);
        return xs;
    };
    game->_prime_tnt(glm::ivec3(10, 61, 0));
    // A blast lights TNT within reach 3, so 10's blast lights 11 to 13, and 13's blast reaches 16.
    // Each step's three fuses burn out together and light the next three, until 19 leaves nothing
    // to light.
    const std::vector<std::vector<int>> lit_after = {{11, 12, 13}, {14, 15, 16}, {17, 18, 19}, {}};
    for (std::size_t step = 0; step < lit_after.size(); ++step) {
        SCOPED_TRACE(step);
        game->_tick_tnt(2.0);
        EXPECT_EQ(lit().size(), step == 0 ? 1u : lit_after[step - 1].size()) << "nothing before the fuse has burnt";
        game->_tick_tnt(0.5);
        EXPECT_EQ(lit(), lit_after[step]);
        // A fuse lit inside a tick starts at FUSE_SECONDS and is not shortened by that same tick.
        for (const auto& [cell, t] : game->primed) EXPECT_EQ(t, Game::FUSE_SECONDS) << "newly lit fuses wait a frame";
        std::vector<int> standing;
        // Every x up to the last lit one is already air (blown up or lit), so only the cells
        // beyond it should still hold TNT.
        for (int x = lit_after[step].empty() ? 20 : lit_after[step].back() + 1; x < 20; ++x) standing.push_back(x);
        EXPECT_EQ(row(), standing);
    }
}

TEST_F(Rules, ABlastClearsTheBallOfRadiusThreeButKeepsUnbreakableBlocks) {
    start_flat();
    // Centred on the cell holding the point: (10, 80, -4), each coordinate truncated toward zero.
    const glm::dvec3 at(10.7, 80.2, -4.6);
    const glm::ivec3 c(10, 80, -4);
    const std::map<std::array<int, 3>, int> special = {
        {{1, 0, 0}, OBSIDIAN}, {{0, 1, 0}, BEDROCK}, {{0, 0, 1}, WATER}, {{-1, 0, 0}, LAVA}, {{0, -2, 0}, TNT},
    };
    const auto placed = [&](int dx, int dy, int dz) {
        const auto it = special.find({dx, dy, dz});
        return it == special.end() ? STONE : it->second;
    };
    {
        auto batch = flat->defer_remesh();
        for (int dx = -4; dx <= 4; ++dx)
            for (int dy = -4; dy <= 4; ++dy)
                for (int dz = -4; dz <= 4; ++dz) flat->set_block(c.x + dx, c.y + dy, c.z + dz, placed(dx, dy, dz));
    }
    game->_detonate(at);
    const auto logged = logged_ids(*flat);

    int cleared = 0;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy)
            for (int dz = -4; dz <= 4; ++dz) {
                const int before = placed(dx, dy, dz);
                // Reach is a ball of squared radius 9, which holds 123 lattice cells. Bedrock,
                // water and lava keep 3 of them, so 120 are cleared, above the 100 checked.
                // Obsidian is not kept.
                const bool in_reach = dx * dx + dy * dy + dz * dz <= 9;
                const bool unbreakable = before == BEDROCK || before == WATER || before == LAVA;
                const int want = in_reach && !unbreakable ? AIR : before;
                if (want != before) ++cleared;
                EXPECT_EQ(flat->get_block(c.x + dx, c.y + dy, c.z + dz), want) << dx << " " << dy << " " << dz;
                EXPECT_EQ(logged.at({c.x + dx, c.y + dy, c.z + dz}), want) << "an ordinary edit: " << dx << " " << dy << " " << dz;
            }
    EXPECT_GT(cleared, 100);
    // The TNT at dy = -2 sits inside the ball, so it becomes air and is lit with a fresh 2.5 s
    // fuse at (10, 78, -4).
    EXPECT_EQ(game->primed, (std::vector<std::pair<CellPos, double>>{{{10, 78, -4}, 2.5}})) << "TNT in reach is lit";
    EXPECT_EQ(flat->marked_count(), 0u) << "every touched chunk is remeshed when the blast is done";
}

TEST_F(Rules, ABlastHurtsThePlayerByDistanceOutsideCreative) {
    start_flat();
    struct Case {
        std::string mode;
        double distance;
        int damage;
    };
    // The expected damages fit 20 × (1 − d / 7) rounded up: 0 gives 20, 3.5 gives 10, 6.9 gives
    // 0.29 and so 1, and 7.0 gives 0. Hardcore is hurt as survival is, and creative not at all.
    const std::vector<Case> cases = {
        {"survival", 0.0, 20}, {"survival", 3.5, 10}, {"survival", 6.9, 1},
        {"survival", 7.0, 0},  {"hardcore", 3.5, 10}, {"creative", 3.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + std::to_string(c.distance));
        game->player->game_mode = c.mode;
        // Stats are reset in each case so that the health check starts from 20 and measures only
        // this blast.
        game->player->stats.reset();
        // Straight up from the blast's centre (0.5, 100.5, 0.5), clear of any block.
        game->player->pos3 = glm::dvec3(0.5, 100.5 + c.distance, 0.5);
        game->_detonate(glm::dvec3(0.0, 100.0, 0.0));
        EXPECT_EQ(game->player->stats.health, 20 - c.damage);
    }
}

}  // namespace
}  // namespace tv::gametest
