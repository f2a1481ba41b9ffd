// The mob population: standing room, spawn tables by dimension and time of day, removal of dead,
// distant and sunlit mobs, slime splits, a tame wolf's enemies and the host's network ids.

#include "flat_world.hpp"

#include "net/client.hpp"
#include "net/server.hpp"
#include "render/daynight.hpp"

#include <algorithm>
#include <map>
#include <numbers>
#include <set>

namespace tv::gametest {
namespace {

using Mobs = FlatWorld;

// Compares by pointer identity, so a mob counts as listed only if that same object is in g.mobs.
bool listed(const Game& g, const std::shared_ptr<Mob>& m) {
    return std::find(g.mobs.begin(), g.mobs.end(), m) != g.mobs.end();
}

// ---------------------------------------------------------------------------------------------
// Standing room

TEST_F(Mobs, StandingRoomIsTheHighestSolidBlockWithTwoFreeCellsAboveInRange) {
    // The cases imply a search from 110 down to 51, returning one above the first solid block
    // whose two cells above are not solid. For "head blocked at 112", 110 fails because 112 is
    // solid, so the search reaches 100 and the answer is 101.
    start_flat();
    struct Case {
        const char* name;
        Layers blocks;
        std::optional<int> feet;
    };
    const std::vector<Case> cases = {
        {"nothing solid", {}, std::nullopt},
        {"solid only at 50", {{50, STONE}}, std::nullopt},
        {"solid at 51", {{51, STONE}}, 52},
        {"solid at 110", {{110, STONE}}, 111},
        {"above 110 is not searched", {{111, STONE}, {80, STONE}}, 81},
        {"head blocked at 112", {{110, STONE}, {112, STONE}, {100, STONE}}, 101},
        {"head blocked at 111", {{109, STONE}, {111, STONE}, {100, STONE}}, 101},
        {"water is not solid", {{60, STONE}, {61, WATER}, {62, WATER}}, 61},
        {"a torch is not solid", {{60, STONE}, {61, TORCH}}, 61},
        {"leaves are solid", {{60, GRASS}, {61, LEAVES_OAK}}, 62},
    };
    const int x = 5, z = -7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The batch lives only in this inner block, so it ends before _find_ground looks at
            // the column.
            auto batch = flat->defer_remesh();
            // The whole column is cleared on every case, so blocks from an earlier case cannot
            // affect a later one.
            for (int y = 0; y < WORLD_HEIGHT; ++y) flat->set_block(x, y, z, AIR);
            for (const auto& [y, id] : c.blocks) flat->set_block(x, y, z, id);
        }
        EXPECT_EQ(game->_find_ground(x, z), c.feet);
    }
    ASSERT_FALSE(flat->is_loaded(200, 0));
    // Column 200 lies outside the loaded area and yields nothing. The untouched flat floor at 0,0
    // gives feet at 61.
    EXPECT_EQ(game->_find_ground(200, 0), std::nullopt) << "an unloaded column reads as air";
    EXPECT_EQ(game->_find_ground(0, 0), 61);
}

// Column 200 is unloaded and column 9,9 is emptied to air, so neither gets a pig. The cow at
// column -4,6 is placed at the column's centre, -4 + 0.5 = -3.5, standing at 61.
TEST_F(Mobs, SpawnMobNeedsALoadedChunkAndStandingRoom) {
    start_flat();
    game->_spawn_mob("pig", 200, 0);
    {
        auto batch = flat->defer_remesh();
        for (int y = 0; y < WORLD_HEIGHT; ++y) flat->set_block(9, y, 9, AIR);
    }
    game->_spawn_mob("pig", 9, 9);
    EXPECT_TRUE(game->mobs.empty());

    game->_spawn_mob("cow", -4, 6);
    ASSERT_EQ(game->mobs.size(), 1u);
    EXPECT_EQ(game->mobs[0]->kind, "cow");
    EXPECT_EQ(game->mobs[0]->pos3, glm::dvec3(-3.5, 61.0, 6.5));
}

// ---------------------------------------------------------------------------------------------
// Spawn attempts

TEST_F(Mobs, SpawnCapsDistancesAndKindsFollowDimensionAndTimeOfDay) {
    start_flat();
    // From the cases: the nether caps hostile mobs at 10, night caps hostile mobs at 14, and day
    // caps non-hostile mobs at 10. Each count ignores the other group, so 10 pigs do not stop
    // nether spawns.
    const std::set<std::string> nether = {"pigman", "ghast", "blaze"};
    const std::set<std::string> night = {"zombie", "skeleton", "creeper", "spider", "slime"};
    const std::set<std::string> day = {"pig", "cow", "sheep", "chicken", "wolf"};
    struct Case {
        const char* name;
        std::string dim;
        std::optional<double> time;  // none: no clock
        std::string filler;
        int fillers;
        std::set<std::string> kinds;  // empty: nothing may spawn
        double near;
    };
    const std::vector<Case> cases = {
        {"nether below its cap", "nether", 14000.0, "pigman", 9, nether, 16.0},
        {"nether at its cap", "nether", 1000.0, "pigman", 10, {}, 0.0},
        {"nether counts hostile mobs only", "nether", 1000.0, "pig", 10, nether, 16.0},
        {"night below its cap", "overworld", 14000.0, "zombie", 13, night, 24.0},
        {"night at its cap", "overworld", 14000.0, "zombie", 14, {}, 0.0},
        {"night counts hostile mobs only", "overworld", 22999.0, "pig", 12, night, 24.0},
        {"day below its cap", "overworld", 1000.0, "pig", 9, day, 12.0},
        {"wolves count as non-hostile", "overworld", 12999.0, "wolf", 10, {}, 0.0},
        {"day counts non-hostile mobs only", "overworld", 1000.0, "zombie", 14, day, 12.0},
        {"without a clock it is day", "overworld", std::nullopt, "creeper", 0, day, 12.0},
    };
    // 120 attempts give every kind in a set a chance to appear at least once.
    constexpr int ATTEMPTS = 120;
    // Truncating a column toward zero and standing in its middle moves a mob less than 1.5 blocks
    // along each axis.
    constexpr double SLACK = 2.2;

    // The clock is taken out of the game so that cases without a time run with no daynight at all.
    // Cases that have a time put it back, and it is taken out again at the end of each case.
    std::unique_ptr<DayNight> clock = std::move(game->daynight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_mobs();
        game->current_dim = c.dim;
        if (c.time) {
            clock->time = *c.time;
            game->daynight = std::move(clock);
        }
        for (int i = 0; i < c.fillers; ++i) add_mob(c.filler, glm::dvec3(2.5, 61.0, 0.5));

        std::set<std::string> seen;
        int spawned = 0;
        double nearest = 1e9, farthest = 0.0;
        for (int i = 0; i < ATTEMPTS; ++i) {
            game->_try_spawn();
            // Fillers plus at most one: a single attempt never adds two mobs.
            ASSERT_LE(game->mobs.size(), static_cast<std::size_t>(c.fillers + 1)) << "at most one mob per attempt";
            if (game->mobs.size() == static_cast<std::size_t>(c.fillers)) continue;
            const std::shared_ptr<MobBody> m = game->mobs.back();
            ++spawned;
            seen.insert(m->kind);
            const double d = horizontal_distance(m->pos3, game->player->pos3);
            nearest = std::min(nearest, d);
            farthest = std::max(farthest, d);
            EXPECT_EQ(m->pos3.y, 61.0) << "stands on the floor";
            // Each spawned mob is destroyed and removed at once, so the count stays at the fillers
            // and the test's own spawns never reach the cap.
            m->destroy();
            game->mobs.pop_back();
        }
        if (c.kinds.empty()) {
            EXPECT_EQ(spawned, 0);
        } else {
            EXPECT_EQ(spawned, ATTEMPTS) << "every column of the flat world has standing room on grass";
            EXPECT_EQ(seen, c.kinds);
            // The distance is drawn between near and near + 20. The checks allow the column
            // rounding (SLACK) and require the extremes to come within 5 of each end over 120
            // attempts.
            EXPECT_GE(nearest, c.near - SLACK);
            EXPECT_LE(nearest, c.near + 5.0);
            EXPECT_LE(farthest, c.near + 20.0 + SLACK);
            EXPECT_GE(farthest, c.near + 15.0);
        }
        if (game->daynight) clock = std::move(game->daynight);
    }
    game->daynight = std::move(clock);
    game->current_dim = "overworld";
}

// Day spawns need grass directly under the feet: sand at 60, or leaves at 61 standing on the
// grass, stop them. At night all 20 attempts run into the cap of 14 on any floor.
TEST_F(Mobs, DaySpawnsNeedGrassUnderTheFeetNightSpawnsDoNot) {
    struct Case {
        const char* name;
        Layers floor;
        bool day_spawns;
    };
    const std::vector<Case> cases = {
        {"grass", grass_floor(), true},
        {"sand", with_layer(grass_floor(), 60, SAND), false},
        {"grass under one block of leaves", with_layer(grass_floor(), 61, LEAVES_OAK), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_flat("survival", c.floor);
        for (int i = 0; i < 20; ++i) game->_try_spawn();
        EXPECT_EQ(!game->mobs.empty(), c.day_spawns);
        clear_mobs();
        game->daynight->time = 14000.0;
        for (int i = 0; i < 20; ++i) game->_try_spawn();
        EXPECT_EQ(game->mobs.size(), 14u) << "by night every attempt spawns until the cap";
        game->quit_to_menu();
    }
}

TEST_F(Mobs, AttemptDrawsAngleThenDistanceThenKindAndTruncatesTheColumnTowardZero) {
    start_flat();
    game->daynight->time = 14000.0;
    // Spider appears twice, so choice(6) picks it twice as often as each other kind.
    static constexpr std::array<std::string_view, 6> NIGHT = {"zombie", "skeleton", "creeper", "spider", "spider", "slime"};
    int truncated_up = 0;  // columns where truncation and flooring differ
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        rng::seed(seed);
        // Replays the attempt's draws from the same seed, in this order: angle, distance from 24
        // to 44, then kind. The column is the truncation of the offset from the player's centre at
        // 0.5. For example, x = -3.7 truncates to -3, which gives -2.5, where flooring would give
        // -3.5.
        const double a = rng::random() * 2.0 * std::numbers::pi;
        const double r = 24.0 + 20.0 * rng::random();
        const std::string_view kind = NIGHT[static_cast<std::size_t>(rng::choice(6))];
        const double x = 0.5 + std::cos(a) * r;
        const double z = 0.5 + std::sin(a) * r;
        if (std::trunc(x) != std::floor(x) || std::trunc(z) != std::floor(z)) ++truncated_up;

        rng::seed(seed);
        clear_mobs();
        game->_try_spawn();
        ASSERT_EQ(game->mobs.size(), 1u);
        EXPECT_EQ(game->mobs[0]->kind, kind);
        EXPECT_EQ(game->mobs[0]->pos3.x, std::trunc(x) + 0.5);
        EXPECT_EQ(game->mobs[0]->pos3.z, std::trunc(z) + 0.5);
    }
    // Ensures that at least one seed tells truncation from flooring apart, so the position checks
    // are not passing by chance.
    EXPECT_GT(truncated_up, 0) << "some column must lie on the negative side";
}

TEST_F(Mobs, FirstAttemptComesAfterThreeSecondsOfPlayThenEveryTwo) {
    start_flat();
    // One frame is 0.05 s. The attempt falls between 58 frames (2.9 s) and 61 frames (3.05 s), and
    // the next one between 97 frames (4.85 s) and 103 frames (5.15 s), two seconds after the
    // first.
    game->_spawn_t = Game::FIRST_SPAWN_ATTEMPT;
    frames(58);  // 2.9 s
    EXPECT_TRUE(game->mobs.empty());
    frames(3);
    EXPECT_EQ(game->mobs.size(), 1u);
    frames(36);
    EXPECT_EQ(game->mobs.size(), 1u);
    frames(6);
    EXPECT_EQ(game->mobs.size(), 2u);

    game->open_pause();
    frames(100);
    EXPECT_EQ(game->mobs.size(), 2u) << "nothing spawns while paused";
}

// ---------------------------------------------------------------------------------------------
// Removal

TEST_F(Mobs, DeadDistantAndSunlitMobsAreRemoved) {
    start_flat();
    struct Case {
        const char* name;
        std::string kind;
        glm::dvec3 offset;
        std::string dim;
        std::optional<double> time;
        bool dead;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"pig at 64 blocks", "pig", {64.0, 0.0, 0.0}, "overworld", 1000.0, false, true},
        {"pig beyond 64 blocks", "pig", {0.0, 0.0, -64.1}, "overworld", 1000.0, false, false},
        {"pig beyond 64 blocks on a diagonal", "pig", {45.3, 0.0, 45.3}, "overworld", 1000.0, false, false},
        {"height does not count", "pig", {10.0, 100.0, 0.0}, "overworld", 1000.0, false, true},
        {"a dead pig", "pig", {3.0, 0.0, 0.0}, "overworld", 1000.0, true, false},
        {"zombie by day", "zombie", {10.0, 0.0, 0.0}, "overworld", 1000.0, false, false},
        {"skeleton by day", "skeleton", {10.0, 0.0, 0.0}, "overworld", 1000.0, false, false},
        {"zombie by night", "zombie", {10.0, 0.0, 0.0}, "overworld", 14000.0, false, true},
        {"creeper by day", "creeper", {10.0, 0.0, 0.0}, "overworld", 1000.0, false, true},
        {"spider by day", "spider", {10.0, 0.0, 0.0}, "overworld", 1000.0, false, true},
        {"zombie in the nether", "zombie", {10.0, 0.0, 0.0}, "nether", 1000.0, false, true},
        {"zombie without a clock", "zombie", {10.0, 0.0, 0.0}, "overworld", std::nullopt, false, false},
    };
    std::unique_ptr<DayNight> clock = std::move(game->daynight);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_mobs();
        game->current_dim = c.dim;
        if (c.time) {
            clock->time = *c.time;
            game->daynight = std::move(clock);
        }
        const auto m = add_mob(c.kind, game->player->pos3 + c.offset);
        // A cow next to the player is always kept, which shows removal touches only the mob under
        // test.
        const auto neighbour = add_mob("cow", game->player->pos3 + glm::dvec3(1.0, 0.0, 0.0));
        if (c.dead) m->hurt(100);
        game->_update_mobs(0.05);
        EXPECT_EQ(listed(*game, m), c.kept);
        // A mob is destroyed exactly when it leaves the list.
        EXPECT_EQ(m->destroyed(), !c.kept);
        EXPECT_TRUE(listed(*game, neighbour));
        if (game->daynight) clock = std::move(game->daynight);
    }
    game->daynight = std::move(clock);
    game->current_dim = "overworld";
}

// Pause stops the step that removes the dead, so the pig stays listed and undestroyed until the
// first frame after resume.
TEST_F(Mobs, ADeadMobStaysUntilTheNextStepOfPlay) {
    start_flat();
    const auto pig = add_mob("pig", glm::dvec3(4.5, 61.0, 0.5));
    pig->hurt(100);
    game->open_pause();
    frames(5);
    EXPECT_TRUE(listed(*game, pig));
    EXPECT_FALSE(pig->destroyed());
    game->resume();
    frames(1);
    EXPECT_FALSE(listed(*game, pig));
    EXPECT_TRUE(pig->destroyed());
}

TEST_F(Mobs, ZombiesAndSkeletonsVanishAtDawn) {
    start_flat();
    game->daynight->time = 22990.0;
    const auto zombie = add_mob("zombie", glm::dvec3(20.5, 61.0, 0.5));
    const auto skeleton = add_mob("skeleton", glm::dvec3(-20.5, 61.0, 0.5));
    const auto creeper = add_mob("creeper", glm::dvec3(0.5, 61.0, 20.5));
    frames(1);
    EXPECT_EQ(game->mobs.size(), 3u);
    // 22990 still counts as night; at 22999.5 the day has begun, and the zombie and skeleton are
    // destroyed while the creeper stays.
    game->daynight->time = 22999.5;
    frames(1);
    ASSERT_FALSE(game->daynight->is_night());
    EXPECT_TRUE(zombie->destroyed());
    EXPECT_TRUE(skeleton->destroyed());
    EXPECT_EQ(game->mobs, std::vector<std::shared_ptr<MobBody>>{creeper});
}

TEST_F(Mobs, FinishedArrowsAreRemoved) {
    start_flat();
    game->_spawn_arrow(glm::dvec3(0.5, 70.0, 0.5), glm::dvec3(1.0, 0.0, 0.0));
    game->_spawn_arrow(glm::dvec3(0.5, 70.0, 0.5), glm::dvec3(-1.0, 0.0, 0.0));
    ASSERT_EQ(game->projectiles.size(), 2u);
    const auto done = game->projectiles[0];
    const auto flying = game->projectiles[1];
    // Only the flagged arrow is removed and destroyed; the other stays in the list.
    done->dead = true;
    game->_update_mobs(0.05);
    EXPECT_EQ(game->projectiles, std::vector<std::shared_ptr<Projectile>>{flying});
    EXPECT_TRUE(done->destroyed());
    EXPECT_FALSE(flying->destroyed());
}

// ---------------------------------------------------------------------------------------------
// Slimes and wolves

TEST_F(Mobs, ADeadBigSlimeSplitsIntoTwoSmallOnesThatDoNotSplit) {
    start_flat();
    const glm::dvec3 at(3.5, 61.0, 0.5);
    const auto slime = add_mob("slime", at);
    ASSERT_EQ(slime->size, 2);
    // The parent drops its loot when hurt. The split happens on the next update: two size-1
    // children, each within 0.4 of the parent horizontally, raised 0.2, and wired to the same
    // clock and callbacks.
    slime->hurt(100, glm::dvec2(1.0, 0.0));
    EXPECT_EQ(game->items.size(), 1u) << "the parent's own loot falls when it dies";
    game->_update_mobs(0.05);

    EXPECT_TRUE(slime->destroyed());
    ASSERT_EQ(game->mobs.size(), 2u);
    for (std::size_t i = 0; i < game->mobs.size(); ++i) {
        const Mob* child = &mob(i);
        EXPECT_EQ(child->kind, "slime");
        EXPECT_EQ(child->size, 1);
        EXPECT_EQ(child->health, 4);
        EXPECT_FALSE(child->dead);
        EXPECT_LE(std::abs(child->pos3.x - at.x), 0.4);
        EXPECT_LE(std::abs(child->pos3.z - at.z), 0.4);
        EXPECT_DOUBLE_EQ(child->pos3.y, at.y + 0.2);
        EXPECT_EQ(child->daynight, game->daynight.get());
        EXPECT_TRUE(child->on_loot);
        EXPECT_TRUE(child->spawn_proj);
    }
    EXPECT_NE(game->mobs[0]->pos3, game->mobs[1]->pos3);

    // Children dying adds two more loot items but no new slimes.
    for (const auto& child : game->mobs) child->hurt(100);
    game->_update_mobs(0.05);
    EXPECT_TRUE(game->mobs.empty()) << "size-1 slimes leave nothing";
    EXPECT_EQ(game->items.size(), 3u);
}

TEST_F(Mobs, ATameWolfsEnemyIsTheNearestLivingHostileMobWithinTwelveBlocks) {
    start_flat();
    struct Other {
        std::string kind;
        glm::dvec3 offset;
        bool dead = false;
    };
    struct Case {
        const char* name;
        std::vector<Other> others;
        int enemy;  // index into others, -1 for none
    };
    // The limit is strict at 12 and measured horizontally. "The first of equals" has both mobs at
    // distance 5 (3,0,4 and 0,0,5), and the one added first wins.
    const std::vector<Case> cases = {
        {"one zombie", {{"zombie", {5, 0, 0}}}, 0},
        {"animals are no enemies", {{"pig", {2, 0, 0}}, {"zombie", {5, 0, 0}}}, 1},
        {"the nearest", {{"zombie", {8, 0, 0}}, {"spider", {0, 0, -3}}, {"creeper", {4, 0, 0}}}, 1},
        {"the dead are skipped", {{"zombie", {2, 0, 0}, true}, {"zombie", {0, 0, 6}}}, 1},
        {"exactly 12 blocks away", {{"zombie", {12, 0, 0}}}, -1},
        {"just within 12 blocks", {{"skeleton", {0, 0, 11.9}}}, 0},
        {"the first of equals", {{"zombie", {3, 0, 4}}, {"skeleton", {0, 0, 5}}}, 0},
        {"height does not count", {{"zombie", {1, 30, 0}}, {"zombie", {2, 0, 0}}}, 0},
        {"another wolf", {{"wolf", {1, 0, 0}}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_mobs();
        const auto wolf = add_mob("wolf", glm::dvec3(0.5, 61.0, 0.5));
        std::vector<std::shared_ptr<Mob>> others;
        for (const Other& o : c.others) {
            others.push_back(add_mob(o.kind, wolf->pos3 + o.offset));
            if (o.dead) others.back()->hurt(100);
        }
        ASSERT_TRUE(wolf->find_enemy);
        Mob* want = c.enemy < 0 ? nullptr : others[static_cast<std::size_t>(c.enemy)].get();
        EXPECT_EQ(wolf->find_enemy(*wolf), want);
    }
    EXPECT_FALSE(add_mob("pig", glm::dvec3(0.5, 61.0, 0.5))->find_enemy) << "only wolves look for enemies";
}

TEST_F(Mobs, ARightClickWithABoneTamesTheWolfInSightWhichThenFightsForThePlayer) {
    start_flat();
    game->daynight->time = 14000.0;  // night: the zombie is not burnt away
    Player& p = *game->player;
    p.yaw = 0.0;     // along +z
    // Pitch 31 points down at the wolf two blocks ahead, so the right click lands on it.
    p.pitch = 31.0;  // down at the wolf two blocks ahead
    const auto wolf = add_mob("wolf", glm::dvec3(0.5, 61.0, 2.5));
    wolf->speed = 0.0;  // stays in sight until it is tame
    const auto zombie = add_mob("zombie", glm::dvec3(5.5, 61.0, 2.5));
    zombie->speed = 0.0;
    frames(1);

    key("right mouse");
    EXPECT_FALSE(wolf->tamed) << "an empty hand tames nothing";
    // Three bones are put in the selected slot; taming uses one and leaves 2.
    p.inventory.slots[static_cast<std::size_t>(p.inventory.selected)] = Stack{BONE, 3, std::nullopt};
    key("right mouse");
    ASSERT_TRUE(wolf->tamed);
    EXPECT_EQ(p.inventory.slots[static_cast<std::size_t>(p.inventory.selected)]->count, 2);

    wolf->speed = 0.12;
    const int before = zombie->health;
    // Stops at the first hit. 200 frames give the wolf at most 10 s to reach the zombie 5 blocks
    // away.
    for (int i = 0; i < 200 && zombie->health == before; ++i) frames(1);
    EXPECT_LT(zombie->health, before) << "the tame wolf goes for the zombie";
}

// ---------------------------------------------------------------------------------------------
// Hosting and joining

TEST_F(Mobs, AHostNumbersItsMobsAndAJoinedClientSimulatesNone) {
    make_game();
    game->start_game(WorldStart::hosted());
    ASSERT_NE(game->server, nullptr);
    // Puts the next spawn attempt out of reach, so only the mobs added here are numbered and the
    // count below stays at 3.
    game->_spawn_t = 1000.0;
    const glm::dvec3 here = game->player->pos3;

    const auto pig = add_mob("pig", here + glm::dvec3(2.0, 0.0, 0.0));
    const auto slime = add_mob("slime", here + glm::dvec3(-2.0, 0.0, 0.0));
    // Ids start at 1 and follow the order mobs are added. The split slime's children get 3 and 4,
    // so the dead slime's 2 is not reused.
    EXPECT_EQ(pig->net_id, 1);
    EXPECT_EQ(slime->net_id, 2);
    ASSERT_TRUE(pig->get_targets);
    std::vector<MobTarget> targets;
    pig->get_targets(targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].pos, here) << "the host's own player";
    EXPECT_TRUE(pig->hurt_player);
    slime->hurt(100);
    game->_update_mobs(0.05);
    ASSERT_EQ(game->mobs.size(), 3u);
    EXPECT_EQ(mob(1).net_id, 3);
    EXPECT_EQ(mob(2).net_id, 4);
    // The broadcast timer reads the full interval after this update and only one step's 0.05 after
    // the next.
    EXPECT_DOUBLE_EQ(game->_mob_bcast_t, Game::MOB_BROADCAST_INTERVAL);
    game->_update_mobs(0.05);
    EXPECT_DOUBLE_EQ(game->_mob_bcast_t, 0.05);

    // A peer with a client and no server is a joined one.
    std::shared_ptr<net::Server> server = std::move(game->server);
    // With the server moved out, the dead pig stays listed, _spawn_t does not move from 0, and the
    // bow and spawn egg add nothing.
    pig->hurt(100);
    game->_spawn_t = 0.0;
    game->_update_mobs(0.05);
    EXPECT_TRUE(listed(*game, pig)) << "a joined client removes nothing";
    EXPECT_EQ(game->_spawn_t, 0.0) << "and makes no spawn attempts";
    game->_shoot_bow(here + glm::dvec3(0.0, 1.6, 0.0), glm::dvec3(1.0, 0.0, 0.0));
    game->_spawn_egg("pig", glm::ivec3(0, 70, 0));
    EXPECT_TRUE(game->projectiles.empty());
    EXPECT_EQ(game->mobs.size(), 3u);
    // The server is put back before quitting, so quit_to_menu shuts down the hosted game it
    // started.
    game->server = std::move(server);

    game->quit_to_menu();
}

}  // namespace
}  // namespace tv::gametest
