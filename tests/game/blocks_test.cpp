// Using blocks in a running world (screens, buttons, doors, beds) and travelling between the
// overworld and the nether, by a direct switch and through a lit portal.

#include "game_fixture.hpp"

#include "../net/net_test_util.hpp"
#include "entities/item_entity.hpp"
#include "entities/mob.hpp"
#include "items/stack.hpp"
#include "net/client.hpp"
#include "net/server.hpp"
#include "platform/assets.hpp"
#include "render/sky.hpp"
#include "render/weather.hpp"
#include "rules/interaction.hpp"
#include "rules/portal.hpp"
#include "ui/block_screens.hpp"

#include <chrono>
#include <map>
#include <thread>

namespace tv::gametest {
namespace {

// A fixed seed lets the nether terrain be compared against a fresh generator built from the same
// seed.
constexpr std::int64_t SEED = 4242;

// A column world for the landing search: block ids by height, air elsewhere.
struct Column : BlockReader {
    // Block ids by y only. get_block ignores x and z, so every column of this reader is the same,
    // and heights not listed read as AIR.
    std::map<int, int> ids;
    int get_block(int, int y, int) const override {
        const auto it = ids.find(y);
        return it == ids.end() ? AIR : it->second;
    }
};

class Blocks : public GameTest {
protected:
    // Three short WAV files (64 samples at 1000) are written before sound::init so it can find
    // dig_stone, dig_wood and rain. At volume 100, a play's gain is MASTER_GAIN times the effect's
    // own volume. The asset folder is set before make_game so the weather can load its rain loop.
    void SetUp() override {
        GameTest::SetUp();
        const fs::path audio = home.path() / "assets" / "audio";
        fs::create_directories(audio);
        for (const char* name : {"dig_stone", "dig_wood", "rain"}) {
            const std::vector<std::int16_t> samples(64, 1000);
            const auto bytes = art::encode_wav(samples, art::SAMPLE_RATE);
            std::ofstream out(audio / (std::string(name) + ".wav"), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        settings::sound_volume = 100;
        ASSERT_NE(sound::init(home.path(), &app->audio()), nullptr);
        platform::set_asset_folder(home.path());  // the weather finds its rain loop there
        make_game();
    }

    void TearDown() override {
        GameTest::TearDown();
        // Puts back the asset folder that was in effect when the fixture was built.
        platform::set_asset_folder(previous_assets);
    }

    // Captured when the fixture is constructed, before SetUp points the folder at the temporary
    // home.
    const fs::path previous_assets = platform::asset_folder();

    void begin(const std::string& mode = "survival") {
        WorldStart w = WorldStart::new_world(mode);
        w.seed = SEED;
        game->start_game(w);
        // The game must be in the playing state before any test touches the player or the world.
        ASSERT_EQ(game->state, State::playing);
    }

    Player& player() { return *game->player; }
    ChunkManager& mgr() { return *game->manager; }
    void place_player(const glm::dvec3& feet) {
        // prev and vel are set along with pos3, so the player stands still at the new feet and
        // does not carry motion from the old spot.
        player().pos3 = feet;
        player().prev = feet;
        player().vel = glm::dvec3(0.0);
    }

    platform::RecordingAudio& recording() { return backend->recording(); }
    // Only "play" actions count, so stops and other recorded actions are left out.
    std::vector<platform::RecordingAudio::Record> plays() {
        std::vector<platform::RecordingAudio::Record> out;
        for (const auto& r : recording().records())
            if (r.action == "play") out.push_back(r);
        return out;
    }

    ContainerScreen* open_screen() const {
        // active_gui holds several kinds of GUI. This returns null unless it holds a
        // ContainerScreen.
        const auto* s = std::get_if<ContainerScreen*>(&game->active_gui);
        return s ? *s : nullptr;
    }

    // Loads the nether's 3 x 3 chunks around the player's column and moves there, standing on
    // the highest ground of that column.
    glm::dvec3 go_to_nether() {
        // cell_of gives the player's block column, and floor_div(·, 16) turns that into the chunk
        // index whose 3×3 neighbourhood is preloaded.
        const int x = cell_of(player().pos3.x), z = cell_of(player().pos3.z);
        auto nether = game->_get_dimension("nether");
        for (int dx = -1; dx <= 1; ++dx)
            for (int dz = -1; dz <= 1; ++dz) nether->preload(floor_div(x, 16) + dx, floor_div(z, 16) + dz);
        // _safe_spawn may find no landing in the column; height 70 is used then.
        const glm::dvec3 dest(x + 0.5, Game::_safe_spawn(*nether, x, z).value_or(70), z + 0.5);
        game->switch_dimension("nether", dest);
        return dest;
    }

    static float input_float(std::string_view name) {
        const platform::ShaderValue* v = platform::app().root().find_shader_input(name);
        // −1 signals an input that is missing or not a float. The vec3 variant below works the
        // same way.
        return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -1.0f;
    }
    static glm::vec3 input_vec3(std::string_view name) {
        const platform::ShaderValue* v = platform::app().root().find_shader_input(name);
        return v && std::holds_alternative<glm::vec3>(*v) ? std::get<glm::vec3>(*v) : glm::vec3(-1.0f);
    }
};

void expect_near(const glm::vec3& got, const glm::vec3& want, const char* what) {
    // Each channel is checked on its own, and the failure message names it.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << what << " channel " << i;
}

// ---------------------------------------------------------------------------------------------
// Using blocks

TEST_F(Blocks, EachUsableBlockDoesItsOwnThing) {
    begin();
    enum class Gui { none, table, furnace, chest };
    struct Case {
        int bid;
        int after;
        Gui gui;
        const char* sound;  // nullptr: silent
        float volume;
    };
    // Containers open their screen and make no sound. Buttons go on and stay on even when pressed
    // again (dig_stone at 0.5). Gates, trapdoors and levers toggle (dig_wood at 0.6). Plain stone
    // does nothing.
    const Case cases[] = {
        {CRAFTING_TABLE, CRAFTING_TABLE, Gui::table, nullptr, 0.0f},
        {FURNACE, FURNACE, Gui::furnace, nullptr, 0.0f},
        {CHEST, CHEST, Gui::chest, nullptr, 0.0f},
        {BUTTON_OFF, BUTTON_ON, Gui::none, "dig_stone", 0.5f},
        {BUTTON_ON, BUTTON_ON, Gui::none, "dig_stone", 0.5f},
        {FENCE_GATE, FENCE_GATE_OPEN, Gui::none, "dig_wood", 0.6f},
        {FENCE_GATE_OPEN, FENCE_GATE, Gui::none, "dig_wood", 0.6f},
        {TRAPDOOR_CLOSED, TRAPDOOR_OPEN, Gui::none, "dig_wood", 0.6f},
        {TRAPDOOR_OPEN, TRAPDOOR_CLOSED, Gui::none, "dig_wood", 0.6f},
        {LEVER_OFF, LEVER_ON, Gui::none, "dig_wood", 0.6f},
        {LEVER_ON, LEVER_OFF, Gui::none, "dig_wood", 0.6f},
        {STONE, STONE, Gui::none, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bid);
        // The same cell is used for every case; put overwrites whatever the previous case left
        // there.
        const glm::ivec3 cell = near(2, 0, 0);
        put(cell, c.bid);
        // Cleared so only this use's sounds are counted.
        recording().clear();

        game->open_block_gui(c.bid, cell);

        EXPECT_EQ(block(cell), c.after);
        const auto p = plays();
        if (c.sound) {
            ASSERT_EQ(p.size(), 1u);
            EXPECT_EQ(p[0].sound, c.sound);
            // With sound_volume at 100, the recorded gain is exactly MASTER_GAIN times the
            // effect's volume.
            EXPECT_FLOAT_EQ(p[0].gain, platform::MASTER_GAIN * c.volume);
        } else {
            EXPECT_TRUE(p.empty());
        }
        ContainerScreen* want = nullptr;
        if (c.gui == Gui::table) want = game->table_screen.get();
        if (c.gui == Gui::furnace) want = game->furnace_screen.get();
        if (c.gui == Gui::chest) want = game->chest_screen.get();
        EXPECT_EQ(game->inv_open, c.gui != Gui::none);
        EXPECT_EQ(open_screen(), want);
        if (c.gui != Gui::none) {
            ASSERT_NE(want, nullptr);
            EXPECT_TRUE(player().gui_open);
            // The screen is closed so the next case starts with no GUI and inv_open false.
            game->_close_gui();
        }
    }
}

TEST_F(Blocks, RightClickOnALeverFlipsItThroughTheInteraction) {
    begin();
    const glm::ivec3 lever = block_ahead(LEVER_OFF);

    // Goes through the key binding and the interaction, not open_block_gui.
    key("right mouse");
    EXPECT_EQ(block(lever), LEVER_ON);
    // Frames pass between the two clicks, and the second click flips the lever back.
    frames(6);
    key("right mouse");
    EXPECT_EQ(block(lever), LEVER_OFF);
}

// A right double click on a chest: the first click opens it, and the second, over a slot of the
// screen that has just come up, takes nothing from it. A right click there a moment later does.
TEST_F(Blocks, TheRestOfARightDoubleClickThatOpensAChestTakesNothingFromIt) {
    begin();
    const glm::ivec3 cell = block_ahead(CHEST);
    game->open_chest(cell);
    ChestScreen* screen = game->chest_screen.get();
    ASSERT_NE(screen, nullptr);
    screen->chest->slots[0] = new_stack(DIRT, 6);
    // The slot's on-screen spot is read while the screen is open, so the pointer can be placed
    // there later.
    const glm::vec2 slot(screen->board().cell("chest", 0)->position());
    game->_close_gui();
    frames(2);
    backend->pass_time(1.0);

    // All four events carry times within 0.1 s of each other and are handled in a single step, as
    // one double click.
    const double t = backend->now();
    const auto push = [&](platform::KeyAction action, double at) {
        platform::KeyEvent e("right mouse", action);
        e.time = at;
        backend->push(e);
    };
    push(platform::KeyAction::Press, t);  // at the crosshair
    push(platform::KeyAction::Release, t + 0.02);
    backend->set_pointer(slot);  // where the pointer shows once the screen frees it
    push(platform::KeyAction::Press, t + 0.08);
    push(platform::KeyAction::Release, t + 0.1);
    app->step();
    ASSERT_EQ(open_screen(), screen);
    // The chest still holds all 6 dirt and the cursor is empty, so the second click did nothing.
    EXPECT_EQ(screen->chest->slots[0], Slot(new_stack(DIRT, 6)));
    EXPECT_FALSE(player().inventory.cursor);

    // A second later the click counts on its own: a right click takes half of the 6, leaving 3 in
    // the slot and 3 on the cursor.
    backend->pass_time(1.0);
    backend->press("right mouse");
    backend->release("right mouse");
    app->step();
    EXPECT_EQ(screen->chest->slots[0], Slot(new_stack(DIRT, 3)));
    EXPECT_EQ(player().inventory.cursor, Slot(new_stack(DIRT, 3)));
}

TEST_F(Blocks, ABlockMinedThroughTheInteractionDropsItsItemForThePlayer) {
    begin();
    const glm::ivec3 cell = block_ahead(DIRT);
    const std::size_t before = game->items.size();

    backend->press("left mouse");
    // 40 frames is 2 s, well past dirt's 0.75 s, so the block is surely broken before the button
    // is released.
    frames(40);  // dirt takes 0.75 s by hand
    backend->release("left mouse");
    EXPECT_EQ(block(cell), AIR);
    ASSERT_EQ(game->items.size(), before + 1);
    const ItemEntity& drop = *game->items.back();
    EXPECT_EQ(drop.block_id, DIRT);
    // The drop sits centred in the mined cell and rests 0.25 above its floor.
    EXPECT_EQ(drop.base_y, cell.y + 0.25);
    EXPECT_EQ(drop.pos3.x, cell.x + 0.5);
    EXPECT_EQ(drop.pos3.z, cell.z + 0.5);
    EXPECT_EQ(drop.player, &game->player_link);  // the world's player picks it up
}

TEST_F(Blocks, DoorHalvesSwapTogether) {
    begin();
    struct Case {
        const char* what;
        int lower, upper;
        bool click_upper;
        int lower_after, upper_after;
    };
    const Case cases[] = {
        {"closed, clicked below", DOOR_CLOSED, DOOR_CLOSED, false, DOOR_OPEN, DOOR_OPEN},
        {"closed, clicked above", DOOR_CLOSED, DOOR_CLOSED, true, DOOR_OPEN, DOOR_OPEN},
        {"open, clicked above", DOOR_OPEN, DOOR_OPEN, true, DOOR_CLOSED, DOOR_CLOSED},
        {"out of step stays out of step", DOOR_CLOSED, DOOR_OPEN, false, DOOR_OPEN, DOOR_CLOSED},
        {"a lone door under stone", DOOR_CLOSED, STONE, false, DOOR_OPEN, STONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::ivec3 low = near(2, 3, 0), up = low + glm::ivec3(0, 1, 0);
        // Stone caps the door from below and above; both caps must survive the click.
        put(low - glm::ivec3(0, 1, 0), STONE);
        put(low, c.lower);
        put(up, c.upper);
        put(up + glm::ivec3(0, 1, 0), STONE);

        const glm::ivec3 clicked = c.click_upper ? up : low;
        game->open_block_gui(block(clicked), clicked);

        EXPECT_EQ(block(low), c.lower_after);
        EXPECT_EQ(block(up), c.upper_after);
        EXPECT_EQ(block(low - glm::ivec3(0, 1, 0)), STONE);
        EXPECT_EQ(block(up + glm::ivec3(0, 1, 0)), STONE);
    }
}

TEST_F(Blocks, AButtonPressedAgainStaysLitASecondFromTheLastPress) {
    begin();
    const glm::ivec3 button = near(2, 1, 0);
    put(button, BUTTON_OFF);
    game->open_block_gui(BUTTON_OFF, button);
    // 12 frames at 0.05 s each make 0.6 s.
    frames(12);  // 0.6 s
    ASSERT_EQ(block(button), BUTTON_ON);
    game->open_block_gui(BUTTON_ON, button);
    // Pressing again restarts the button's one-second timer. It is still on 0.9 s after the second
    // press, even though 1.5 s have passed since the first.
    frames(18);  // 1.5 s after the first press, 0.9 s after the second
    EXPECT_EQ(block(button), BUTTON_ON);
    // Four more frames bring it to 1.1 s after the last press, and it turns off.
    frames(4);
    EXPECT_EQ(block(button), BUTTON_OFF);
}

TEST_F(Blocks, ContainersBelongToTheirCellAndDimension) {
    begin();
    const glm::ivec3 a = near(2, 0, 0), b = near(-2, 0, 0);
    put(a, CHEST);
    put(b, CHEST);

    game->open_chest(a);
    ChestScreen* screen = game->chest_screen.get();
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->chest, nullptr);
    screen->chest->slots[0] = new_stack(DIRT, 5);
    game->_close_gui();

    game->open_chest(b);
    // The same screen object is reused for every chest. Only its `chest` pointer changes.
    EXPECT_EQ(game->chest_screen.get(), screen) << "one chest screen per world, pointed at each chest in turn";
    ASSERT_NE(screen->chest, nullptr);
    EXPECT_FALSE(screen->chest->slots[0]) << "the other chest is a chest of its own";
    game->_close_gui();
    const ChestMap& chests = game->dim_chests.at("overworld");
    // b was opened and left empty, yet it still has an entry, so the map holds 2 chests.
    EXPECT_EQ(chests.size(), 2u) << "a chest opened and left empty is in the table";
    EXPECT_EQ(chests.at({a.x, a.y, a.z}).slots[0], Slot(new_stack(DIRT, 5)));

    // Furnaces are stored separately from chests, so a furnace can be opened at the chest's cell
    // a.
    game->open_furnace(a);
    FurnaceScreen* oven = game->furnace_screen.get();
    ASSERT_NE(oven, nullptr);
    EXPECT_EQ(oven->furnace, &game->furnaces->at({a.x, a.y, a.z}));
    // game->furnaces points at the current dimension's furnace table.
    EXPECT_EQ(game->furnaces, game->dim_furnaces.at("overworld"));
    game->_close_gui();

    // The same cells in the nether hold other containers.
    go_to_nether();
    ASSERT_EQ(game->current_dim, "nether");
    // Cell a in the nether holds a new, empty chest, while the overworld chest at a keeps its 5
    // dirt.
    game->open_chest(a);
    EXPECT_EQ(game->chest_screen.get(), screen);
    EXPECT_FALSE(screen->chest->slots[0]);
    EXPECT_EQ(game->dim_chests.at("nether").size(), 1u);
    game->_close_gui();
    game->open_furnace(a);
    EXPECT_EQ(game->furnaces, game->dim_furnaces.at("nether"));
    EXPECT_NE(game->furnaces, game->dim_furnaces.at("overworld"));
    // The same furnace screen now points into the nether's table.
    EXPECT_EQ(oven->furnace, &game->furnaces->at({a.x, a.y, a.z}));
    game->_close_gui();
    EXPECT_EQ(game->dim_chests.at("overworld").at({a.x, a.y, a.z}).slots[0], Slot(new_stack(DIRT, 5)));
}

TEST_F(Blocks, ABedInTheOverworldSetsTheSpawnAndSleepsThroughTheNight) {
    begin();
    struct Case {
        double time, after;
    };
    // Sleeping needs 13000 ≤ time < 23000, and it sets the time to 1000. At 12999, 23000 or in the
    // day the clock is left alone.
    const Case cases[] = {{12999.0, 12999.0}, {13000.0, 1000.0}, {22999.0, 1000.0}, {23000.0, 23000.0}, {1000.0, 1000.0}};
    const glm::ivec3 bed = near(2, 0, 0);
    put(bed, BED);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // The feet are offset from the current position, so the spawn check can tell the player's
        // feet apart from the bed's cell.
        const glm::dvec3 feet = player().pos3 + glm::dvec3(0.3, 0.0, -0.2);
        place_player(feet);
        game->daynight->time = c.time;

        game->open_block_gui(BED, bed);

        EXPECT_EQ(game->daynight->time, c.after);
        // The spawn point is set at every time, including when the player does not sleep.
        EXPECT_EQ(player().spawn_point, feet) << "the player's own feet, not the bed";
        EXPECT_EQ(block(bed), BED);
    }
}

TEST_F(Blocks, ABedInTheNetherBlowsUpWhatCanBreak) {
    begin();
    struct Case {
        const char* mode;
        int health_after;
    };
    const Case cases[] = {{"survival", 10}, {"creative", 20}};
    const glm::dvec3 dest = go_to_nether();
    ASSERT_EQ(game->current_dim, "nether");
    int shift = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        player().game_mode = c.mode;
        player().stats.health = 20;
        place_player(dest);
        const glm::dvec3 spawn = player().spawn_point;
        const double time = game->daynight->time;
        // A 5 x 5 x 5 block of netherrack well above the player, with the bed in its middle.
        const glm::ivec3 bed = near(shift, 20, 0);
        shift += 8;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                for (int dz = -2; dz <= 2; ++dz) put(bed + glm::ivec3(dx, dy, dz), NETHERRACK);
        put(bed, BED);
        // These three sit inside the blast sphere and must keep their ids.
        const std::pair<glm::ivec3, int> kept_in_sphere[] = {
            {{0, 2, 0}, BEDROCK}, {{-1, 0, 0}, LAVA}, {{0, 0, 1}, NETHER_PORTAL}};
        for (const auto& [d, id] : kept_in_sphere) put(bed + d, id);
        // Obsidian two below the bed lies on the sphere's edge (distance² = 4), and it breaks.
        put(bed + glm::ivec3(0, -2, 0), OBSIDIAN);

        game->open_block_gui(BED, bed);

        int cleared = 0;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                for (int dz = -2; dz <= 2; ++dz) cleared += block(bed + glm::ivec3(dx, dy, dz)) == AIR;
        // Cells with dx²+dy²+dz² ≤ 4 add up to 1 + 6 + 12 + 8 + 6 = 33. Taking away the bedrock,
        // lava and portal leaves 30.
        EXPECT_EQ(cleared, 30) << "the 33 cells of the sphere but bedrock, lava and portal";
        EXPECT_EQ(block(bed), AIR);
        EXPECT_EQ(block(bed + glm::ivec3(0, -2, 0)), AIR) << "obsidian breaks";
        EXPECT_EQ(block(bed + glm::ivec3(1, 1, 1)), AIR);
        // (2, 1, 0) has distance² 5, so it lies outside. (1, 1, 1) at 3 lies inside.
        EXPECT_EQ(block(bed + glm::ivec3(2, 1, 0)), NETHERRACK) << "outside the sphere";
        EXPECT_EQ(block(bed + glm::ivec3(2, 2, 2)), NETHERRACK);
        for (const auto& [d, id] : kept_in_sphere) EXPECT_EQ(block(bed + d), id);
        // A survival player loses 10 of 20 health in the blast; a creative player loses none.
        EXPECT_EQ(player().stats.health, c.health_after);
        EXPECT_EQ(player().spawn_point, spawn);
        // A nether bed changes neither the spawn point nor the clock.
        EXPECT_EQ(game->daynight->time, time);
    }
}

// ---------------------------------------------------------------------------------------------
// Dimensions

TEST_F(Blocks, SafeLandingHeights) {
    struct Case {
        const char* what;
        std::map<int, int> ids;
        int roof_from;  // stone from this height to the top of the world (128: none)
        std::optional<int> want;
    };
    const Case cases[] = {
        {"ground at 64", {{64, STONE}}, 128, 65},
        {"the highest ground wins", {{30, STONE}, {64, NETHERRACK}}, 128, 65},
        {"a one-high gap under a roof is passed over", {{40, DIRT}, {64, STONE}}, 66, 41},
        {"a torch above the ground blocks it", {{64, STONE}, {65, TORCH}}, 128, std::nullopt},
        {"water is no ground", {{64, WATER}}, 128, std::nullopt},
        {"ground at 114 is the highest looked at", {{114, STONE}}, 128, 115},
        {"ground at 115 is too high", {{115, STONE}}, 128, std::nullopt},
        {"ground at 6 is the lowest", {{6, BEDROCK}}, 128, 7},
        {"ground at 5 is too low", {{5, BEDROCK}}, 128, std::nullopt},
        {"nothing at all (an unloaded column)", {}, 128, std::nullopt},
        {"solid from bottom to top", {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Column col;
        col.ids = c.ids;
        // Stone fills the column from roof_from up to 127. With 128 the loop does not run and
        // there is no roof.
        for (int y = c.roof_from; y < 128; ++y) col.ids[y] = STONE;
        // Column ignores x and z, so (3, −7) stands for any column.
        EXPECT_EQ(Game::_safe_spawn(col, 3, -7), c.want);
    }
}

TEST_F(Blocks, SwitchingToTheNetherAndBack) {
    particles::init(stand_in_atlas());
    begin();
    std::shared_ptr<ChunkManager> overworld = game->manager;
    const std::size_t ow_chunks = overworld->chunks().size();
    ASSERT_GT(ow_chunks, 0u);

    // Rain and some entities that do not come along.
    game->weather->set_state(weather::RAIN);
    ASSERT_TRUE(game->weather->active);
    recording().clear();
    auto drop = platform::spawn<ItemEntity>(DIRT, player().pos3, &game->player_link, game->tex);
    game->items.push_back(drop);
    auto pig = platform::spawn<Mob>("pig", player().pos3 + glm::dvec3(2, 0, 0), mgr(), &game->player_link, game->mob_tex);
    game->mobs.push_back(pig);
    game->daynight->time = 5000.0;
    frames(1);
    // The time is read after one frame, so that frame's advance is already counted.
    const double time = game->daynight->time;

    const glm::dvec3 dest = go_to_nether();

    ASSERT_EQ(game->current_dim, "nether");
    std::shared_ptr<ChunkManager> nether = game->manager;
    EXPECT_NE(nether, overworld);
    // Chunk (50, 50) of the nether must equal a freshly generated nether chunk with the same seed.
    EXPECT_EQ(nether->preload(50, 50).blocks, make_nether_gen(SEED)->generate(50, 50).blocks) << "nether terrain";
    EXPECT_EQ(nether->seed, overworld->seed);
    ASSERT_EQ(game->dimensions.size(), 2u);
    EXPECT_EQ(game->dimensions[0].second, overworld);
    // The overworld is hidden but keeps running, and all its loaded chunks are kept.
    EXPECT_FALSE(overworld->visible());
    EXPECT_FALSE(overworld->stopped());
    EXPECT_EQ(overworld->chunks().size(), ow_chunks) << "the overworld stays loaded";
    EXPECT_TRUE(nether->visible());
    EXPECT_EQ(player().manager, nether.get());
    EXPECT_EQ(game->interaction->manager, nether.get());
    EXPECT_TRUE(game->interaction->nether);
    EXPECT_EQ(player().pos3, dest);
    EXPECT_EQ(player().prev, dest);
    EXPECT_EQ(player().vel, glm::dvec3(0.0));
    EXPECT_EQ(player()._fall_dist, 0.0);
    // Entities from the old dimension are removed from the lists and destroyed.
    EXPECT_TRUE(game->items.empty());
    EXPECT_TRUE(game->mobs.empty());
    EXPECT_TRUE(drop->destroyed());
    EXPECT_TRUE(pig->destroyed());
    EXPECT_FALSE(game->weather->active) << "the rain stops";
    bool rain_stopped = false;
    for (const auto& r : recording().records()) rain_stopped = rain_stopped || (r.sound == "rain" && r.action == "stop");
    EXPECT_TRUE(rain_stopped) << "and so does its sound";
    EXPECT_EQ(game->furnaces, game->dim_furnaces.at("nether"));
    EXPECT_TRUE(game->dim_chests.count("nether"));
    EXPECT_FALSE(game->sky->sun->enabled());
    EXPECT_FALSE(game->sky->clouds->enabled());
    // The nether uses fixed reddish background and fog colours and a constant daylight of 0.6.
    expect_near(app->background(), {0.13f, 0.02f, 0.02f}, "background");
    expect_near(input_vec3("fog_color"), {0.24f, 0.05f, 0.04f}, "fog");
    EXPECT_FLOAT_EQ(input_float("daylight"), 0.6f);

    frames(20);
    EXPECT_EQ(game->daynight->time, time) << "the clock stands still in the nether";
    EXPECT_FLOAT_EQ(input_float("daylight"), 0.6f);

    // Switching to where the player already is changes nothing.
    const glm::dvec3 here = player().pos3;
    // Switching to the dimension the player is already in is ignored, destination included.
    game->switch_dimension("nether", here + glm::dvec3(5.0, 0.0, 0.0));
    EXPECT_EQ(player().pos3, here);
    EXPECT_EQ(game->manager, nether);

    const glm::dvec3 back = here + glm::dvec3(0.0, 40.0, 0.0);
    // Returns to a point 40 above the player's current x and z, and the same overworld manager
    // object comes back.
    game->switch_dimension("overworld", back);
    EXPECT_EQ(game->current_dim, "overworld");
    EXPECT_EQ(game->manager, overworld) << "the same overworld comes back";
    EXPECT_TRUE(overworld->visible());
    EXPECT_FALSE(nether->visible());
    EXPECT_FALSE(nether->stopped());
    EXPECT_EQ(game->dimensions.size(), 2u);
    EXPECT_FALSE(game->interaction->nether);
    EXPECT_EQ(player().pos3, back);
    EXPECT_EQ(game->furnaces, game->dim_furnaces.at("overworld"));
    EXPECT_TRUE(game->sky->sun->enabled());
    EXPECT_FALSE(game->weather->active) << "clear until the weather's own timer runs out";
    // The day sky colour is stored as 0–255 values, so dividing by 255 gives the background and
    // fog colour.
    const glm::vec3 day = glm::vec3(game->daynight->sky / 255.0);
    expect_near(app->background(), day, "background");
    expect_near(input_vec3("fog_color"), day, "fog");
    EXPECT_FLOAT_EQ(input_float("daylight"), static_cast<float>(game->daynight->daylight));

    frames(10);
    // Ten frames add 10 to the clock, which resumes from where it stood before the trip.
    EXPECT_NEAR(game->daynight->time, time + 10.0, 1e-6) << "the clock runs again where it stood";
}

TEST_F(Blocks, ThePowerNetworkFollowsTheCurrentDimension) {
    begin();
    std::shared_ptr<ChunkManager> overworld = game->manager;
    const glm::ivec3 lever = near(2, 1, 0), button = near(-2, 1, 0);
    put(lever, LEVER_ON);
    put(button, BUTTON_OFF);
    // Pressing the button makes the power network pick up the overworld lever.
    game->open_block_gui(BUTTON_OFF, button);
    ASSERT_TRUE(game->power.redstone().count({lever.x, lever.y, lever.z}));

    go_to_nether();
    EXPECT_TRUE(game->power.redstone().empty()) << "the nether has no power blocks";
    // A change to the overworld while nobody stands there is none of the nether's business.
    const glm::ivec3 other = lever + glm::ivec3(0, 0, 3);
    // This edit goes straight to the overworld manager while the player is in the nether.
    ASSERT_TRUE(overworld->set_block(other.x, other.y, other.z, LEVER_ON));
    EXPECT_TRUE(game->power.redstone().empty());

    // The network is rebuilt on return, so it finds both the old lever and the one set while the
    // player was away.
    game->switch_dimension("overworld", player().pos3);
    EXPECT_TRUE(game->power.redstone().count({lever.x, lever.y, lever.z}));
    EXPECT_TRUE(game->power.redstone().count({other.x, other.y, other.z}));
    // No button timer survives the trip, so nothing turns the button off later.
    EXPECT_TRUE(game->power.button_timers().empty());
    frames(30);
    EXPECT_EQ(block(button), BUTTON_ON) << "a button pressed before the trip stays pressed";
}

TEST_F(Blocks, APortalTripThereAndBack) {
    begin();
    std::shared_ptr<ChunkManager> overworld = game->manager;
    // An obsidian frame around a 2 x 3 inside, high above the player's column.
    const glm::ivec3 in = near(0, 12, 0);
    // The frame is 4 wide and 5 high, with an air inside 2 wide and 3 high at x 0–1, y 0–2.
    // Ignition inside it with a +z normal fills all six inner cells with portal.
    for (int x = -1; x <= 2; ++x)
        for (int y = -1; y <= 3; ++y) {
            const bool inside = x >= 0 && x <= 1 && y >= 0 && y <= 2;
            put(in + glm::ivec3(x, y, 0), inside ? AIR : OBSIDIAN);
        }
    EXPECT_TRUE(game->_ignite_portal(in + glm::ivec3(1, 1, 0), {0, 0, 1}));
    for (int x = 0; x <= 1; ++x)
        for (int y = 0; y <= 2; ++y) EXPECT_EQ(block(in + glm::ivec3(x, y, 0)), NETHER_PORTAL);

    const glm::dvec3 feet(in.x + 0.5, in.y, in.z + 0.5);
    place_player(feet);
    // After 15 frames (0.75 s) the player has not left yet. Ten more frames pass the one-second
    // mark.
    frames(15);
    EXPECT_EQ(game->current_dim, "overworld") << "a second in the portal first";
    frames(10);
    ASSERT_EQ(game->current_dim, "nether");

    // The nether landing is at the overworld block coordinates divided by 8, rounded down.
    const int tx = floor_div(cell_of(feet.x), 8), tz = floor_div(cell_of(feet.z), 8);
    std::shared_ptr<ChunkManager> nether = game->manager;
    const glm::dvec3 landed = player().pos3;
    EXPECT_EQ(landed.x, tx + 0.5);
    // The player lands one block further along z than the frame's column, at tz + 1.5.
    EXPECT_EQ(landed.z, tz + 1.5);
    const int y = static_cast<int>(landed.y);
    // A new frame is built at the landing: portal from (tx, y) to (tx+1, y+2), with obsidian at
    // (tx−1, y+3).
    EXPECT_EQ(nether->get_block(tx, y, tz), NETHER_PORTAL) << "a lit frame was built at the landing";
    EXPECT_EQ(nether->get_block(tx + 1, y + 2, tz), NETHER_PORTAL);
    EXPECT_EQ(nether->get_block(tx - 1, y + 3, tz), OBSIDIAN);
    EXPECT_FALSE(overworld->visible());
    EXPECT_GT(game->portal->cooldown, 1.5);

    // Straight back into the new portal: the cooldown holds the trip back first.
    place_player({tx + 0.5, static_cast<double>(y), tz + 0.5});
    // The cooldown of more than 1.5 s runs first, then one second in the portal, so 50 frames are
    // not enough but 65 are.
    frames(50);
    EXPECT_EQ(game->current_dim, "nether") << "cooldown, then a full second in the portal";
    frames(15);
    ASSERT_EQ(game->current_dim, "overworld");
    EXPECT_EQ(game->manager, overworld);
    EXPECT_FALSE(nether->visible());
    EXPECT_EQ(game->dimensions.size(), 2u);
    const glm::dvec3 back = player().pos3;
    // The way back multiplies by 8, so the player arrives at tx·8 + 0.5 and tz·8 + 1.5, next to a
    // portal found near that column.
    EXPECT_EQ(back.x, tx * 8 + 0.5);
    EXPECT_EQ(back.z, tz * 8 + 1.5);
    EXPECT_TRUE(portal::portal_near(*overworld, tx * 8, static_cast<int>(back.y), tz * 8));
}

TEST_F(Blocks, AJoinedPlayerSendsNetherEditsAndAsksForThemOnArrival) {
    // The server listens on port 0 and reports its real port through port(), which the peer and
    // the game both use.
    auto server = std::make_unique<net::Server>(SEED, std::array<double, 3>{0.5, 90.0, 0.5}, 0);
    // An edit of the nether made by someone else before this player arrives.
    net::Client peer("127.0.0.1", server->port(), net::testing::JOIN_SECONDS);
    peer.send(net::make_edit(1, 40, 1, OBSIDIAN, "nether"));
    // The relay has it before this player arrives.
    ASSERT_TRUE(net::testing::eventually([&] { return server->edit_log("nether").size() == 1; }));

    game->lan_port = server->port();
    game->start_game(WorldStart::joined("127.0.0.1"));
    ASSERT_NE(game->net, nullptr);
    go_to_nether();
    ASSERT_EQ(game->current_dim, "nether");
    const glm::ivec3 c = near(1, 3, 0);
    put(c, GLOWSTONE);

    bool sent = false, answered = false;
    net::testing::eventually([&] {
        // One condition checks that the server logged the glowstone edit under "nether". The other
        // checks that the client received the nether's edit list, led by the peer's obsidian.
        for (const auto& e : server->edit_log("nether")) sent = sent || (e.x == c.x && e.y == c.y && e.z == c.z && e.bid == GLOWSTONE);
        for (const auto& m : game->net->poll())
            if (const auto* d = std::get_if<net::DimEditsMsg>(&m))
                answered = answered || (d->dim == "nether" && !d->edits.empty() && d->edits[0].bid == OBSIDIAN);
        return sent && answered;
    });
    EXPECT_TRUE(sent) << "the nether edit goes out named as a nether edit";
    EXPECT_TRUE(answered) << "the host answers the arrival with the nether's edits";
    // The game leaves first, then the peer closes, and the server stops last.
    game->quit_to_menu();
    peer.close();
    server->stop();
}

}  // namespace
}  // namespace tv::gametest
