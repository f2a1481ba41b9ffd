// The developer hooks that stage scenes, stock the player and check the world, on a flat world
// that stands in for the overworld (player at (0.5, 61, 0.5) unless a test moves it).

#include "flat_world.hpp"

#include "../net/net_test_util.hpp"
#include "game/dev_hooks.hpp"
#include "items/block_entities.hpp"
#include "items/registry.hpp"
#include "net/client.hpp"
#include "net/messages.hpp"
#include "net/server.hpp"
#include "render/crack.hpp"
#include "render/sky.hpp"
#include "render/weather.hpp"
#include "ui/block_screens.hpp"
#include "ui/inventory_screen.hpp"
#include "ui/pause_menu.hpp"
#include "ui/title_menus.hpp"
#include "util/format.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tv::gametest {
namespace {

// Reads the text with getline, so a final newline adds no empty last line and empty text gives no
// lines at all; any '\r' stays at the end of its line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Sends standard output to a file for its lifetime; what was written so far can be read meanwhile
// (a thread's lines can be waited for).
class StdoutToFile {
public:
    // Flushes stdout first so anything already buffered goes to the old target, saves a duplicate
    // of descriptor 1 for the destructor, then points descriptor 1 at the freshly truncated file
    // and closes the now redundant descriptor.
    explicit StdoutToFile(fs::path path) : path_(std::move(path)) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    // Flushes before the swap back so that lines still buffered land in the file and not on the
    // restored terminal.
    ~StdoutToFile() {
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    // Copying is barred because two copies would each restore and close the same saved descriptor.
    StdoutToFile(const StdoutToFile&) = delete;
    StdoutToFile& operator=(const StdoutToFile&) = delete;
    // Reopens the file by path on every call, so repeated calls see what has been flushed to it
    // since; the caller can poll this while another thread is still writing.
    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        return split_lines(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }

private:
    // File that descriptor 1 points at while the object lives.
    fs::path path_;
    // Duplicate of the original stdout, taken in the constructor and closed in the destructor.
    int saved_ = -1;
};

// Flat-world fixture whose helpers stage a game, run hooks and read blocks; each test may start
// several games, quitting and resetting between them.
class HookWorld : public FlatWorld {
protected:
    void SetUp() override {
        FlatWorld::SetUp();
        // Set for every test before any game is made.
        settings::help_seen = 1;
    }

    // A flat world in `mode` that is the overworld for everyone: the power network hears its
    // block changes and the portal watcher reads it.
    void start_hooked(const std::string& mode = "survival", const glm::dvec3& feet = {0.5, 61.0, 0.5}) {
        // Starts the flat world in the given mode.
        start_flat(mode);
        // Removes the flat world's own entry, so it is listed only once, as the overworld, after
        // the next loop.
        std::erase_if(game->dimensions, [](const auto& d) { return d.first == "flat"; });
        for (auto& [name, m] : game->dimensions)
            if (name == "overworld") m = flat;
        // Routes the flat world's block edits to the game, which is how the power network hears
        // them.
        flat->on_block_change = [this](int x, int y, int z, int id) { game->_on_block_change(x, y, z, id); };
        // Rebuilt after the swap so the network reads the flat world now standing as the
        // overworld.
        game->_rebuild_redstone();
        // Sets the previous position to the same point, so the player has no stale movement from
        // where the start put it.
        game->player->pos3 = game->player->prev = feet;
    }

    // The lines the hooks of `env` print.
    std::vector<std::string> run(const DevEnv& env) {
        ::testing::internal::CaptureStdout();
        // Everything the hooks print in this call is captured; hooks that print nothing give an
        // empty vector, as the last case below expects.
        game->apply_dev_hooks(env);
        return split_lines(::testing::internal::GetCapturedStdout());
    }

    // Reads through the game's chunk manager, so the block must lie in a loaded chunk.
    int at(int x, int y, int z) const { return game->manager->get_block(x, y, z); }
};

// ---------------------------------------------------------------------------------------------
// Check lines

TEST_F(HookWorld, ChecksPrintWhatTheirScenesDo) {
    // Each case pairs the hooks to set with the exact lines they must print, in order.
    const struct {
        const char* what;
        const char* mode;
        DevEnv env;
        std::vector<std::string> lines;
    } cases[] = {
        {"circuit bench", "creative", DevEnv{{"REDSTONE", "1"}, {"REDSTONETEST", "1"}},
         {"REDSTONE on lamp=146(want146) door=133(want133)", "REDSTONE off lamp=145(want145) door=132(want132)"}},
        {"shape row", "creative", DevEnv{{"BUILD", "1"}, {"BUILDTEST", "1"}},
         {"BUILDTEST door_lo: 133 door_hi: 133 (want 133 both)", "BUILDTEST trapdoor: 135 (want 135 )",
          "BUILDTEST slab_rest_y=61.50 (want 61.50) on_ground=True"}},
        {"content row", "creative", DevEnv{{"CONTENT", "1"}, {"CONTENTTEST", "1"}},
         {"CROPTEST final=125 want=125", "CHESTTEST gui=True stored=[56, 5]",
          "TNTTEST tnt_after=0 stone_above_after=0 (want both 0/AIR)"}},
        {"slime and wolf", "survival", DevEnv{{"MOBTEST", "1"}},
         {"MOBTEST slime_split children=2 sizes=[1, 1]", "MOBTEST wolf has_find_enemy: True tamed_before: False",
          "MOBTEST wolf tamed_after: True"}},
        {"herd with a kill", "survival", DevEnv{{"MOBS", "1"}, {"KILL", "1"}}, {"KILLTEST dead=True loot_dropped=2"}},
        {"rain", "survival", DevEnv{{"WEATHER", "rain"}}, {"WEATHERTEST state=1 snow=False active_drops=130"}},
        {"thunder", "survival", DevEnv{{"WEATHER", "thunder"}}, {"WEATHERTEST state=2 snow=False active_drops=130"}},
        {"snow", "survival", DevEnv{{"WEATHER", "snow"}}, {"WEATHERTEST state=1 snow=True active_drops=130"}},
        {"clear is rain", "survival", DevEnv{{"WEATHER", "clear"}},
         {"WEATHERTEST state=1 snow=False active_drops=130"}},
        {"scene without its check", "creative", DevEnv{{"REDSTONE", "1"}, {"BUILD", "1"}, {"CONTENT", "1"}}, {}},
    };
    // Every case builds its own game and tears it down afterwards, so one scene's blocks, mobs or
    // weather never leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start_hooked(c.mode);
        EXPECT_EQ(run(c.env), c.lines);
        game->quit_to_menu();
        game.reset();
    }
}

// The expected lines come in the order the check runs its commands, so a reordered command shows
// up here.
TEST_F(HookWorld, CommandCheckRunsEveryCommandThenTypesOne) {
    start_hooked();
    const std::vector<std::string> want = {
        "CMD give: Gave 5 Diamond | count: 5",
        "CMD gamemode: Game mode set to creative | mode: creative",
        "CMD time: Time set to 14000 | t: 14000",
        "CMD tp: Teleported to 100 70 -50 | pos: [100, 70, -50]",
        // The teleport generated the chunks around its landing, z = -48's among them.
        "CMD fill: Filled 9 blocks with Stone | block: 1",
        "CMD bad: Unknown command: /nope  (try /help)",
        "CMD help: /gamemode /give /time /tp /fill /weather /help",
        "CMD chat_open: True | typed: '/time day'",
        "CMD after_enter open: False | time: 1000",
        "CMD creative_btn (cmds OFF): False",
        "CMD creative_btn (cmds ON): True",
    };
    // The check types its last command through the chat box, which is why the time ends at 1000
    // after the typed "/time day".
    EXPECT_EQ(run(DevEnv{{"CMDTEST", "1"}}), want);
    // After the check the game is back in play with commands allowed, no screen open and the pause
    // menu's toggle disabled.
    EXPECT_EQ(game->state, State::playing);
    EXPECT_TRUE(game->allow_commands);
    EXPECT_FALSE(game->pause_menu->creative_button().bg()->enabled()) << "the toggle went with the pause menu";
    EXPECT_FALSE(game->player->gui_open);
}

// PORTAL builds and lights the frame; PORTALGO then sends the player through, so the game ends in
// the nether.
TEST_F(HookWorld, PortalIsLitAndTravelled) {
    start_hooked("creative");
    const std::vector<std::string> lines = run(DevEnv{{"PORTAL", "1"}, {"PORTALGO", "1"}});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "PORTALTEST lit=True block=90 want=90");
    EXPECT_EQ(game->current_dim, "nether");
    const glm::dvec3 p = game->player->pos3;
    // Floors each coordinate to find the cell the feet stand in, then looks one block lower.
    const int under = game->manager->get_block(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)) - 1,
                                               static_cast<int>(std::floor(p.z)));
    // IS_SOLID is indexed by block id, hence the cast.
    EXPECT_TRUE(IS_SOLID[static_cast<std::size_t>(under)]) << "the trip lands on something";
    // The hook prints each coordinate rounded to one place, so the expectation rounds the same
    // way.
    EXPECT_EQ(lines[1], "PORTALGO dim=nether pos=[" + format_real(round_to_places(p.x, 1)) + ", " +
                            format_real(round_to_places(p.y, 1)) + ", " + format_real(round_to_places(p.z, 1)) +
                            "] feet_block=" + std::to_string(under));
}

// With feet at -7.5, truncation gives cell -7 while floor would give -8, so every expected block
// below is placed relative to x -7 and z -7.
TEST_F(HookWorld, ScenesBuildFromTheTruncatedPlayerCell) {
    // At negative coordinates truncation and floor differ: x -7.5 is cell -7 here.
    for (const char* hook : {"SHOWCT", "CRACK"}) {
        SCOPED_TRACE(hook);
        start_hooked("creative", {-7.5, 61.0, -7.5});
        run(DevEnv{{hook, "1"}});
        // SHOWCT sets a crafting table, furnace and glass around cells 3 and 5 off the player's
        // cell; CRACK builds a pillar and aims the crack at its middle.
        if (std::string(hook) == "SHOWCT") {
            EXPECT_EQ(at(-4, 61, -7), CRAFTING_TABLE);
            EXPECT_EQ(at(-2, 61, -7), FURNACE);
            EXPECT_EQ(at(-3, 61, -5), GLASS);
        } else {
            // The pillar starts at int(y - 1) = 60.
            for (int y = 60; y <= 62; ++y) EXPECT_EQ(at(-4, y, -7), COBBLESTONE) << y;
            // The crack is drawn at the block's corner shifted by crack::OFFSET, as in the other
            // crack test.
            EXPECT_EQ(game->interaction->crack->position(), glm::vec3(-4.0f, 61.0f, -7.0f) - crack::OFFSET);
        }
        game->quit_to_menu();
        game.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Staged scenes

TEST_F(HookWorld, CircuitBenchLayout) {
    // Player cell is x 0, z 0, so the bench runs from a lever at x 3 through wire at 4 to 7 to a
    // lamp at 8, on a stone strip from x 2 to 10 one block down, with a two-high door beside the
    // wire at z 1.
    start_hooked("creative");
    run(DevEnv{{"REDSTONE", "1"}});
    const int y = 61, z = 0;
    EXPECT_EQ(at(3, y, z), LEVER_OFF);
    for (int x = 4; x <= 7; ++x) EXPECT_EQ(at(x, y, z), REDSTONE_WIRE) << x;
    EXPECT_EQ(at(8, y, z), LAMP_OFF);
    EXPECT_EQ(at(9, y, z), AIR);
    EXPECT_EQ(at(2, y, z), AIR);
    for (int x = 2; x <= 10; ++x) EXPECT_EQ(at(x, y - 1, z), STONE) << x;
    EXPECT_EQ(at(5, y, z + 1), DOOR_CLOSED);
    EXPECT_EQ(at(5, y + 1, z + 1), DOOR_CLOSED);
}

// Runs the room once with the torch and once with NOTORCH, each in a fresh game.
TEST_F(HookWorld, DarkRoomWithAndWithoutItsTorch) {
    for (const bool torch : {true, false}) {
        SCOPED_TRACE(torch ? "torch" : "no torch");
        start_hooked();
        DevEnv env = torch ? DevEnv{{"LIGHTTEST", "1"}} : DevEnv{{"LIGHTTEST", "1"}, {"NOTORCH", "1"}};
        run(env);
        // Shell at dx -1 and 8, dy -1 and 5, dz -5 and 5; hollow inside.
        EXPECT_EQ(at(-1, 63, 0), STONE);
        EXPECT_EQ(at(8, 63, 0), STONE);
        EXPECT_EQ(at(3, 60, 0), STONE);
        EXPECT_EQ(at(3, 66, 0), STONE);
        EXPECT_EQ(at(3, 63, -5), STONE);
        EXPECT_EQ(at(3, 63, 5), STONE);
        EXPECT_EQ(at(0, 61, -4), AIR);
        EXPECT_EQ(at(7, 65, 4), AIR);
        EXPECT_EQ(at(6, 63, 0), torch ? TORCH : AIR);
        const Player& p = *game->player;
        // The hook moves the player into the room and sets the previous position to match.
        EXPECT_EQ(p.pos3, glm::dvec3(1.5, 61.0, 0.5));
        EXPECT_EQ(p.prev, p.pos3);
        // Flying and both freezes keep the player exactly where the hook put it for the whole
        // shot.
        EXPECT_TRUE(p.flying && p.freeze_look && p.freeze_move);
        EXPECT_EQ(p.yaw, 90.0);
        EXPECT_EQ(p.pitch, 0.0);
        game->quit_to_menu();
        game.reset();
    }
}

// The crack overlay is shown at stage 6 on the block at x 3 while block interaction stays
// inactive.
TEST_F(HookWorld, CrackShowsStageSixAndMiningStaysOff) {
    start_hooked("creative");
    run(DevEnv{{"CRACK", "1"}});
    const BlockInteraction& it = *game->interaction;
    EXPECT_FALSE(it.active);
    EXPECT_TRUE(it.crack->enabled());
    EXPECT_EQ(it.crack_stage, 6);
    EXPECT_EQ(it.crack->position(), glm::vec3(3.0f, 61.0f, 0.0f) - crack::OFFSET);
    // Looking straight at the cracked block with the button held mines nothing.
    game->player->yaw = 90.0;
    game->player->pitch = 0.0;
    // Twenty frames at 0.05 s each hold the button for one second; the block stays cobblestone and
    // the crack stays shown.
    backend->press("left mouse");
    frames(20);
    backend->release("left mouse");
    EXPECT_EQ(at(3, 61, 0), COBBLESTONE);
    EXPECT_TRUE(game->interaction->crack->enabled());
}

// ---------------------------------------------------------------------------------------------
// Mobs and drops

TEST_F(HookWorld, HerdStandsInALineFacingThePlayer) {
    // Kinds are split at commas with spaces trimmed; the unknown kind keeps its slot, so pig sits
    // at z 0.5 - 2 = -1.5 and cow at z 0.5 + 2 = 2.5, with nothing at 0.5 between them.
    start_hooked();
    run(DevEnv{{"MOBS", "pig, nosuchkind ,cow"}, {"FREEZEMOBS", "1"}});
    ASSERT_EQ(game->mobs.size(), 2u) << "the unknown kind's place stays empty";
    EXPECT_EQ(mob(0).kind, "pig");
    EXPECT_EQ(mob(0).pos3, glm::dvec3(5.5, 61.0, -1.5));
    EXPECT_EQ(mob(1).kind, "cow");
    EXPECT_EQ(mob(1).pos3, glm::dvec3(5.5, 61.0, 2.5));
    for (std::size_t i = 0; i < 2; ++i) {
        // FREEZEMOBS turns each mob to yaw 180 and sets its speed to 0, so the line keeps its
        // shape.
        EXPECT_EQ(mob(i).yaw, 180.0);
        EXPECT_EQ(mob(i).speed, 0.0);
    }
    // The arena: floor and clear air over dx 2..7, dz -3..3.
    EXPECT_EQ(at(2, 60, -3), STONE);
    EXPECT_EQ(at(7, 64, 3), AIR);
}

// A MOBS value naming a single kind still gives the full default herd of seven, not that one kind.
TEST_F(HookWorld, DefaultHerdHasSevenKinds) {
    start_hooked();
    run(DevEnv{{"MOBS", "pig"}});
    std::vector<std::string> kinds;
    for (const auto& m : game->mobs) kinds.push_back(m->kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"pig", "cow", "sheep", "chicken", "zombie", "skeleton", "creeper"}));
    // Mobs stand 2 blocks apart around the player's z: mob 0 at 0.5 + (0 - 3) * 2 = -5.5 and mob 6
    // at 0.5 + 3 * 2 = 6.5.
    EXPECT_EQ(mob(0).pos3.z, -5.5);
    EXPECT_EQ(mob(6).pos3.z, 6.5);
}

// Drops lie at x 2.7 and step 0.7 along z from 0.5 - 3 * 0.7 = -1.6 to 0.5 + 2 * 0.7 = 1.9.
TEST_F(HookWorld, SixDropsInALine) {
    start_hooked();
    run(DevEnv{{"DROPS", "1"}});
    const int ids[] = {DIRT, COBBLESTONE, LOG_OAK, DIAMOND, items::tool_id(3, 2), RAW_PORK};
    ASSERT_EQ(game->items.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(game->items[i]->block_id, ids[i]) << i;
        EXPECT_EQ(game->items[i]->pos3, glm::dvec3(2.7, 61.5, 0.5 + (static_cast<double>(i) - 3.0) * 0.7)) << i;
    }
    // One second of frames picks none of them up, so they stay in the world and slot 0 stays
    // empty.
    frames(20);
    EXPECT_EQ(game->items.size(), 6u) << "out of the player's reach";
    EXPECT_EQ(game->player->inventory.slots[0], std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// The player's things and screens

TEST_F(HookWorld, StockedInventoryOpensItsScreen) {
    // INV fills slots 0 to 6 with stacks and slots 10 to 12 with three tools, then opens the
    // inventory screen.
    start_hooked();
    run(DevEnv{{"INV", "1"}});
    const Inventory& inv = game->player->inventory;
    const int want[][2] = {{STONE, 30},     {IRON_ORE, 12}, {STICK, 8},   {COAL, 16},
                           {IRON_INGOT, 5}, {DIAMOND, 3},   {RAW_PORK, 4}};
    // Wrapped in Slot so both sides compare as the same optional type.
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(inv.slots[i], Slot(new_stack(want[i][0], want[i][1]))) << i;
    EXPECT_EQ(inv.slots[10], new_stack(items::tool_id(0, 0), 1));
    EXPECT_EQ(inv.slots[11], new_stack(items::tool_id(3, 2), 1));
    EXPECT_EQ(inv.slots[12], new_stack(items::tool_id(2, 4), 1));
    EXPECT_TRUE(game->inv_open);
    EXPECT_TRUE(std::holds_alternative<InventoryScreen*>(game->active_gui));
}

// TNT put in slot 0 first shows that the hook overwrites slots rather than merging into them.
TEST_F(HookWorld, HotbarRowReplacesTheFirstNineSlots) {
    start_hooked();
    game->player->inventory.slots[0] = new_stack(TNT, 64);
    run(DevEnv{{"HOTBAR", "1"}});
    const Inventory& inv = game->player->inventory;
    const int ids[] = {DIRT, STONE, COBBLESTONE, PLANKS, SAND, LOG_OAK, GLASS};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(inv.slots[i], Slot(new_stack(ids[i], 10))) << i;
    EXPECT_EQ(inv.slots[7], new_stack(items::tool_id(0, 0), 1));
    EXPECT_EQ(inv.slots[8], Slot(new_stack(DIAMOND, 1)));
    // The inventory is marked dirty yet its screen stays closed.
    EXPECT_TRUE(inv.dirty);
    EXPECT_FALSE(game->inv_open);
}

// INV opens the inventory screen first; TABLE must close it before opening the crafting table with
// its 3x3 grid filled.
TEST_F(HookWorld, TableShowsAPickaxeRecipe) {
    start_hooked();
    run(DevEnv{{"INV", "1"}, {"TABLE", "1"}});
    const Inventory& inv = game->player->inventory;
    ASSERT_TRUE(inv.craft3_result);
    EXPECT_EQ(inv.craft3_result->id, items::tool_id(0, 0));
    const auto* open = std::get_if<ContainerScreen*>(&game->active_gui);
    ASSERT_TRUE(open);
    EXPECT_EQ(*open, game->table_screen.get()) << "the inventory screen INV opened was closed first";
    EXPECT_FALSE(game->inv_screen->is_open());
}

// The hook places the furnace three blocks east of the player's cell and fills it as the
// expectations below show.
TEST_F(HookWorld, FurnaceIsLitAndCooking) {
    start_hooked();
    run(DevEnv{{"FURNACE", "1"}});
    EXPECT_EQ(at(3, 61, 0), FURNACE);
    ASSERT_TRUE(game->furnaces->count({3, 61, 0}));
    const Furnace& f = game->furnaces->at({3, 61, 0});
    EXPECT_EQ(f.slots[0], Slot(new_stack(IRON_ORE, 5)));
    EXPECT_EQ(f.slots[1], Slot(new_stack(COAL, 1))) << "one coal burning";
    // Cooking progress is six seconds' worth of furnace ticks.
    EXPECT_EQ(f.cook, 6 * Furnace::TPS);
    EXPECT_GT(f.burn, 0.0);
    const auto* open = std::get_if<ContainerScreen*>(&game->active_gui);
    ASSERT_TRUE(open);
    EXPECT_EQ(*open, game->furnace_screen.get());
}

// ---------------------------------------------------------------------------------------------
// Dimension, death, sky, update banner, particles

TEST_F(HookWorld, NetherTripLandsAboveThePlayersColumn) {
    // Each pass travels in a fresh game; OBS places the player 7 blocks above the plain landing.
    for (const bool observer : {false, true}) {
        SCOPED_TRACE(observer ? "observer" : "plain");
        start_hooked();
        DevEnv env = observer ? DevEnv{{"DIM", "nether"}, {"OBS", "1"}} : DevEnv{{"DIM", "nether"}};
        run(env);
        ASSERT_EQ(game->current_dim, "nether");
        const auto nether = game->_get_dimension("nether");
        // The landing height is the nether's safe spawn over column 0, 0, or 70 when there is
        // none, the same rule the hook uses.
        const double ground = Game::_safe_spawn(*nether, 0, 0).value_or(70);
        EXPECT_EQ(game->player->pos3, glm::dvec3(0.5, ground + (observer ? 7.0 : 0.0), 0.5));
        game->quit_to_menu();
        game.reset();
    }
    // A DIM of "end" leaves the player in the overworld.
    start_hooked();
    run(DevEnv{{"DIM", "end"}});
    EXPECT_EQ(game->current_dim, "overworld");
}

// Health drops at once, but the death screen state only comes with the next frame.
TEST_F(HookWorld, DieShowsTheDeathScreen) {
    start_hooked();
    run(DevEnv{{"DIE", "1"}});
    EXPECT_EQ(game->player->stats.health, 0);
    frames(1);
    EXPECT_EQ(game->state, State::dead);
}

// Five frames without a sky object still run and keep the game in play.
TEST_F(HookWorld, NoSkyRunsWithoutOne) {
    start_hooked();
    run(DevEnv{{"NOSKY", "1"}});
    EXPECT_EQ(game->sky, nullptr);
    frames(5);
    EXPECT_EQ(game->state, State::playing);
}

// At 0.05 s a frame, frame 13 ends at 0.65 s and frame 14 crosses the 0.7 s mark at which the show
// fires.
TEST_F(HookWorld, ParticleShowComesBeforeTheScreenshot) {
    particles::init(stand_in_atlas());
    start_hooked();
    // The screenshot is due at 1 s, so the frames below end well before it is taken.
    run(DevEnv{{"PARTICLES", "1"}, {"SHOT", (home.path() / "p.png").string()}, {"QUIT_AFTER", "2"}});
    frames(13);  // 0.65 s: the show is due at 0.7 s
    EXPECT_EQ(particles::system()->live_count(), 0);
    ::testing::internal::CaptureStdout();
    frames(1);
    const int live = particles::system()->live_count();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "the screenshot comes later, at 1 s";
    // The show makes 24 + 26 particles at once.
    EXPECT_EQ(live, 24 + 26);
}

// ---------------------------------------------------------------------------------------------
// A second network player

TEST_F(HookWorld, FakePeerSeesTheHostsMobsAndEdits) {
    // A hosted game, so the server the fake peer joins exists.
    make_game();
    game->start_game(WorldStart::hosted());
    ASSERT_TRUE(game->server);
    const glm::dvec3 p = game->player->pos3;
    // Three stone blocks in a column two east of the player; the peer must see all three among the
    // welcome's edits.
    for (int i = 0; i < 3; ++i)
        game->manager->set_block(static_cast<int>(p.x) + 2, static_cast<int>(p.y) + i, static_cast<int>(p.z), STONE);
    // Pushing the spawn timer far ahead keeps natural spawning out, so the broadcast carries
    // exactly the two mobs below.
    game->_spawn_t = 1.0e9;  // no mobs but these two
    game->_register_mob(game->_new_mob("pig", p + glm::dvec3(2.0, 0.0, 2.0)));
    game->_register_mob(game->_new_mob("cow", p + glm::dvec3(-2.0, 0.0, 2.0)));
    // One second of frames lets the server settle before the peer joins.
    frames(20);

    ::testing::internal::CaptureStdout();
    game->apply_dev_hooks(DevEnv{{"FAKEPEER", "1"}});
    ASSERT_TRUE(game->_dev_peer);
    // Frames go on until the peer's first report is out, however slowly a busy machine runs it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Stops at REPORT_EVERY rounds or after a minute, whichever comes first; the sleep gives the
    // peer's thread time between frames.
    while (game->_dev_peer->rounds() < DevPeer::REPORT_EVERY && std::chrono::steady_clock::now() < until) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stopping the peer first means its thread has finished writing before the capture is read.
    game->_dev_peer.reset();
    const std::vector<std::string> lines = split_lines(::testing::internal::GetCapturedStdout());
    ASSERT_FALSE(lines.empty()) << "no report within 20 rounds";
    EXPECT_EQ(lines.front(), "PEERSEEN mobs_in_broadcast=2 welcome_edits=3");
    // The peer stood where it said: the host knows a second player 3 blocks east, 1 lower.
    ASSERT_TRUE(game->remote.count(2));
}

// A host that stood still before the peer joined (its last state came in the welcome, none after
// it): the peer builds for it all the same, and reports the row only once the relay has taken it
// in (the relay here takes two edits a second, so a report at sending would come too early).
TEST_F(HookWorld, FakePeerBuildsForAHostThatStoppedBeforeItJoined) {
    // A relay that takes edits at two a second with a burst of one, so the peer's three edits
    // reach its log only gradually.
    net::ServerLimits slow;
    slow.edit_burst = 1;
    slow.edit_rate = 2;
    net::Server relay(7, {0.5, 70.0, 0.5}, 0, slow);
    // The host connects, is named the relay's host, sends one state and then stays silent.
    net::Client host("127.0.0.1", relay.port(), net::testing::JOIN_SECONDS);
    relay.set_host(host.pid());
    host.send(net::make_state(0.5, 70.0, 0.5, 0.0, 0.0, "overworld"));
    // Waits until the relay has taken in that state, so the peer's welcome will carry it.
    ASSERT_TRUE(net::testing::eventually([&] { return relay.states().size() == 1; }));

    // The report line the peer prints once its edits are in.
    const std::string line = "PEEREDITS sent=3 from=12,73,-3 bid=" + std::to_string(GLASS);
    std::vector<std::string> lines;
    std::size_t logged_at_the_line = 0;
    {
        // The peer prints from its own thread, so its lines are polled from a file and not from a
        // capture.
        const StdoutToFile out(home.path() / "peer.out");
        DevPeer peer("127.0.0.1", relay.port(), glm::dvec3(10.5, 70.0, -4.5), 3);
        // Each try rereads the file; when the line first appears, the relay's edit log size at
        // that moment is kept.
        net::testing::eventually([&] {
            lines = out.lines();
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) return false;
            logged_at_the_line = relay.edit_log("overworld").size();
            return true;
        });
    }
    // The block closing above stopped the peer and restored stdout, so all its lines are in; the
    // report must appear exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(logged_at_the_line, 3u) << "the line came before the relay had the edits";
    const auto log = relay.edit_log("overworld");
    ASSERT_EQ(log.size(), 3u);
    for (const net::Edit& e : log) EXPECT_EQ(e.bid, GLASS);
}

TEST_F(HookWorld, FakePeerWithoutAServerGivesUp) {
    // The port is held without listening, and the test expects connecting to it to fail.
    PortBlocker refused(/*listen=*/false);
    ASSERT_NE(refused.port(), 0);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        // Stopping it waits for its thread, which tries to connect before it looks at the stop.
        DevPeer peer("127.0.0.1", refused.port(), glm::dvec3(0.0));
    }
    // The failure goes to stderr only; stdout must stay empty.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("fake peer: could not connect"), std::string::npos) << err;
}

// ---------------------------------------------------------------------------------------------
// Needs

TEST_F(HookWorld, HooksWithoutWhatTheyNeedDoNothing) {
    // A game left at the menu, with no player and no world started.
    make_game();
    const DevEnv every{
        {"INV", "1"},       {"REDSTONE", "1"},   {"REDSTONETEST", "1"}, {"BUILD", "1"},    {"BUILDTEST", "1"},
        {"LIGHTTEST", "1"}, {"CMDTEST", "1"},    {"WEATHER", "rain"},   {"MOBTEST", "1"},  {"HOTBAR", "1"},
        {"SHOWCT", "1"},    {"CONTENT", "1"},    {"CONTENTTEST", "1"},  {"TABLE", "1"},    {"FURNACE", "1"},
        {"MOBS", "1"},      {"FREEZEMOBS", "1"}, {"KILL", "1"},         {"FAKEPEER", "1"}, {"DROPS", "1"},
        {"PORTAL", "1"},    {"PORTALGO", "1"},   {"DIM", "nether"},     {"DIE", "1"},      {"TIME", "5000"},
        {"NOSKY", "1"},     {"CRACK", "1"},      {"LOAD", "Nowhere"},   {"HOST", "1"},     {"PITCH", "oops"}};
    ::testing::internal::CaptureStdout();
    // With no world running every hook does nothing: no output, no state change, no peer and no
    // saves directory.
    game->apply_dev_hooks(every);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(game->state, State::menu);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_EQ(game->_dev_peer, nullptr);
    EXPECT_FALSE(fs::exists(saves()));
    // Frames still run after the ignored hooks.
    frames(5);
}

}  // namespace
}  // namespace tv::gametest
