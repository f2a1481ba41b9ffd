// The player's hand: mining times and cracks, breaking with drops and tool wear, placing with the
// player's box and doors, hitting mobs, and the uses of held items on a right press or hold.

#include "rules/interaction.hpp"

#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "entities/remote_avatar.hpp"
#include "items/registry.hpp"
#include "render/crack.hpp"
#include "render/fx_fixture.hpp"
#include "world/fake_world.hpp"

#include <glm/glm.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tv {
namespace {

using fakes::FakeWorld;

// Tests BlockInteraction, the hand that turns camera aim and mouse buttons into mining, breaking,
// placing, mob hits and item uses on a FakeWorld. The fixture lays a stone floor, spawns a
// disabled survival player and builds a hand whose on_* callbacks append to vectors the tests read
// back. A test sets up the world and inventory, aims the app camera, presses or releases buttons
// on the headless backend with one app step, then calls hand->update for some frames or sends a
// press through hand->input. Frames of 1/32 s turn break times into frame counts: 2.25 s is 72
// frames.
constexpr double FRAME = 1.0 / 32;  // exact in binary, so mining times add up without rounding
// Tier indices for tool_id. As the break times show, a matching tool divides the time by 2 for
// wood, 4 for stone, 6 for iron, 8 for diamond and 12 for gold.
constexpr int WOOD = 0, STONE_TIER = 1, IRON = 2, GOLD = 3, DIAMOND_TIER = 4;
constexpr int PICK = 0, SHOVEL = 2, SWORD = 3;

int tool(int type, int tier) { return items::tool_id(type, tier); }

// Id 0 means an empty hand, held as an empty Slot, so cases can write 0 and compare the hand with
// held_stack to show it was left alone.
Slot held_stack(int id, int count = 1) {
    if (id == 0) return std::nullopt;
    return new_stack(id, count);
}

// What on_use and on_break receive: the block id and its cell.
struct Hit {
    int bid;
    glm::ivec3 cell;
};

// What on_drop receives: the dropped id and where it appears.
struct Drop {
    int id;
    glm::dvec3 at;
};

// A headless App with sound and particles, a stone floor at y 63, a survival player standing at
// (0.5, 64, 0.5) who is not stepped (the tests put the camera where they want it), and a hand
// whose callbacks record what they are given.
class InteractionTest : public fxtest::FxTest {
protected:
    // Volume 100 keeps gains to the products the tests spell out, e.g. 0.5 x 0.35 for a dig. The
    // floor covers x and z from -8 to 8 at y 63, and the player is disabled so its own update
    // never moves it.
    InteractionTest() {
        assets.add_wavs({"dig_stone", "dig_wood", "dig_grass", "pop", "bow", "eat"});
        options.sound_volume = 100;
        sound::init(assets.root());
        particles::init(nullptr);
        world.fill(-8, 63, -8, 8, 63, 8, STONE);
        player = platform::spawn<Player>(&world, glm::dvec3(0.5, 64.0, 0.5), "survival");
        player->set_enabled(false);
        fresh_hand();
    }

    // A new hand starts with no mining, cooldown or draw state, so cases that need a clean start
    // call this again.
    void fresh_hand() {
        hand.reset();
        hand = std::make_unique<BlockInteraction>(&world, *player);
        hand->on_drop = [this](int id, const glm::dvec3& at) { drops.push_back({id, at}); };
        hand->on_use = [this](int bid, const glm::ivec3& c) { used.push_back({bid, c}); };
        hand->on_break = [this](int bid, const glm::ivec3& c) { broken.push_back({bid, c}); };
        hand->on_plant = [this](const glm::ivec3& c) { planted.push_back(c); };
        hand->on_prime_tnt = [this](const glm::ivec3& c) { primed.push_back(c); };
        // The game hatches and shoots unless a test says it refuses (as a joined game does).
        hand->on_spawn = [this](const std::string& kind, const glm::ivec3& c) {
            // A false return means the game made no mob; the tests then expect the egg to stay in
            // hand.
            if (game_refuses) return false;
            spawned.push_back({kind, c});
            return true;
        };
        hand->on_shoot = [this](const glm::dvec3& eye, const glm::dvec3& dir) {
            // A false return means no arrow was made; the tests then expect no arrow, wear or
            // sound to be spent.
            if (game_refuses) return false;
            shots.push_back({eye, dir});
            return true;
        };
    }

    // The fixture runs the app on the headless backend, whose press and release simulate input.
    platform::HeadlessBackend& backend() { return static_cast<platform::HeadlessBackend&>(app.backend()); }

    // The camera at `from` looking at the point `at`.
    void aim(const glm::dvec3& from, const glm::dvec3& at) {
        // Pitch is -asin(d.y) and yaw atan2(x, z), in degrees, so looking along +x gives yaw 90
        // and pitch 0, as from EYE to AHEAD.
        const glm::dvec3 d = glm::normalize(at - from);
        app.camera().position = glm::vec3(from);
        app.camera().rotation = glm::vec3(static_cast<float>(glm::degrees(-std::asin(d.y))),
                                          static_cast<float>(glm::degrees(std::atan2(d.x, d.z))), 0.0f);
    }
    void aim_at_cell(const glm::dvec3& from, const glm::ivec3& cell) { aim(from, glm::dvec3(cell) + 0.5); }

    // Stands in `place` (air), facing the block put at place + (0, 0, 1): a right press puts a
    // block into `place`.
    void face_into(const glm::ivec3& place, int wall = STONE) {
        // The eye sits 0.2 into the place cell and looks along +z at the wall's centre, so the ray
        // hits the wall's -z face with normal (0, 0, -1) and the place cell is the hit cell one
        // step back in z.
        world.set(place.x, place.y, place.z + 1, wall);
        aim({place.x + 0.5, place.y + 0.5, place.z + 0.2}, glm::dvec3(place) + glm::dvec3(0.5, 0.5, 1.5));
    }

    void hold(const std::string& button) {
        // One app step after the press lets the change register before any frames run.
        backend().press(button);
        app.step();
    }
    void let_go(const std::string& button) {
        backend().release(button);
        app.step();
    }
    void frames(int n, double dt = FRAME) {
        // Only the hand updates: there is no app step, so buttons stay as last set and the camera
        // stays where it was aimed.
        for (int i = 0; i < n; ++i) hand->update(dt);
    }
    // Presses the right button once (the hand's target comes from a zero-length frame first).
    void right_press() {
        // A zero-length update works out the target without advancing mining, cooldown or drawing,
        // then the press acts on that target.
        hand->update(0.0);
        hand->input("right mouse down");
    }

    void give(int id, int count = 1, int slot = 0) {
        // Overwrites the slot and selects it, so in_hand() reads it back.
        player->inventory.slots[static_cast<std::size_t>(slot)] = held_stack(id, count);
        player->inventory.selected = slot;
    }
    const Slot& in_hand() const { return player->inventory.selected_item(); }
    int block(const glm::ivec3& c) const { return world.get_block(c.x, c.y, c.z); }

    std::vector<std::string> played() {
        std::vector<std::string> out;
        for (const auto& r : records())
            if (r.action == "play") out.push_back(r.sound);
        return out;
    }
    std::vector<platform::RecordingAudio::Record> plays() {
        std::vector<platform::RecordingAudio::Record> out;
        for (const auto& r : records())
            if (r.action == "play") out.push_back(r);
        return out;
    }

    // Mines `cell`, seen from the eye at `from`, until it is gone or `limit` frames passed; the
    // number of frames it took, or nothing.
    std::optional<int> mine_out(const glm::ivec3& cell, const glm::dvec3& from, int limit, double dt = FRAME) {
        // Returns the 1-based frame on which the cell changed, so 1 means the first update broke
        // it, or std::nullopt after limit frames without a change.
        aim_at_cell(from, cell);
        const int before = block(cell);
        for (int i = 1; i <= limit; ++i) {
            hand->update(dt);
            if (block(cell) != before) return i;
        }
        return std::nullopt;
    }

    std::shared_ptr<Mob> mob(const std::string& kind, const glm::dvec3& feet) {
        // The mob is disabled so it stays put, and hand->mobs points at the fixture's list, which
        // the tests clear between cases.
        auto m = platform::spawn<Mob>(kind, feet, world, nullptr, nullptr);
        m->set_enabled(false);
        mob_list.push_back(m);
        hand->mobs = &mob_list;
        return m;
    }

    FakeWorld world;
    std::shared_ptr<Player> player;
    std::unique_ptr<BlockInteraction> hand;
    std::vector<std::shared_ptr<MobBody>> mob_list;
    std::vector<Drop> drops;
    std::vector<Hit> used, broken;
    std::vector<glm::ivec3> planted, primed;
    std::vector<std::pair<std::string, glm::ivec3>> spawned;
    std::vector<std::pair<glm::dvec3, glm::dvec3>> shots;
    bool game_refuses = false;
};

const glm::dvec3 EYE{0.5, 65.5, 0.5};   // beside the player's head
const glm::ivec3 AHEAD{3, 65, 0};       // straight ahead of EYE along +x

// ---------------------------------------------------------------------------------------------
// Mining

TEST(BreakTime, ByHardnessAndHeldTool) {
    // Base hand times are 2.25 s for stone, 0.75 s for dirt and 75 s for obsidian; the matching
    // tool divides by its tier factor, e.g. 75 / 8 = 9.375 for a diamond pick. Other tools, swords
    // and plain items keep the base time, zero-hardness blocks take 0, creative takes a flat 0.18
    // s for anything breakable, and nullopt means never: bedrock, liquids, the portal and unknown
    // ids.
    const struct {
        int bid, held;
        bool creative;
        std::optional<double> seconds;
    } cases[] = {
        {STONE, 0, false, 2.25},
        {STONE, tool(PICK, WOOD), false, 1.125},
        {STONE, tool(PICK, DIAMOND_TIER), false, 0.28125},
        {STONE, tool(SHOVEL, DIAMOND_TIER), false, 2.25},  // the wrong tool mines at the base time
        {STONE, tool(SWORD, DIAMOND_TIER), false, 2.25},   // swords match no block
        {STONE, DIRT, false, 2.25},
        {OBSIDIAN, 0, false, 75.0},
        {OBSIDIAN, tool(PICK, DIAMOND_TIER), false, 9.375},
        {OBSIDIAN, tool(PICK, IRON), false, 12.5},
        {OBSIDIAN, tool(PICK, GOLD), false, 6.25},
        {DIRT, tool(SHOVEL, WOOD), false, 0.375},
        {DIRT, tool(SHOVEL, STONE_TIER), false, 0.1875},
        {DIRT, tool(SHOVEL, IRON), false, 0.125},
        {DIRT, tool(SHOVEL, GOLD), false, 0.0625},
        {DIRT, tool(SHOVEL, DIAMOND_TIER), false, 0.09375},
        {DIRT, tool(SWORD, IRON), false, 0.75},
        {TORCH, 0, false, 0.0},
        {TNT, 0, false, 0.0},
        {REDSTONE_WIRE, 0, false, 0.0},
        {STONE, 0, true, 0.18},
        {OBSIDIAN, tool(PICK, WOOD), true, 0.18},
        {TORCH, 0, true, 0.18},
        {BEDROCK, tool(PICK, DIAMOND_TIER), false, std::nullopt},
        {BEDROCK, 0, true, std::nullopt},
        {WATER, 0, false, std::nullopt},
        {NETHER_PORTAL, 0, true, std::nullopt},
        {250, 0, false, std::nullopt},  // no such block
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockInteraction::break_time(c.bid, held_stack(c.held), c.creative), c.seconds)
            << c.bid << " held " << c.held << (c.creative ? " creative" : "");
}

TEST_F(InteractionTest, AHeldButtonBreaksTheBlockAfterItsTime) {
    // A block breaks on the first frame whose running sum reaches its time: creative's 0.18 s is
    // 5.76 frames, so the sixth, and a zero time breaks on the first.
    const struct {
        int bid, held;
        const char* mode;
        std::optional<int> frames;  // of 1/32 s
    } cases[] = {
        {STONE, 0, "survival", 72},                                // 2.25 s
        {STONE, tool(PICK, WOOD), "hardcore", 36},                 // 1.125 s
        {STONE, tool(PICK, DIAMOND_TIER), "survival", 9},          // 0.28125 s
        {OBSIDIAN, 0, "survival", 2400},                           // 75 s
        {OBSIDIAN, tool(PICK, DIAMOND_TIER), "survival", 300},     // 9.375 s
        {DIRT, tool(SWORD, WOOD), "survival", 24},                 // the bare-hand 0.75 s
        {TORCH, 0, "survival", 1},                                 // at once
        {STONE, 0, "creative", 6},                                 // 0.18 s, whatever is held
        {TORCH, 0, "creative", 6},
        {BEDROCK, tool(PICK, DIAMOND_TIER), "creative", std::nullopt},
    };
    // The button is pressed once and stays down for every case; fresh_hand resets the mining state
    // in between.
    hold("left mouse");
    for (const auto& c : cases) {
        fresh_hand();
        player->game_mode = c.mode;
        give(c.held);
        world.set(AHEAD.x, AHEAD.y, AHEAD.z, c.bid);
        // 3000 frames are 93.75 s, long enough for 75 s obsidian, and creative bedrock never
        // breaks in that span.
        EXPECT_EQ(mine_out(AHEAD, EYE, 3000), c.frames) << c.bid << " " << c.mode;
        // The crack is hidden once the block breaks, and for bedrock it is never shown.
        EXPECT_FALSE(hand->crack->enabled());
    }
}

TEST_F(InteractionTest, TheCrackGrowsWithProgressOverTheMinedCell) {
    world.set(AHEAD.x, AHEAD.y, AHEAD.z, STONE);  // 2.25 s by hand: 72 frames
    aim_at_cell(EYE, AHEAD);
    hold("left mouse");
    const struct {
        int frames;  // total so far
        int stage;
    } steps[] = {{1, 0}, {8, 0}, {9, 1}, {36, 4}, {62, 6}, {63, 7}, {71, 7}};
    int done = 0;
    const auto& textures = crack::stage_textures();
    // The stage is floor(8 x frames / 72): 8 frames give 0.89 and stage 0, 9 give exactly 1, 62
    // give 6.9 and stage 6, and 63 give 7. Stage 7 lasts until the block breaks on frame 72.
    for (const auto& s : steps) {
        frames(s.frames - done);
        done = s.frames;
        ASSERT_TRUE(hand->crack->enabled()) << s.frames;
        EXPECT_EQ(hand->crack_stage, s.stage) << s.frames;
        EXPECT_EQ(hand->crack->texture(), textures[static_cast<std::size_t>(s.stage)]) << s.frames;
    }
    // The crack is a 1.01 cube whose corner sits 0.005 below the cell's, so it covers the block's
    // faces by 0.005 on every side.
    EXPECT_EQ(hand->crack->position(), glm::vec3(AHEAD) - 0.005f);
    EXPECT_EQ(hand->crack->scale(), glm::vec3(1.01f));
    EXPECT_TRUE(hand->crack->two_sided());
    // The highlight is placed at the cell's centre, not at its corner.
    EXPECT_EQ(hand->highlight->position(), glm::vec3(AHEAD) + 0.5f);
    EXPECT_TRUE(hand->highlight->enabled());
    EXPECT_EQ(block(AHEAD), STONE);
    frames(1);
    // The 72nd frame brings mining_time to exactly 2.25 s and breaks the block.
    EXPECT_EQ(block(AHEAD), AIR);
    EXPECT_FALSE(hand->crack->enabled());
}

TEST_F(InteractionTest, MiningRestartsOnANewCellAndStopsWithTheButton) {
    const glm::ivec3 other{3, 65, 1};
    world.set(AHEAD.x, AHEAD.y, AHEAD.z, STONE).set(other.x, other.y, other.z, STONE);
    world.set(3, 65, -1, BEDROCK);
    hold("left mouse");
    aim_at_cell(EYE, AHEAD);
    // 40 frames sum to exactly 1.25 s, since FRAME is a power of two.
    frames(40);
    EXPECT_DOUBLE_EQ(hand->mining_time, 40 * FRAME);

    aim_at_cell(EYE, other);  // a new cell starts from nothing
    frames(1);
    EXPECT_EQ(hand->mining_cell, other);
    EXPECT_DOUBLE_EQ(hand->mining_time, FRAME);
    frames(10);

    aim_at_cell(EYE, {3, 65, -1});  // bedrock leaves the mining state alone and shows no crack
    frames(5);
    EXPECT_EQ(hand->mining_cell, other);
    // Bedrock leaves the 11 frames mined on the other cell untouched.
    EXPECT_DOUBLE_EQ(hand->mining_time, 11 * FRAME);
    EXPECT_FALSE(hand->crack->enabled());

    aim({0.5, 65.5, 0.5}, {0.5, 100.0, 0.5});  // the open sky: no target, the cell is kept
    frames(1);
    EXPECT_FALSE(hand->target);
    EXPECT_FALSE(hand->highlight->enabled());
    EXPECT_EQ(hand->mining_cell, other);
    // With no target the cell is kept but the time is zeroed, so aiming back at it starts over.
    EXPECT_EQ(hand->mining_time, 0.0);

    aim_at_cell(EYE, other);
    frames(3);
    EXPECT_TRUE(hand->crack->enabled());
    let_go("left mouse");  // releasing resets everything and hides the crack
    frames(1);
    EXPECT_FALSE(hand->mining_cell);
    EXPECT_EQ(hand->mining_time, 0.0);
    EXPECT_FALSE(hand->crack->enabled());
    // The highlight follows the target, which is still there after the release.
    EXPECT_TRUE(hand->highlight->enabled());
    EXPECT_EQ(block(other), STONE);
}

TEST_F(InteractionTest, ATorchBreaksAtOnceWithSoundShardsAndADrop) {
    world.set(AHEAD.x, AHEAD.y, AHEAD.z, TORCH);
    hold("left mouse");
    ASSERT_EQ(mine_out(AHEAD, EYE, 1), 1);
    // The first frame of mining sounds the dig at 0.35 and the break at 0.8.
    const auto p = plays();
    // Exactly two plays: the dig sound, dig_stone for a torch, at 0.5 x 0.35 and the break at 0.5
    // x 0.8.
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].sound, "dig_stone");
    EXPECT_FLOAT_EQ(p[0].gain, 0.5f * 0.35f);
    EXPECT_FLOAT_EQ(p[1].gain, 0.5f * 0.8f);
    // Breaking leaves 8 shard particles.
    EXPECT_EQ(particles::system()->live_count(), 8);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].id, TORCH);
    // The drop appears at the cell's centre in x and z and 0.25 above its floor: (3.5, 65.25,
    // 0.5).
    EXPECT_EQ(drops[0].at, glm::dvec3(3.5, 65.25, 0.5));
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].bid, TORCH);
    EXPECT_EQ(broken[0].cell, AHEAD);
}

TEST_F(InteractionTest, DigSoundsComeEveryQuarterSecondWhileMining) {
    world.set(AHEAD.x, AHEAD.y, AHEAD.z, PLANKS);  // 3 s by hand
    aim_at_cell(EYE, AHEAD);
    hold("left mouse");
    // Sounds come on frames 1, 9, 17 and 25; after 30 frames the next is 3 frames, 3/32 s, away.
    frames(30);  // sounds at 0, 0.25, 0.5 and 0.75 s
    EXPECT_EQ(played(), std::vector<std::string>(4, "dig_wood"));
    let_go("left mouse");
    frames(1, 0.1);  // the remainder of 3/32 s is kept through the pause
    hold("left mouse");
    // Two more mining frames leave 1/32 s, so no sound; the third plays the fifth, which shows the
    // countdown skipped the 0.1 s released frame.
    frames(2);
    EXPECT_EQ(played().size(), 4u);
    frames(1);
    EXPECT_EQ(played().size(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Breaking: drops and wear

TEST_F(InteractionTest, DropsFollowTheHarvestRuleAndToolsWear) {
    // Starting uses, read off the worn values: wood 59, stone 131, iron 250, gold 32, diamond
    // 1561. Each break takes one in survival and hardcore and none in creative.
    const struct {
        int bid, held;
        const char* mode;
        int drop;                   // 0: nothing
        std::optional<int> uses;    // what is left of the held tool
    } cases[] = {
        {IRON_ORE, tool(PICK, WOOD), "survival", 0, 58},
        {IRON_ORE, tool(PICK, STONE_TIER), "survival", IRON_ORE, 130},
        {STONE, 0, "survival", 0, std::nullopt},
        {STONE, tool(SWORD, WOOD), "survival", 0, 58},
        {DIRT, tool(SWORD, WOOD), "hardcore", DIRT, 58},
        {GRASS, 0, "survival", DIRT, std::nullopt},
        {OBSIDIAN, tool(PICK, IRON), "survival", 0, 249},
        {OBSIDIAN, tool(PICK, GOLD), "survival", 0, 31},
        {OBSIDIAN, tool(PICK, DIAMOND_TIER), "survival", OBSIDIAN, 1560},
        {REDSTONE_ORE, tool(PICK, IRON), "survival", REDSTONE, 249},
        {LEAVES_OAK, tool(SHOVEL, WOOD), "survival", 0, 58},  // any tool wears, whatever the block
        {DOOR_OPEN, 0, "survival", DOOR_CLOSED, std::nullopt},
        {STONE, tool(PICK, DIAMOND_TIER), "creative", 0, 1561},
    };
    hold("left mouse");
    for (const auto& c : cases) {
        drops.clear();
        broken.clear();
        player->game_mode = c.mode;
        give(c.held);
        world.set(AHEAD.x, AHEAD.y, AHEAD.z, c.bid);
        // Frames of 0.5 s keep every case under 200 frames; obsidian with a gold pick takes 13.
        ASSERT_TRUE(mine_out(AHEAD, EYE, 200, 0.5)) << c.bid;
        ASSERT_EQ(broken.size(), 1u) << c.bid;  // in every mode
        EXPECT_EQ(broken[0].bid, c.bid);
        // A drop needs the block's harvest rule: iron ore needs a stone pick or better, stone a
        // pick, obsidian a diamond pick, and creative drops nothing. The drop can differ from the
        // block: grass gives dirt, redstone ore gives redstone, an open door gives a closed door.
        if (c.drop == 0) {
            EXPECT_TRUE(drops.empty()) << c.bid << " held " << c.held;
        } else {
            ASSERT_EQ(drops.size(), 1u) << c.bid << " held " << c.held;
            EXPECT_EQ(drops[0].id, c.drop);
        }
        // For a tool the durability is checked; otherwise the hand must equal what was given.
        if (c.uses)
            EXPECT_EQ(in_hand()->durability, c.uses) << c.bid << " held " << c.held;
        else
            EXPECT_EQ(in_hand(), held_stack(c.held));
    }
}

TEST_F(InteractionTest, AToolWornOutOnABlockStillHarvestsIt) {
    give(tool(PICK, WOOD));
    // Two uses left: the first stone leaves 1, the second spends the last and empties the hand.
    player->inventory.slots[0]->durability = 2;
    hold("left mouse");
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) {
        drops.clear();
        world.set(AHEAD.x, AHEAD.y, AHEAD.z, STONE);
        ASSERT_TRUE(mine_out(AHEAD, EYE, 100, 0.5));
        got.push_back(drops.empty() ? 0 : drops[0].id);
        if (i == 0) {
            EXPECT_EQ(in_hand()->durability, 1);
        }
    }
    EXPECT_FALSE(in_hand());  // broke on the second stone
    // The second stone still drops cobblestone although the pick broke on it; the third, mined by
    // hand, drops nothing.
    EXPECT_EQ(got, (std::vector<int>{COBBLESTONE, COBBLESTONE, 0}));
}

TEST_F(InteractionTest, MiningEitherHalfOfADoorTakesBothAndDropsOneDoor) {
    const glm::ivec3 lower{3, 64, 0}, upper{3, 65, 0};
    const struct {
        glm::ivec3 mined;
        int state;
    } cases[] = {{lower, DOOR_CLOSED}, {upper, DOOR_CLOSED}, {lower, DOOR_OPEN}, {upper, DOOR_OPEN}};
    hold("left mouse");
    for (const auto& c : cases) {
        drops.clear();
        broken.clear();
        // Both halves are set to the same state and stone sits above the upper half.
        world.set(3, 64, 0, c.state).set(3, 65, 0, c.state).set(3, 66, 0, STONE);
        ASSERT_TRUE(mine_out(c.mined, {0.5, 65.0, 0.5}, 200, 0.5));
        EXPECT_EQ(block(lower), AIR);
        EXPECT_EQ(block(upper), AIR);
        EXPECT_EQ(block({3, 66, 0}), STONE);  // only doors go with it
        // One break callback and one closed-door drop for the pair, whichever half or state was
        // mined.
        EXPECT_EQ(broken.size(), 1u);
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].id, DOOR_CLOSED);
    }
}

// ---------------------------------------------------------------------------------------------
// Placing

TEST_F(InteractionTest, PlacingKeepsOutOfThePlayersBox) {
    // The player's box reaches 0.3 from the feet in x: feet at 0.7 end it at 1.0, touching cell x
    // 1, which is allowed, while 0.75 reaches 1.05 into it. In y, feet at 64.0 leave cell 66 free
    // but 64.5 reach into it, so the box is taller than 1.5 and at most 2 high.
    const struct {
        const char* what;
        glm::dvec3 feet;
        glm::ivec3 place;
        int held;
        bool placed;
    } cases[] = {
        {"feet cell", {0.5, 64.0, 0.5}, {0, 64, 0}, DIRT, false},
        {"head cell", {0.5, 64.0, 0.5}, {0, 65, 0}, DIRT, false},
        {"half slab in the feet cell", {0.5, 64.0, 0.5}, {0, 64, 0}, SLAB_STONE, false},
        {"beside", {0.5, 64.0, 0.5}, {1, 64, 0}, DIRT, true},
        {"slab beside", {0.5, 64.0, 0.5}, {1, 64, 0}, SLAB_WOOD, true},
        {"torch beside the head", {0.5, 64.0, 0.5}, {0, 65, -1}, TORCH, true},
        {"above the head", {0.5, 64.0, 0.5}, {0, 66, 0}, DIRT, true},
        {"box side touching the cell", {0.7, 64.0, 0.5}, {1, 64, 0}, DIRT, true},
        {"box reaching into the cell", {0.75, 64.0, 0.5}, {1, 64, 0}, DIRT, false},
        {"box side touching from the far side", {1.3, 64.0, 0.5}, {0, 64, 0}, LADDER, true},
        {"head reaching up from a slab", {0.5, 64.5, 0.5}, {0, 66, 0}, DIRT, false},
        {"under the feet", {0.5, 65.0, 0.5}, {0, 64, 0}, BED, true},
    };
    for (const auto& c : cases) {
        // Clears the cells around the player so the previous case's block cannot be hit.
        world.fill(-3, 64, -3, 3, 67, 3, AIR);
        player->pos3 = c.feet;
        give(c.held, 10);
        face_into(c.place);
        // Zeroed so a placement in the previous case cannot hold this one back.
        hand->place_cooldown = 0.0;
        right_press();
        EXPECT_EQ(block(c.place), c.placed ? c.held : AIR) << c.what;
        EXPECT_EQ(in_hand()->count, c.placed ? 9 : 10) << c.what;
        // A placement starts a 0.2 s cooldown; a refused one leaves it at 0.
        EXPECT_EQ(hand->place_cooldown, c.placed ? 0.2 : 0.0) << c.what;
    }
}

TEST_F(InteractionTest, OnlyAirTakesABlockAndOnlyBlocksArePlaced) {
    const struct {
        const char* what;
        int in_cell;
        int held;
    } cases[] = {
        {"water cell", WATER, DIRT},
        {"lava cell", LAVA, DIRT},
        {"an item", AIR, STICK},
        {"empty hand", AIR, 0},
    };
    // The player stands well away so its box plays no part.
    player->pos3 = {5.5, 64.0, 5.5};
    for (const auto& c : cases) {
        const glm::ivec3 p{0, 64, 0};
        world.set(p.x, p.y, p.z, c.in_cell);
        give(c.held, 5);
        face_into(p);
        right_press();
        // Neither the cell, the stack nor the cooldown changes: liquids are not replaced, and an
        // item or an empty hand places nothing.
        EXPECT_EQ(block(p), c.in_cell) << c.what;
        EXPECT_EQ(in_hand(), held_stack(c.held, 5)) << c.what;
        EXPECT_EQ(hand->place_cooldown, 0.0) << c.what;
    }
}

TEST_F(InteractionTest, ACellThatCannotBeWrittenTakesNothing) {
    player->pos3 = {5.5, 64.0, 5.5};
    give(DIRT, 5);
    // The place cell lies in a chunk that is not loaded (the ray sees air there)...
    world.unload_chunk(-1, 0);
    // Looking along +x from x = -0.8, the ray hits the stone's -x face, so the place cell is (-1,
    // 64, 5) in the unloaded chunk.
    world.set(0, 64, 5, STONE);
    aim({-0.8, 64.5, 5.5}, {0.5, 64.5, 5.5});
    right_press();
    // ...or above the top of the world.
    world.set(2, 127, 2, STONE);
    // Looking down at the stone at y 127 hits its top face, so the place cell is y 128.
    aim({2.5, 129.0, 2.5}, {2.5, 127.5, 2.5});
    right_press();
    ASSERT_TRUE(hand->target);
    EXPECT_EQ(hand->target->place, glm::ivec3(2, 128, 2));
    // No write reached the world in either case, and nothing was taken or timed.
    EXPECT_TRUE(world.writes.empty());
    EXPECT_EQ(in_hand()->count, 5);
    EXPECT_EQ(hand->place_cooldown, 0.0);
}

TEST_F(InteractionTest, ThePlaceCooldownAllowsOneBlockInAFifthOfASecond) {
    player->pos3 = {5.5, 64.0, 5.5};
    const struct {
        double gap;
        int placed;
    } cases[] = {{0.1, 1}, {0.25, 2}};
    for (const auto& c : cases) {
        world.fill(0, 64, 0, 0, 70, 0, AIR);
        fresh_hand();
        give(COBBLESTONE, 10);
        // Looking straight down, the first block lands on the floor at y 64 and the second, if
        // allowed, on top of it at 65.
        aim({0.5, 67.5, 0.5}, {0.5, 60.0, 0.5});  // straight down onto the floor
        right_press();
        // The gap runs down the 0.2 s cooldown: 0.1 leaves 0.1 and the second press is refused,
        // while 0.25 clears it.
        hand->update(c.gap);
        hand->input("right mouse down");
        int column = 0;
        while (block({0, 64 + column, 0}) == COBBLESTONE) ++column;
        EXPECT_EQ(column, c.placed) << c.gap;
        EXPECT_EQ(in_hand()->count, 10 - c.placed) << c.gap;
    }
}

TEST_F(InteractionTest, ADoorTakesTwoCellsOrNone) {
    const struct {
        const char* what;
        glm::ivec3 place;
        glm::dvec3 feet;
        int above;   // what the cell above holds
        int held;
        const char* mode;
        bool placed;
    } cases[] = {
        {"free", {0, 64, 0}, {5.5, 64.0, 5.5}, AIR, DOOR_CLOSED, "survival", true},
        {"creative", {0, 64, 0}, {5.5, 64.0, 5.5}, AIR, DOOR_CLOSED, "creative", true},
        {"upper cell taken", {0, 64, 0}, {5.5, 64.0, 5.5}, GLASS, DOOR_CLOSED, "survival", false},
        {"upper cell in the head", {0, 64, 0}, {0.5, 65.5, 0.5}, AIR, DOOR_CLOSED, "survival", false},
        {"top of the world", {0, 127, 0}, {5.5, 64.0, 5.5}, AIR, DOOR_CLOSED, "survival", false},
        {"an open door from a command", {0, 64, 0}, {5.5, 64.0, 5.5}, AIR, DOOR_OPEN, "survival", true},
    };
    for (const auto& c : cases) {
        // Clears the area at floor level and the cells at the top of the world used by the
        // top-of-the-world case.
        world.fill(-2, 64, -2, 2, 68, 2, AIR).fill(-2, 126, -2, 2, 127, 2, AIR);
        const glm::ivec3 top = c.place + glm::ivec3(0, 1, 0);
        // The cell above y 127 is outside the world, so it is neither written nor checked.
        if (top.y < WORLD_HEIGHT) world.set(top.x, top.y, top.z, c.above);
        // Feet at 65.5 put the head in the upper door cell while the lower one stays free, which
        // is still refused.
        player->pos3 = c.feet;
        player->game_mode = c.mode;
        give(c.held, 3);
        face_into(c.place);
        hand->place_cooldown = 0.0;
        right_press();
        EXPECT_EQ(block(c.place), c.placed ? c.held : AIR) << c.what;
        // A closed door fills both cells; an open door fills only the lower one and leaves the
        // upper AIR.
        const int want_top = c.placed ? (c.held == DOOR_CLOSED ? DOOR_CLOSED : AIR) : c.above;
        if (top.y < WORLD_HEIGHT) {
            EXPECT_EQ(block(top), want_top) << c.what;
        }
        // Creative places without taking from the stack.
        const bool takes = c.placed && std::string(c.mode) != "creative";
        EXPECT_EQ(in_hand()->count, takes ? 2 : 3) << c.what;
    }
}

TEST_F(InteractionTest, ARightPressOnAUsableBlockUsesItInsteadOfPlacing) {
    const struct {
        const char* what;
        int target;
        int held;
        bool used;
        bool placed;
    } cases[] = {
        {"door with seeds", DOOR_CLOSED, WHEAT_SEEDS, false, false},
        {"door with a stick", DOOR_CLOSED, STICK, true, false},
        {"door with a block", DOOR_CLOSED, DIRT, true, false},
        {"open door with bread", DOOR_OPEN, BREAD, true, false},
        {"chest with an empty hand", CHEST, 0, true, false},
        {"lever with a block", LEVER_OFF, DIRT, true, false},
        {"crafting table with flint and steel", CRAFTING_TABLE, FLINT_AND_STEEL, false, false},
        {"stone with a block", STONE, DIRT, false, true},
        {"stone with flint and steel", STONE, FLINT_AND_STEEL, false, false},
    };
    player->pos3 = {5.5, 64.0, 5.5};
    const glm::ivec3 place{0, 64, 0}, wall{0, 64, 1};
    for (const auto& c : cases) {
        used.clear();
        world.set(place.x, place.y, place.z, AIR);
        give(c.held, 2);
        face_into(place, c.target);
        hand->place_cooldown = 0.0;
        right_press();
        // A usable block gets on_use with its own cell, the wall, whatever is held, except that
        // seeds and flint and steel take the press without using it; the crafting table with flint
        // and steel is not used either.
        ASSERT_EQ(used.size(), c.used ? 1u : 0u) << c.what;
        if (c.used) {
            EXPECT_EQ(used[0].bid, c.target);
            EXPECT_EQ(used[0].cell, wall);
        }
        // Only stone with a block in hand leads to a placement.
        EXPECT_EQ(block(place), c.placed ? c.held : AIR) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Hitting mobs

TEST_F(InteractionTest, ALeftPressHitsTheMobInReachWithTheHeldToolsAttack) {
    const struct {
        int held;
        const char* mode;
        int damage;
        std::optional<int> uses;  // of the held tool afterwards
    } cases[] = {
        {0, "survival", 1, std::nullopt},
        {DIRT, "survival", 1, std::nullopt},
        {BOW, "survival", 1, 384},
        {tool(SWORD, WOOD), "survival", 5, 58},
        {tool(SWORD, DIAMOND_TIER), "survival", 8, 1560},
        {tool(PICK, DIAMOND_TIER), "survival", 5, 1560},
        {tool(SWORD, IRON), "creative", 7, 250},
    };
    world.set(5, 64, 0, STONE);  // behind the mob
    const glm::dvec3 eye{0.5, 64.5, 0.5};
    for (const auto& c : cases) {
        mob_list.clear();
        auto cow = mob("cow", {2.5, 64.0, 0.5});
        cow->health = 100;
        player->game_mode = c.mode;
        give(c.held);
        aim(eye, {4.5, 64.5, 0.5});
        hand->update(0.0);
        hand->input("left mouse down");
        // A left press on a mob in reach hits with the held item's attack: 1 for the hand, blocks
        // and the bow, 5 for a wood sword or a diamond pick, 7 for an iron sword and 8 for a
        // diamond one.
        EXPECT_EQ(cow->health, 100 - c.damage) << c.held;
        // Knockback goes along the look direction, +x here, at KNOCK_SPEED with no vertical part.
        EXPECT_NEAR(cow->knock.x, mob::KNOCK_SPEED, 1e-6) << c.held;
        EXPECT_NEAR(cow->knock.y, 0.0, 1e-6) << c.held;
        // A hit wears a tool by one in survival only: the iron sword stays at 250 in creative, and
        // the bow's 384 is its unworn value, so a bow hit does not wear it.
        if (c.uses) {
            EXPECT_EQ(in_hand()->durability, c.uses) << c.held;
        }
    }
}

TEST_F(InteractionTest, ABlockNearerThanTheMobShieldsIt) {
    const glm::dvec3 eye{0.5, 64.5, 0.5};
    const struct {
        double mob_x;  // the mob's box starts 0.3 before its feet
        bool hit;
    } cases[] = {{2.5, true}, {3.9, true}, {5.0, false}};  // the block's centre is 4 away
    // The stone's near face is at x 4. A mob at 3.9 starts its box at 3.6, in front of that face,
    // and is hit; at 5.0 it starts at 4.7, behind it, and is shielded.
    world.set(4, 64, 0, STONE);
    for (const auto& c : cases) {
        mob_list.clear();
        auto pig = mob("pig", {c.mob_x, 64.0, 0.5});
        const int before = pig->health;
        aim(eye, {6.5, 64.5, 0.5});
        hand->update(0.0);
        hand->input("left mouse down");
        EXPECT_EQ(pig->health < before, c.hit) << c.mob_x;
    }
}

TEST_F(InteractionTest, AMirroredMobIsHitAndPickedLikeALocalOneButOnlyReportsTheHit) {
    std::vector<std::pair<int, int>> sent;
    // The report callback receives the mirrored mob's id and the damage dealt.
    auto wolf = platform::spawn<RemoteMob>("wolf", nullptr, 17, [&](int id, int dmg) { sent.emplace_back(id, dmg); });
    wolf->pos3 = {2.5, 64.0, 0.5};
    wolf->set_enabled(false);
    mob_list = {wolf};
    hand->mobs = &mob_list;
    world.set(4, 64, 0, DOOR_CLOSED);
    const glm::dvec3 eye{0.5, 64.5, 0.5};

    give(tool(SWORD, IRON));
    aim(eye, {4.5, 64.5, 0.5});
    hand->update(0.0);
    hand->input("left mouse down");
    ASSERT_EQ(sent.size(), 1u);
    // 17 is the id given at spawn and 7 the iron sword's attack.
    EXPECT_EQ(sent[0], std::make_pair(17, 7));
    EXPECT_EQ(in_hand()->durability, 249);  // the swing wears the sword as on a local mob
    // The damage is only reported; the mirrored wolf is not killed here.
    EXPECT_FALSE(wolf->dead);

    // Taming lives on the host: the bone is kept and the press goes on to the door behind.
    give(BONE, 3);
    aim(eye, {4.5, 64.5, 0.5});
    right_press();
    // The bone is not spent, the door behind takes the press and nothing is reported.
    EXPECT_EQ(in_hand()->count, 3);
    EXPECT_EQ(used.size(), 1u);
    EXPECT_EQ(sent.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Item use

TEST_F(InteractionTest, ABoneTamesOnlyAnUntamedWolf) {
    const struct {
        const char* kind;
        bool tamed_before;
        const char* mode;
        bool claims;
        int bones_left;
    } cases[] = {
        {"wolf", false, "survival", true, 2},
        {"wolf", false, "creative", true, 3},
        {"wolf", true, "survival", false, 3},
        {"pig", false, "survival", false, 3},
    };
    world.set(4, 64, 0, DOOR_CLOSED);
    for (const auto& c : cases) {
        mob_list.clear();
        used.clear();
        recording().clear();
        auto m = mob(c.kind, {2.5, 64.0, 0.5});
        // Set after spawning, so each case chooses whether the mob is already tamed.
        m->tamed = c.tamed_before;
        player->game_mode = c.mode;
        give(BONE, 3);
        aim({0.5, 64.5, 0.5}, {4.5, 64.5, 0.5});
        right_press();
        EXPECT_EQ(m->tamed, c.tamed_before || c.claims) << c.kind;
        // A claim spends one bone in survival and none in creative.
        EXPECT_EQ(in_hand()->count, c.bones_left) << c.kind;
        // An unclaimed press goes on to the door behind.
        EXPECT_EQ(used.size(), c.claims ? 0u : 1u) << c.kind;
        if (c.claims) {
            const auto p = plays();
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0].sound, "pop");
            // The claim plays pop at 0.5 x 0.9 with pitch 1.3.
            EXPECT_FLOAT_EQ(p[0].gain, 0.5f * 0.9f);
            EXPECT_FLOAT_EQ(p[0].pitch, 1.3f);
        }
    }
}

TEST_F(InteractionTest, FlintAndSteelPrimesTntOrLightsAPortal) {
    const struct {
        const char* what;
        int target;
        bool portal_lit;
        const char* mode;
        int uses_left;
        bool primes, ignites;
    } cases[] = {
        {"tnt", TNT, false, "survival", 63, true, false},
        {"tnt in creative", TNT, false, "creative", 63, true, false},
        {"obsidian framing a portal", OBSIDIAN, true, "survival", 63, false, true},
        {"obsidian framing nothing", OBSIDIAN, false, "survival", 64, false, true},
        {"stone", STONE, false, "survival", 64, false, false},
    };
    player->pos3 = {5.5, 64.0, 5.5};
    const glm::ivec3 place{0, 64, 0}, wall{0, 64, 1};
    for (const auto& c : cases) {
        primed.clear();
        std::vector<std::pair<glm::ivec3, glm::ivec3>> ignited;
        // on_ignite gets the place cell and the face normal and returns whether a portal was lit.
        hand->on_ignite = [&](const glm::ivec3& p, const glm::ivec3& n) {
            ignited.push_back({p, n});
            return c.portal_lit;
        };
        player->game_mode = c.mode;
        give(FLINT_AND_STEEL);
        face_into(place, c.target);
        right_press();
        // From 64 uses, flint and steel loses one when it primes TNT, in every mode, or when
        // on_ignite reports a lit portal; an unlit ignite and stone cost nothing.
        EXPECT_EQ(in_hand()->durability, c.uses_left) << c.what;
        // Priming reports the TNT's own cell, the wall.
        EXPECT_EQ(primed, c.primes ? std::vector<glm::ivec3>{wall} : std::vector<glm::ivec3>{}) << c.what;
        ASSERT_EQ(ignited.size(), c.ignites ? 1u : 0u) << c.what;
        if (c.ignites) {
            EXPECT_EQ(ignited[0].first, place);
            // The normal points from the wall back toward the player, who looks along +z.
            EXPECT_EQ(ignited[0].second, glm::ivec3(0, 0, -1));
        }
        EXPECT_EQ(block(wall), c.target) << c.what;  // priming is the game's business
        EXPECT_EQ(block(place), AIR) << c.what;
    }
    // Aimed at nothing it does nothing and still takes the press.
    aim({0.5, 70.5, 0.5}, {0.5, 100.0, 0.5});
    right_press();
    // Aimed at open sky it spends no use.
    EXPECT_EQ(in_hand()->durability, 64);
}

TEST_F(InteractionTest, AHoeTillsDirtAndGrassUnderAir) {
    const struct {
        const char* what;
        int ground, above;
        const char* mode;
        int becomes, uses_left;
    } cases[] = {
        {"grass under air", GRASS, AIR, "survival", FARMLAND, 130},
        {"dirt under air", DIRT, AIR, "survival", FARMLAND, 130},
        {"dirt in creative", DIRT, AIR, "creative", FARMLAND, 131},
        {"dirt under a torch", DIRT, TORCH, "survival", DIRT, 131},
        {"stone", STONE, AIR, "survival", STONE, 131},
    };
    const glm::ivec3 ground{3, 64, 0};  // on the floor, aimed at from the side
    for (const auto& c : cases) {
        // The ground block sits on the floor at y 64, with the cell above it chosen per case.
        world.set(ground.x, ground.y, ground.z, c.ground).set(ground.x, ground.y + 1, ground.z, c.above);
        player->game_mode = c.mode;
        give(HOE);
        aim_at_cell({1.5, 64.5, 0.5}, ground);
        right_press();
        ASSERT_TRUE(hand->target);
        // The ray from x 1.5 must hit the ground cell itself, not the cell above it.
        ASSERT_EQ(hand->target->hit, ground) << c.what;
        EXPECT_EQ(block(ground), c.becomes) << c.what;
        // Tilling takes one of the hoe's 131 uses in survival and none in creative.
        EXPECT_EQ(in_hand()->durability, c.uses_left) << c.what;
    }
}

TEST_F(InteractionTest, SeedsGoOnFarmlandUnderAir) {
    const struct {
        const char* what;
        int ground;
        const char* mode;
        bool planted;
        int seeds_left;
    } cases[] = {
        {"farmland", FARMLAND, "survival", true, 4},
        {"farmland in creative", FARMLAND, "creative", true, 5},
        {"grass", GRASS, "survival", false, 5},
    };
    const glm::ivec3 ground{2, 63, 0}, above{2, 64, 0};
    for (const auto& c : cases) {
        planted.clear();
        world.set(ground.x, ground.y, ground.z, c.ground).set(above.x, above.y, above.z, AIR);
        player->game_mode = c.mode;
        give(WHEAT_SEEDS, 5);
        aim_at_cell({2.5, 65.5, 0.5}, ground);
        right_press();
        // Planting writes WHEAT_0 into the air cell above and reports that cell.
        EXPECT_EQ(block(above), c.planted ? WHEAT_0 : AIR) << c.what;
        EXPECT_EQ(planted, c.planted ? std::vector<glm::ivec3>{above} : std::vector<glm::ivec3>{}) << c.what;
        // One seed is taken in survival, none in creative or when nothing is planted.
        EXPECT_EQ(in_hand()->count, c.seeds_left) << c.what;
    }
}

TEST_F(InteractionTest, RedstoneDustNeedsASolidBlockUnderItsCell) {
    const struct {
        const char* what;
        int under;
        bool placed;
    } cases[] = {{"over air", AIR, false}, {"over glass", GLASS, true}, {"over a torch", TORCH, false}};
    // Aimed at the side of a wall, from a player standing in the very cell: neither the box nor the
    // cooldown matters.
    const glm::ivec3 place{0, 65, 0};
    for (const auto& c : cases) {
        world.set(0, 64, 0, c.under).set(0, 65, 0, AIR);
        give(REDSTONE, 3);
        face_into(place);
        // The player's head is in the target cell and the cooldown is long, yet the dust is
        // placed: it ignores both.
        hand->place_cooldown = 5.0;
        right_press();
        // Glass counts as support; air and a torch below do not.
        EXPECT_EQ(block(place), c.placed ? REDSTONE_WIRE : AIR) << c.what;
        EXPECT_EQ(in_hand()->count, c.placed ? 2 : 3) << c.what;
    }
}

TEST_F(InteractionTest, ASpawnEggHatchesAtThePlaceCell) {
    const struct {
        int egg;
        const char* mode;
        const char* kind;
        int left;
        bool refused = false;  // the game hatches nothing: the egg stays
    } cases[] = {{EGG_ID_BASE + 13, "survival", "wolf", 1},
                 {EGG_ID_BASE, "creative", "pig", 2},
                 {EGG_ID_BASE + 13, "survival", "wolf", 2, true}};
    for (const auto& c : cases) {
        spawned.clear();
        game_refuses = c.refused;
        player->game_mode = c.mode;
        // Facing a wall at (1, 64, 1), the place cell is (1, 64, 0).
        give(c.egg, 2);
        face_into({1, 64, 0});
        right_press();
        // One egg is used in survival; creative keeps both, and a refused hatch keeps the egg.
        EXPECT_EQ(in_hand()->count, c.left);
        if (c.refused) {
            EXPECT_TRUE(spawned.empty());
            continue;
        }
        ASSERT_EQ(spawned.size(), 1u);
        EXPECT_EQ(spawned[0].first, c.kind);
        EXPECT_EQ(spawned[0].second, glm::ivec3(1, 64, 0));
        // Hatching writes no block into the place cell.
        EXPECT_EQ(block({1, 64, 0}), AIR);
    }
}

TEST_F(InteractionTest, BucketsPourAndScoop) {
    const struct {
        const char* what;
        int held, in_cell;
        bool nether;
        int cell_after;
        Stack hand_after;
    } cases[] = {
        {"water", WATER_BUCKET, AIR, false, WATER, {BUCKET, 1, std::nullopt}},
        {"lava", LAVA_BUCKET, AIR, false, LAVA, {BUCKET, 1, std::nullopt}},
        {"water in the nether", WATER_BUCKET, AIR, true, AIR, {BUCKET, 1, std::nullopt}},
        {"lava in the nether", LAVA_BUCKET, AIR, true, LAVA, {BUCKET, 1, std::nullopt}},
        {"water into lava", WATER_BUCKET, LAVA, false, LAVA, {WATER_BUCKET, 1, std::nullopt}},
        {"empty bucket through water", BUCKET, WATER, false, AIR, {WATER_BUCKET, 1, std::nullopt}},
        {"empty bucket through lava", BUCKET, LAVA, false, AIR, {LAVA_BUCKET, 1, std::nullopt}},
        {"empty bucket at air", BUCKET, AIR, false, AIR, {BUCKET, 1, std::nullopt}},
    };
    player->game_mode = "creative";  // buckets change in every mode
    const glm::ivec3 place{1, 64, 0};
    for (const auto& c : cases) {
        world.set(place.x, place.y, place.z, c.in_cell);
        // In the nether poured water vanishes but the bucket is still emptied, while lava is
        // poured as usual.
        hand->nether = c.nether;
        give(c.held);
        face_into(place);
        right_press();
        EXPECT_EQ(block(place), c.cell_after) << c.what;
        // Water poured into lava changes nothing; an empty bucket scoops the liquid the ray passed
        // through and leaves AIR, and aimed at air it stays empty.
        EXPECT_EQ(in_hand(), Slot(c.hand_after)) << c.what;
    }
    // A stack of empty buckets keeps the rest; the full one goes to a free slot.
    hand->nether = false;
    world.set(place.x, place.y, place.z, WATER);
    give(BUCKET, 3);
    right_press();
    EXPECT_EQ(block(place), AIR);
    // From a stack of three, one bucket is filled: two empties stay in hand and the water bucket
    // lands in slot 1, free here.
    EXPECT_EQ(in_hand(), Slot(Stack{BUCKET, 2, std::nullopt}));
    EXPECT_EQ(player->inventory.slots[1], Slot(Stack{WATER_BUCKET, 1, std::nullopt}));
}

TEST_F(InteractionTest, ADrawnBowShootsOnReleaseWithAnArrow) {
    // A draw shorter than 4 frames of 1/16 s, 0.25 s, does not shoot on release: 3 frames are
    // 0.1875 s.
    constexpr double DT = 1.0 / 16;
    const struct {
        const char* what;
        int frames;  // of 1/16 s drawn
        const char* mode;
        int arrows_3, arrows_20;  // arrows in slots 3 and 20 before and after
        bool shoots;
        int after_3, after_20;
        bool refused = false;  // the game makes no shot: nothing is spent
    } cases[] = {
        {"short draw", 3, "survival", 5, 7, false, 5, 7},
        {"the game makes no shot", 8, "survival", 5, 7, false, 5, 7, true},
        {"the game makes no shot in creative", 8, "creative", 0, 0, false, 0, 0, true},
        {"full draw", 4, "survival", 5, 7, true, 4, 7},
        {"last arrow of the first slot", 8, "survival", 1, 7, true, 0, 7},
        {"arrows further on", 8, "survival", 0, 7, true, 0, 6},
        {"no arrows", 8, "survival", 0, 0, false, 0, 0},
        {"creative needs no arrow", 4, "creative", 0, 0, true, 0, 0},
    };
    // Arrows in a slot, 0 for an empty one.
    auto count = [this](int slot) {
        const Slot& s = player->inventory.slots[static_cast<std::size_t>(slot)];
        return s ? s->count : 0;
    };
    for (const auto& c : cases) {
        shots.clear();
        recording().clear();
        game_refuses = c.refused;
        player->game_mode = c.mode;
        // Empties every slot so arrows from the previous case are gone.
        player->inventory.slots = {};
        give(BOW);
        if (c.arrows_3) player->inventory.slots[3] = new_stack(ARROW, c.arrows_3);
        if (c.arrows_20) player->inventory.slots[20] = new_stack(ARROW, c.arrows_20);
        aim(EYE, {5.0, 66.0, 0.5});
        hold("right mouse");
        frames(c.frames, DT);
        // The draw time adds up over every frame the right button is held with a bow.
        EXPECT_DOUBLE_EQ(hand->draw_time, c.frames * DT);
        let_go("right mouse");
        // The release is acted on in the next frame, which also resets the draw time.
        frames(1, DT);
        EXPECT_EQ(hand->draw_time, 0.0);
        ASSERT_EQ(shots.size(), c.shoots ? 1u : 0u) << c.what;
        // A shot wears the bow from 384 to 383 and plays bow once; no shot spends nothing.
        EXPECT_EQ(in_hand()->durability, c.shoots ? 383 : 384) << c.what;
        EXPECT_EQ(played(), c.shoots ? std::vector<std::string>{"bow"} : std::vector<std::string>{}) << c.what;
        // Arrows come from slot 3 first and from slot 20 only once slot 3 is empty; creative and
        // refused shots take none.
        EXPECT_EQ(count(3), c.after_3) << c.what;
        EXPECT_EQ(count(20), c.after_20) << c.what;
        if (c.shoots) {
            EXPECT_NEAR(glm::length(shots[0].first - EYE), 0.0, 1e-5);
            // The arrow leaves from the eye toward the aim point (5, 66, 0.5), so its direction is
            // normalize(4.5, 0.5, 0).
            EXPECT_NEAR(glm::length(shots[0].second - glm::normalize(glm::dvec3(4.5, 0.5, 0.0))), 0.0, 1e-6);
        }
    }
}

TEST_F(InteractionTest, TurningAwayFromADrawnBowShootsAndWearsTheBow) {
    player->inventory.slots[3] = new_stack(ARROW, 4);
    player->inventory.slots[1] = new_stack(tool(SWORD, WOOD), 1);
    give(BOW);
    hold("right mouse");
    // Ten frames of 1/32 s, 0.3125 s, are a full draw.
    frames(10);
    player->inventory.select(1);  // the selection moves on while the button is still down
    frames(1);
    EXPECT_EQ(shots.size(), 1u);
    // The shot is charged to the bow in slot 0, which was drawn, not to the newly selected sword,
    // still at its unworn 59.
    EXPECT_EQ(player->inventory.slots[0]->durability, 383);
    EXPECT_EQ(player->inventory.slots[1]->durability, 59);
    EXPECT_EQ(player->inventory.slots[3]->count, 3);
}

TEST_F(InteractionTest, HoldingFoodEatsAUnitEveryOneAndAHalfSeconds) {
    constexpr double DT = 1.0 / 16;
    const struct {
        const char* what;
        int food, hunger;
        const char* mode;
        int frames;
        int hunger_after, left;
    } cases[] = {
        {"cooked pork at 19", COOKED_PORK, 19, "survival", 24, 20, 4},
        {"not quite long enough", COOKED_PORK, 10, "survival", 23, 10, 5},
        {"bread", BREAD, 10, "hardcore", 24, 15, 4},
        {"held on for two", RAW_PORK, 10, "survival", 48, 16, 3},
        {"full", BREAD, 20, "survival", 48, 20, 5},
        {"creative", BREAD, 10, "creative", 48, 10, 5},
        {"not food", DIRT, 10, "survival", 48, 10, 5},
    };
    for (const auto& c : cases) {
        recording().clear();
        player->game_mode = c.mode;
        player->stats.hunger = c.hunger;
        player->stats.saturation = 0.0;
        give(c.food, 5);
        // Aiming at the sky keeps the press from using or placing on a block.
        aim(EYE, {0.5, 100.0, 0.5});
        hold("right mouse");
        frames(c.frames, DT);
        let_go("right mouse");
        // Each 24 frames of 1/16 s, 1.5 s, eat one unit: cooked pork gives 8 capped at 20, bread 5
        // and raw pork 3. Nothing is eaten at full hunger, in creative or when the item is not
        // food.
        EXPECT_EQ(player->stats.hunger, c.hunger_after) << c.what;
        EXPECT_EQ(in_hand()->count, c.left) << c.what;
        // Each unit eaten plays one sound.
        EXPECT_EQ(played().size(), static_cast<std::size_t>(5 - c.left)) << c.what;
    }
    // One cooked pork: 8 hunger points and 4.8 saturation (held to the hunger).
    player->game_mode = "survival";
    player->stats.hunger = 2;
    player->stats.saturation = 0.0;
    give(COOKED_PORK, 1);
    hold("right mouse");
    frames(24, DT);
    EXPECT_EQ(player->stats.hunger, 10);
    // Saturation is 0.6 of the pork's 8 points, and eating the last pork empties the hand.
    EXPECT_DOUBLE_EQ(player->stats.saturation, 8 * 0.6);
    EXPECT_FALSE(in_hand());
}

TEST_F(InteractionTest, TheCrackHookShowsAStageAndUpdatesCanBeSwitchedOff) {
    world.set(AHEAD.x, AHEAD.y, AHEAD.z, STONE);
    // show_crack puts a chosen stage on any cell, here one that is not being mined.
    hand->show_crack({3, 66, 0}, 6);
    EXPECT_TRUE(hand->crack->enabled());
    EXPECT_EQ(hand->crack->texture(), crack::stage_textures()[6]);
    EXPECT_EQ(hand->crack->position(), glm::vec3(3, 66, 0) - 0.005f);
    // With active off, update neither mines nor moves the crack: 200 frames, 6.25 s, would
    // otherwise break the 2.25 s stone.
    hand->active = false;
    aim_at_cell(EYE, AHEAD);
    hold("left mouse");
    frames(200);
    EXPECT_EQ(block(AHEAD), STONE);
    EXPECT_EQ(hand->crack->position(), glm::vec3(3, 66, 0) - 0.005f);
    EXPECT_EQ(hand->crack_stage, 6);
}

TEST_F(InteractionTest, AScreenOrTheChatBarStopsMiningAndDrawing) {
    world.set(AHEAD.x, AHEAD.y, AHEAD.z, DIRT);
    aim_at_cell(EYE, AHEAD);
    hold("left mouse");
    hold("right mouse");
    give(BOW);
    // With a screen open, 100 frames, 3.125 s, leave the 0.75 s dirt and the bow's draw untouched.
    player->gui_open = true;
    frames(100);
    EXPECT_EQ(block(AHEAD), DIRT);
    EXPECT_EQ(hand->draw_time, 0.0);
    player->gui_open = false;
    // Once the screen closes, the still-held button mines the dirt out.
    frames(100);
    EXPECT_EQ(block(AHEAD), AIR);
}

}  // namespace
}  // namespace tv
