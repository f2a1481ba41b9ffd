// Chat commands and live game-mode changes, driven through a running headless world.

#include "game_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/weather.hpp"
#include "rules/physics.hpp"
#include "ui/chat_bar.hpp"
#include "ui/hud.hpp"
#include "ui/pause_menu.hpp"
#include "util/format.hpp"
#include "world/biome.hpp"
#include "world/chunk.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tv::gametest {
namespace {

// These are the exact answers the command handler gives. The tests compare whole strings, so any
// change in wording must also be made here.
const std::string HELP = "/gamemode /give /time /tp /fill /weather /help";
const std::string GM_USAGE = "Usage: /gamemode <survival|creative|hardcore>";
const std::string GIVE_USAGE = "Usage: /give <item> [count]";
const std::string TIME_USAGE = "Usage: /time <day|night|0-24000>";
const std::string TP_USAGE = "Usage: /tp <x> <y> <z>";
const std::string FILL_USAGE = "Usage: /fill <x1 y1 z1 x2 y2 z2> <block>";
const std::string WEATHER_USAGE = "Usage: /weather <clear|rain|thunder>";
const std::string NOT_NUMBERS = "Coordinates must be numbers";

// Fixture over GameTest. begin() starts a world in a given mode, and run() types one line and
// reads back the echo. The tests call these helpers in that order.
struct Commands : GameTest {
    // This marker is written into the echo before each command. If run() returns it, the command
    // wrote no answer at all.
    static constexpr const char* UNTOUCHED = "(no answer)";

    // icons=false builds the game without the icon atlas, which WithoutTheIconAtlasNoHudIsBuilt
    // uses. Commands are switched on only after the world has started.
    void begin(const std::string& mode = "survival", bool icons = true) {
        make_game(icons);
        start(mode);
        game->allow_commands = true;
    }

    // Runs a typed line and returns what the echo line shows afterwards.
    std::string run(const std::string& line) {
        // The echo is reset first, so a leftover answer from an earlier line cannot pass for this
        // line's answer.
        game->chat->set_echo(UNTOUCHED);
        game->_run_command(line);
        return game->chat->echo()->text();
    }

    // The world cell where the spawn chunk begins, and that chunk's key.
    ChunkKey spawn_chunk() const {
        // floor before the cast sends negative fractions to the lower cell, so x = -0.5 gives cell
        // -1, not 0. After a /tp this gives the chunk under the new position.
        return chunk_key_of(static_cast<int>(std::floor(game->player->pos3.x)),
                            static_cast<int>(std::floor(game->player->pos3.z)));
    }

    // This adds up every stack of the id, so 100 stone held as 64 + 36 counts as 100.
    int count_of(int id) const {
        int n = 0;
        for (const Slot& s : game->player->inventory.slots)
            if (s && s->id == id) n += s->count;
        return n;
    }
};

// Replaces {x} and {z} (optionally {x+N}, {z+N}) in a command template with numbers.
std::string place(std::string line, int x0, int z0) {
    // Each axis is handled in turn, and every "{x…}" or "{z…}" placeholder is replaced until none
    // is left. Each pass removes one '{', so the loop ends.
    for (const char axis : {'x', 'z'}) {
        const int base = axis == 'x' ? x0 : z0;
        for (;;) {
            const std::size_t open = line.find(std::string("{") + axis);
            if (open == std::string::npos) break;
            const std::size_t close = line.find('}', open);
            int offset = 0;
            // For "{x}", open + 2 is '}', so the offset stays 0. For "{x+3}", the text between '+'
            // and '}' is "3". With x0 = 32 the placeholder becomes "35".
            if (line[open + 2] == '+') offset = std::stoi(line.substr(open + 3, close - open - 3));
            line.replace(open, close - open + 1, std::to_string(base + offset));
        }
    }
    return line;
}

// ---------------------------------------------------------------------------------------------
// Answers that change nothing

TEST_F(Commands, RefusalsAnswerExactlyAndChangeNothing) {
    // Command names ignore case and surrounding spaces, and extra words after a known command are
    // ignored. "/gm" is accepted as a name for /gamemode. The region limit is the inclusive box
    // volume, so 33 × 32 × 32 = 33792 is over 32768 whichever corner comes first. Huge corners are
    // reported with their exact volume. For example, (1e20 + 1)³ is printed digit for digit rather
    // than wrapped, and the 5 to 5.9 layer counts as one.
    begin();
    const struct {
        const char* line;
        std::string answer;
    } cases[] = {
        {"/help", HELP},
        {"  /HELP  me please ", HELP},
        {"/nope", "Unknown command: /nope  (try /help)"},
        {"/NoPe x y", "Unknown command: /nope  (try /help)"},
        {"/gamemode", GM_USAGE},
        {"/gamemode 2", GM_USAGE},
        {"/gm creativ", GM_USAGE},
        {"/give", GIVE_USAGE},
        {"/give Unobtainium 3", "Unknown item: Unobtainium"},
        {"/give 0", "Unknown item: 0"},
        {"/give 6", "Unknown item: 6"},
        {"/give 99999999999999999999999", "Unknown item: 99999999999999999999999"},
        {"/time", TIME_USAGE},
        {"/time dusk", TIME_USAGE},
        {"/time -5", TIME_USAGE},
        {"/time 12.5", TIME_USAGE},
        {"/tp", TP_USAGE},
        {"/tp 1 2", TP_USAGE},
        {"/tp a 70 0", NOT_NUMBERS},
        {"/tp 0x10 70 0", NOT_NUMBERS},
        {"/tp nan 70 0", NOT_NUMBERS},
        {"/tp 0 -inf 0", NOT_NUMBERS},
        {"/tp 0 70 1e400", NOT_NUMBERS},
        {"/tp ~ 70 ~1", NOT_NUMBERS},
        {"/fill 0 0 0 1 1 1", FILL_USAGE},
        {"/fill 0 0 0 1 1 x stone", NOT_NUMBERS},
        {"/fill 0 0 0 1 1 inf stone", NOT_NUMBERS},
        {"/fill 0 60 0 1 60 1 diamond_pickaxe", "Not a placeable block: diamond_pickaxe"},
        {"/fill 0 60 0 1 60 1 Nothing", "Not a placeable block: Nothing"},
        {"/fill 0 60 0 1 60 1 air", "Not a placeable block: air"},
        {"/fill 0 60 0 1 60 1 256", "Not a placeable block: 256"},
        {"/fill 0 0 0 32 31 31 stone", "Region too large (33792 > 32768 blocks)"},
        {"/fill 31 31 31 -1 0 0 stone", "Region too large (33792 > 32768 blocks)"},
        {"/fill 0 0 0 3e9 0 0 stone", "Region too large (3000000001 > 32768 blocks)"},
        {"/fill 0 0 0 1e20 1e20 1e20 stone",
         "Region too large (1000000000000000000030000000000000000000300000000000000000001 > 32768 blocks)"},
        {"/fill -1e300 5 5 1e300 5.9 5 stone",
         "Region too large (2000000000000000105009520510408840497408937162216318309831708231023604915977816391"
         "5727427501608957280874088876657677563538850464707208611512895843695734139656967744018531516074756604"
         "6758957618011873790646994159989016223807793528176014930548556028498915851757764011368567623133894439"
         "2773730918801080321 > 32768 blocks)"},
        {"/weather", WEATHER_USAGE},
        {"/weather snow", WEATHER_USAGE},
    };
    // State is recorded before the loop. Every refusal must leave the edit log, position, mode,
    // inventory, clock and weather exactly as they were.
    const std::size_t edits = game->manager->edit_log().size();
    const glm::dvec3 feet = game->player->pos3;
    const double time = game->daynight->time;
    const int weather_state = game->weather->state;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.answer);
        EXPECT_EQ(game->manager->edit_log().size(), edits);
        EXPECT_EQ(game->player->pos3, feet);
        EXPECT_EQ(game->player->game_mode, "survival");
        // Stone is checked because several refused /give lines name stone or its id.
        EXPECT_EQ(count_of(STONE), 0);
        EXPECT_EQ(game->daynight->time, time);
        EXPECT_EQ(game->weather->state, weather_state);
    }
}

// Only lines that start with a slash and name a command get an answer. A bare "/" or text without
// a slash leaves the echo untouched.
TEST_F(Commands, LinesWithoutACommandAreIgnored) {
    begin();
    for (const char* line : {"hello", "/", "   /   ", "", "help", "time day"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), UNTOUCHED);
    }
}

TEST_F(Commands, AFailureInsideACommandIsAnsweredAndPlayGoesOn) {
    begin();
    // The block-change hook throws partway through the fill. The command reports "Error: " plus
    // the message instead of letting the exception escape the frame.
    game->manager->on_block_change = [](int, int, int, int) { throw std::runtime_error("power grid fault"); };
    const ChunkKey k = spawn_chunk();
    EXPECT_EQ(run(place("/fill {x+3} 100 {z+3} {x+4} 100 {z+4} glass", k.cx * CHUNK_SIZE, k.cz * CHUNK_SIZE)),
              "Error: power grid fault");
    // The hook is cleared before any frames run, so remeshing after the failed fill does not throw
    // again.
    game->manager->on_block_change = nullptr;
    frames(3);
    EXPECT_EQ(game->state, State::playing);
    // Chunks marked by the part of the fill that did run must be remeshed within these three
    // frames.
    EXPECT_EQ(game->manager->marked_count(), 0u) << "the interrupted fill left chunks waiting for a remesh";
}

TEST_F(Commands, WithoutAWorldCommandsNeedingOneFail) {
    // make_game alone starts no world, so there is no player, clock or weather.
    make_game();
    // The mode and time commands answer with their usage when there is no world, and /weather says
    // "No weather here". /give, /tp and /fill throw from _dispatch_command, and _run_command
    // absorbs that.
    EXPECT_EQ(game->_dispatch_command("gamemode", {"creative"}), GM_USAGE);
    EXPECT_EQ(game->_dispatch_command("time", {"day"}), TIME_USAGE);
    EXPECT_EQ(game->_dispatch_command("weather", {"rain"}), "No weather here");
    EXPECT_EQ(game->_dispatch_command("help", {}), HELP);
    EXPECT_THROW(game->_dispatch_command("give", {"stone"}), std::runtime_error);
    EXPECT_THROW(game->_dispatch_command("tp", {"0", "70", "0"}), std::runtime_error);
    EXPECT_THROW(game->_dispatch_command("fill", {"0", "60", "0", "1", "60", "1", "stone"}), std::runtime_error);
    game->_run_command("/give stone");  // answered nowhere, and no crash
    game->toggle_creative_mode();
    EXPECT_EQ(game->state, State::menu);
}

// ---------------------------------------------------------------------------------------------
// Names of blocks and items

TEST_F(Commands, ResolveItemNamesAndIds) {
    // Names ignore case and surrounding spaces, and a space matches an underscore. Numeric ids
    // accept leading zeros. "0", "6", "999", "-1", "air", and numbers past the int range such as
    // 2147483648 all resolve to nothing; they are not wrapped or clamped.
    make_game();
    const struct {
        const char* token;
        std::optional<int> id;
    } cases[] = {
        {"stone", STONE},
        {"  Stone  ", STONE},
        {"LOG_OAK", LOG_OAK},
        {"diamond pickaxe", items::tool_id(0, 4)},
        {"wheat", WHEAT},
        {"wheat_3", 125},
        {"1", STONE},
        {"0001", STONE},
        {"256", STICK},
        {"0", std::nullopt},
        {"6", std::nullopt},
        {"999", std::nullopt},
        {"2147483648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"air", std::nullopt},
        {"stone!", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(game->_resolve_item(c.token), c.id);
    }
}

// ---------------------------------------------------------------------------------------------
// Game modes

enum class Hud { none, shown, hidden };

// Each row builds a fresh game, which is quit and released at the end of the row. Digits, single
// letters and full names in any case select a mode, and extra words are ignored. Switching within
// creative builds no HUD, so hud stays null.
TEST_F(Commands, GamemodeSwitchesModeFlightAndHud) {
    const struct {
        const char* start;
        const char* line;
        const char* answer;
        const char* mode;
        bool flying;
        Hud hud;
    } cases[] = {
        {"survival", "/GM C", "Game mode set to creative", "creative", true, Hud::hidden},
        {"survival", "/gamemode 1", "Game mode set to creative", "creative", true, Hud::hidden},
        {"survival", "/gamemode h", "Game mode set to hardcore", "hardcore", false, Hud::shown},
        {"creative", "/gm s", "Game mode set to survival", "survival", false, Hud::shown},
        {"creative", "/gamemode 0", "Game mode set to survival", "survival", false, Hud::shown},
        {"creative", "/gm Hardcore", "Game mode set to hardcore", "hardcore", false, Hud::shown},
        {"creative", "/gm creative", "Game mode set to creative", "creative", true, Hud::none},
        {"hardcore", "/gamemode SURVIVAL extra", "Game mode set to survival", "survival", false, Hud::shown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.line);
        begin(c.start);
        // flying is set to the opposite of the expected value, so the check below proves the
        // command set it.
        game->player->flying = !c.flying;
        EXPECT_EQ(run(c.line), c.answer);
        EXPECT_EQ(game->player->game_mode, c.mode);
        EXPECT_EQ(game->player->flying, c.flying);
        switch (c.hud) {
            case Hud::none: EXPECT_EQ(game->hud, nullptr); break;
            case Hud::shown:
                ASSERT_NE(game->hud, nullptr);
                EXPECT_TRUE(game->hud->enabled());
                EXPECT_TRUE(game->hud->heart_bg[0]->enabled());
                break;
            case Hud::hidden:
                ASSERT_NE(game->hud, nullptr);
                EXPECT_FALSE(game->hud->enabled());
                EXPECT_FALSE(game->hud->heart_bg[0]->enabled());
                break;
        }
        EXPECT_EQ(game->start_mode, c.start);
        // The save keeps the mode the world started in, not the one switched to.
        EXPECT_EQ(game->_save_record().level.mode, c.start) << "the save keeps the start mode";
        frames(2);
        EXPECT_EQ(game->player->game_mode, c.mode) << "a frame of play keeps the new mode";
        game->quit_to_menu();
        game.reset();
    }
}

// The survival HUD is built the first time the mode becomes survival. After that it is only hidden
// and shown again, so the pointer never changes.
TEST_F(Commands, HudIsBuiltOnceAndOnlyHiddenAfterwards) {
    begin("creative");
    ASSERT_EQ(game->hud, nullptr);
    EXPECT_EQ(run("/gm s"), "Game mode set to survival");
    const SurvivalHUD* built = game->hud.get();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(run("/gm c"), "Game mode set to creative");
    EXPECT_EQ(game->hud.get(), built);
    EXPECT_FALSE(built->enabled());
    // Opening and closing the inventory in creative mode must not bring the hearts back.
    game->toggle_inventory();
    game->toggle_inventory();
    frames(2);
    EXPECT_FALSE(game->hud->enabled());
    EXPECT_EQ(run("/gm s"), "Game mode set to survival");
    EXPECT_EQ(game->hud.get(), built);
    EXPECT_TRUE(built->enabled());
}

// With no icon atlas, switching to survival changes the mode but leaves hud null.
TEST_F(Commands, WithoutTheIconAtlasNoHudIsBuilt) {
    begin("creative", false);
    EXPECT_EQ(run("/gm s"), "Game mode set to survival");
    EXPECT_EQ(game->player->game_mode, "survival");
    EXPECT_EQ(game->hud, nullptr);
}

// The pause-menu toggle goes hardcore → creative → survival, never back to hardcore. Each press
// closes the pause menu and returns to play. The start mode and the save stay hardcore.
TEST_F(Commands, PauseToggleGoesHardcoreToCreativeToSurvival) {
    begin("hardcore");
    auto press_toggle = [&] {
        game->open_pause();
        // The button must be enabled before clicking at its position, or the click would hit
        // nothing.
        ASSERT_TRUE(game->pause_menu->creative_button().bg()->enabled());
        click(glm::vec2(game->pause_menu->creative_button().bg()->position()));
    };
    press_toggle();
    EXPECT_EQ(game->state, State::playing);
    EXPECT_EQ(game->player->game_mode, "creative");
    EXPECT_TRUE(game->player->flying);
    EXPECT_FALSE(game->player->gui_open);
    EXPECT_FALSE(game->hud->enabled());

    press_toggle();
    EXPECT_EQ(game->state, State::playing);
    EXPECT_EQ(game->player->game_mode, "survival");
    EXPECT_FALSE(game->player->flying);
    EXPECT_TRUE(game->hud->enabled());
    EXPECT_EQ(game->start_mode, "hardcore");
    EXPECT_EQ(game->_save_record().level.mode, "hardcore");
}

// Toggling the mode while the inventory is open closes it and clears active_gui, and play
// continues.
TEST_F(Commands, ToggleClosesAnOpenScreen) {
    begin("survival");
    game->toggle_inventory();
    ASSERT_TRUE(game->inv_open);
    game->toggle_creative_mode();
    EXPECT_FALSE(game->inv_open);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(game->active_gui));
    EXPECT_EQ(game->player->game_mode, "creative");
    EXPECT_FALSE(game->hud->enabled());
    EXPECT_EQ(game->state, State::playing);
}

// ---------------------------------------------------------------------------------------------
// /give

TEST_F(Commands, GiveAddsWhatFitsAndSaysHowMany) {
    // The count is clamped to 0 or more, fractions are cut, and an absent count means 1. A huge
    // count gives only what fits: 2304 is 36 full stacks of 64. The answer names the item in title
    // case with spaces. The inventory is marked dirty even when nothing fits.
    const struct {
        bool full;  // every slot holds a full stack of sticks
        const char* line;
        const char* answer;
        int id;
        int held;
    } cases[] = {
        {false, "/give stone 100", "Gave 100 Stone", STONE, 100},
        {true, "/give stone 100", "Gave 0 Stone", STONE, 0},
        {false, "/give stone -5", "Gave 1 Stone", STONE, 1},
        {false, "/give stone 0", "Gave 0 Stone", STONE, 0},
        {false, "/give stone", "Gave 1 Stone", STONE, 1},
        {false, "/give stone 007", "Gave 7 Stone", STONE, 7},
        {false, "/give STONE 99999999999999999999999", "Gave 2304 Stone", STONE, 2304},
        {false, "/give 1 3", "Gave 3 Stone", STONE, 3},
        {false, "/give Diamond_Pickaxe 2", "Gave 2 Diamond Pickaxe", items::tool_id(0, 4), 2},
        {false, "/give 256", "Gave 1 Stick", STICK, 1},
        {false, "/give flint_and_steel 1.5", "Gave 1 Flint And Steel", FLINT_AND_STEEL, 1},
    };
    begin();
    Inventory& inv = game->player->inventory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Every row starts from all-empty slots, or all full stacks of sticks, with dirty cleared.
        for (Slot& s : inv.slots) s = c.full ? new_stack(STICK, 64) : Slot{};
        inv.dirty = false;
        EXPECT_EQ(run(c.line), c.answer);
        // A full inventory receives nothing, whatever count the row asked for.
        EXPECT_EQ(count_of(c.id), c.full ? 0 : c.held);
        EXPECT_EQ(inv.dirty, true);
    }
    // 100 stone lands as a full stack and the rest, hotbar first.
    for (Slot& s : inv.slots) s = Slot{};
    run("/give stone 100");
    ASSERT_TRUE(inv.slots[0] && inv.slots[1]);
    EXPECT_EQ(inv.slots[0]->count, 64);
    EXPECT_EQ(inv.slots[1]->count, 36);
    EXPECT_FALSE(inv.slots[2]);
}

// ---------------------------------------------------------------------------------------------
// /time

TEST_F(Commands, TimeSetsTheClock) {
    // Named times map to fixed ticks, and numbers wrap modulo 24000. For example, 30000 becomes
    // 6000 and 24000 becomes 0. The 30-digit number wraps to its exact remainder, 7890, so it is
    // not rounded through a double.
    const struct {
        const char* line;
        const char* answer;
        double time;
    } cases[] = {
        {"/time day", "Time set to 1000", 1000.0},
        {"/time NIGHT", "Time set to 14000", 14000.0},
        {"/time Noon", "Time set to 6000", 6000.0},
        {"/time midnight", "Time set to 18000", 18000.0},
        {"/time 30000", "Time set to 6000", 6000.0},
        {"/time 24000", "Time set to 0", 0.0},
        {"/time 0", "Time set to 0", 0.0},
        {"/time 23999", "Time set to 23999", 23999.0},
        {"/time 123456789012345678901234567890", "Time set to 7890", 7890.0},
    };
    begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The clock is set to 500 first, so every row, including "/time 0", must actually move it.
        game->daynight->time = 500.0;
        EXPECT_EQ(run(c.line), c.answer);
        EXPECT_EQ(game->daynight->time, c.time);
    }
    run("/time night");
    // One frame lets the clock pass the new time through to is_night().
    frames(1);
    EXPECT_TRUE(game->daynight->is_night());

    // A world without a clock has no time to set.
    std::unique_ptr<DayNight> clock = std::move(game->daynight);
    EXPECT_EQ(run("/time day"), TIME_USAGE);
    game->daynight = std::move(clock);
}

// ---------------------------------------------------------------------------------------------
// /tp

TEST_F(Commands, TeleportMovesTheFeetAndStopsTheMotion) {
    // The feet are set exactly, but the answer rounds half to even and keeps negative zero: 1.5 →
    // 2, -2.5 → -2, 80.5 → 80, -0.5 → "-0". Numbers may contain '_', an exponent, a leading '+',
    // or a bare leading or trailing point.
    const struct {
        const char* line;
        const char* answer;
        glm::dvec3 to;
    } cases[] = {
        {"/tp 1.5 70 -2.5", "Teleported to 2 70 -2", {1.5, 70.0, -2.5}},
        {"/tp -0.5 80.5 0.4", "Teleported to -0 80 0", {-0.5, 80.5, 0.4}},
        {"/tp 1_000 1e2 -3.5 and more", "Teleported to 1000 100 -4", {1000.0, 100.0, -3.5}},
        {"/tp +7 .5 5.", "Teleported to 7 0 5", {7.0, 0.5, 5.0}},
    };
    begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Motion and fall distance are set to nonzero values first. The teleport must zero the
        // velocity but leave _fall_dist at 3.25.
        game->player->vel = {0.3, -1.2, 0.4};
        game->player->_fall_dist = 3.25;
        EXPECT_EQ(run(c.line), c.answer);
        EXPECT_EQ(game->player->pos3, c.to);
        // prev equals the new position, so nothing is interpolated from the old spot.
        EXPECT_EQ(game->player->prev, c.to);
        EXPECT_EQ(game->player->vel, glm::dvec3(0.0));
        EXPECT_EQ(game->player->_fall_dist, 3.25);
        // The ground under the new position is there at once.
        const ChunkKey k = spawn_chunk();
        EXPECT_NE(game->manager->chunk(k.cx, k.cz), nullptr);
    }
}

// All three axes, y included, accept values from -16384 to 16384 inclusive. "1e400" fails as not a
// number before the range check. Each row first moves to (8.5, 90, 8.5), so "moves" means leaving
// that spot.
TEST_F(Commands, TeleportGoesNoFartherThanTheWorldIsDrawnCorrectly) {
    const std::string too_far = "Coordinates must lie between -16384 and 16384";
    const struct {
        const char* line;
        std::string answer;
        bool moves;
    } cases[] = {
        {"/tp 16384 70 -16384", "Teleported to 16384 70 -16384", true},
        {"/tp -16384 -16384 16384", "Teleported to -16384 -16384 16384", true},
        {"/tp 16383.9 127.5 -16383.9", "Teleported to 16384 128 -16384", true},
        {"/tp 16384.001 70 0", too_far, false},
        {"/tp 0 70 -16384.5", too_far, false},
        {"/tp 0 16385 0", too_far, false},
        {"/tp 1e9 70 0", too_far, false},
        {"/tp 1e300 70 -1e300", too_far, false},
        {"/tp 1e400 70 0", NOT_NUMBERS, false},
    };
    begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(run("/tp 8.5 90 8.5"), "Teleported to 8 90 8");
        EXPECT_EQ(run(c.line), c.answer);
        EXPECT_EQ(game->player->pos3 != glm::dvec3(8.5, 90.0, 8.5), c.moves);
        frames(2);
        EXPECT_EQ(game->state, State::playing);
    }
}

TEST_F(Commands, AtTheFarthestTeleportTheWorldIsBuiltMeshedAndHoldsThePlayer) {
    // A creative player, so that the fall onto the ground there hurts nobody: a dead game reads no
    // more meshes. It walks, so it falls as soon as it arrives.
    begin("creative");
    game->player->flying = false;
    for (const glm::ivec2 corner : {glm::ivec2(16384, 16384), glm::ivec2(-16384, -16384), glm::ivec2(16384, -16384)}) {
        SCOPED_TRACE(std::to_string(corner.x) + " " + std::to_string(corner.y));
        // Half a block inside the limit: the player's box lies in one column of cells.
        const glm::dvec3 to(corner.x - 0.5 * (corner.x > 0 ? 1 : -1), 120.0, corner.y - 0.5 * (corner.y > 0 ? 1 : -1));
        const glm::ivec2 cell(static_cast<int>(std::floor(to.x)), static_cast<int>(std::floor(to.z)));
        run("/tp " + format_number(to.x) + " 120 " + format_number(to.z));
        ASSERT_EQ(game->player->pos3, to);
        // The chunk under the feet, by the same keys as everywhere else.
        const ChunkKey k = chunk_key_of(cell.x, cell.y);
        EXPECT_EQ(k.cx, floor_div(cell.x, CHUNK_SIZE));
        EXPECT_EQ(k.cz, floor_div(cell.y, CHUNK_SIZE));
        ASSERT_NE(game->manager->chunk(k.cx, k.cz), nullptr);
        // The player falls onto the ground there and stands on it; the chunk gets its faces.
        // (The mesh comes from the worker thread: frames run, with a pause for it, until both hold.)
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The loop stops as soon as the player stands on meshed ground. It also stops if play ends
        // or the two-minute deadline passes.
        while (!(game->player->on_ground && game->manager->is_meshed(k.cx, k.cz)) && game->state == State::playing &&
               std::chrono::steady_clock::now() < deadline) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(game->state, State::playing) << "the game left play: did the player die?";
        EXPECT_TRUE(game->player->on_ground);
        EXPECT_EQ(game->player->vel.y, 0.0);
        EXPECT_LT(game->player->pos3.y, 120.0);
        EXPECT_GT(game->player->pos3.y, 0.0);
        EXPECT_EQ(game->player->pos3.x, to.x);
        EXPECT_EQ(game->player->pos3.z, to.z);
        // On the ground, not in it.
        const glm::dvec3 at = game->player->pos3;
        EXPECT_FALSE(physics::overlaps(*game->manager, at.x, at.y, at.z, physics::HALF, PLAYER_HEIGHT));
        const int feet = static_cast<int>(std::floor(at.y));
        // feet - 1 is the cell directly below the feet, and it must be solid.
        const int below = game->manager->get_block(cell.x, feet - 1, cell.y);
        EXPECT_NE(below, AIR);
        ASSERT_TRUE(game->manager->is_meshed(k.cx, k.cz));
        const Chunk* chunk = game->manager->chunk(k.cx, k.cz);
        ASSERT_TRUE(chunk->entity);
        // A chunk's mesh sits at the chunk origin in world units, with y at 0.
        EXPECT_EQ(chunk->entity->position(), glm::vec3(static_cast<float>(k.cx * CHUNK_SIZE), 0.0f,
                                                       static_cast<float>(k.cz * CHUNK_SIZE)));
    }
}

// ---------------------------------------------------------------------------------------------
// /fill

TEST_F(Commands, FillWritesTheBoxInOrderAndRemeshesOnce) {
    // The box is written with x outermost, then y, then z innermost, as the check loop below
    // expects.
    begin();
    const ChunkKey k = spawn_chunk();
    const int x0 = k.cx * CHUNK_SIZE, z0 = k.cz * CHUNK_SIZE;
    const std::size_t edits = game->manager->edit_log().size();
    const std::size_t remeshes = game->manager->stats().remeshes;

    // Corners in either order, fractions truncated toward zero.
    EXPECT_EQ(run(place("/fill {x+4}.9 102.5 {z+4} {x+2} 100 {z+2}.2 glass", x0, z0)), "Filled 27 blocks with Glass");

    // All 27 cells lie in one chunk, so a single batched remesh is expected, not one per block.
    EXPECT_EQ(game->manager->stats().remeshes, remeshes + 1) << "one remesh for the one chunk touched";
    const auto& log = game->manager->edit_log();
    ASSERT_EQ(log.size(), edits + 27);
    std::size_t i = edits;
    for (int x = x0 + 2; x <= x0 + 4; ++x)
        for (int y = 100; y <= 102; ++y)
            for (int z = z0 + 2; z <= z0 + 4; ++z, ++i) {
                EXPECT_EQ(log[i].x, x);
                EXPECT_EQ(log[i].y, y);
                EXPECT_EQ(log[i].z, z);
                EXPECT_EQ(log[i].id, GLASS);
                EXPECT_EQ(game->manager->get_block(x, y, z), GLASS);
            }
}

// Only cells the world takes are counted. Here y -1 and y 128 are refused, so -1..1 gives 2 and
// 126..128 on two columns gives 4. Far-away or out-of-range columns give 0. The block may also be
// named by its numeric id.
TEST_F(Commands, FillCountsOnlyTheCellsTheWorldAccepts) {
    const struct {
        const char* line;
        const char* answer;
    } cases[] = {
        {"/fill {x+2} -1 {z+2} {x+2} 1 {z+2} stone", "Filled 2 blocks with Stone"},
        {"/fill {x+2} 126 {z+2} {x+3} 128 {z+2} planks", "Filled 4 blocks with Planks"},
        {"/fill {x+2} 60 {z+2} {x+2} 60 {z+2} 4", "Filled 1 blocks with Cobblestone"},
        {"/fill {x+100000} 60 {z} {x+100001} 60 {z} stone", "Filled 0 blocks with Stone"},
        {"/fill 3e9 60 0 3e9 60 0 stone", "Filled 0 blocks with Stone"},
        {"/fill -3e9 60 -3e9 -3e9 61 -3e9 stone", "Filled 0 blocks with Stone"},
    };
    begin();
    const ChunkKey k = spawn_chunk();
    for (const auto& c : cases) {
        const std::string line = place(c.line, k.cx * CHUNK_SIZE, k.cz * CHUNK_SIZE);
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), c.answer);
    }
}

// 32 × 32 × 32 = 32768 is exactly the limit, so it is accepted. The box spans the 2 × 2 preloaded
// chunks. Remeshes are batched: at least the four chunks, and at most those plus their eight edge
// neighbours.
TEST_F(Commands, FillTakesTheLargestBoxInOneBatch) {
    begin();
    const ChunkKey k = spawn_chunk();
    for (int dx = 0; dx < 2; ++dx)
        for (int dz = 0; dz < 2; ++dz) game->manager->preload(k.cx + dx, k.cz + dz);
    const std::size_t remeshes = game->manager->stats().remeshes;
    EXPECT_EQ(run(place("/fill {x} 0 {z} {x+31} 31 {z+31} stone", k.cx * CHUNK_SIZE, k.cz * CHUNK_SIZE)),
              "Filled 32768 blocks with Stone");
    // Four chunks and at most eight edge neighbours, each remeshed once.
    EXPECT_LE(game->manager->stats().remeshes - remeshes, 12u);
    EXPECT_GE(game->manager->stats().remeshes - remeshes, 4u);
    EXPECT_EQ(game->manager->marked_count(), 0u);
}

// ---------------------------------------------------------------------------------------------
// /weather

TEST_F(Commands, WeatherSetsStateAndSpell) {
    // Rain and thunder set a 9999 spell and clear sets 120. "storm" means thunder, but the answer
    // repeats the word typed. active is true exactly when the state is not clear.
    const struct {
        const char* line;
        const char* answer;
        int state;
        double spell;
    } cases[] = {
        {"/weather rain", "Weather set to rain", weather::RAIN, 9999.0},
        {"/weather THUNDER", "Weather set to thunder", weather::THUNDER, 9999.0},
        {"/weather storm", "Weather set to storm", weather::THUNDER, 9999.0},
        {"/weather Clear", "Weather set to clear", weather::CLEAR, 120.0},
    };
    begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The timer is nearly run out before each command, so the spell holds only because the
        // command resets it.
        game->weather->_timer = 1.0;
        EXPECT_EQ(run(c.line), c.answer);
        EXPECT_EQ(game->weather->state, c.state);
        EXPECT_EQ(game->weather->_timer, c.spell);
        EXPECT_EQ(game->weather->active, c.state != weather::CLEAR);
        frames(2);
        EXPECT_EQ(game->weather->state, c.state) << "the commanded spell holds";
    }

    // Weather belongs to the overworld: elsewhere the command changes nothing.
    game->current_dim = "nether";
    EXPECT_EQ(run("/weather rain"), "No weather here");
    EXPECT_EQ(game->weather->state, weather::CLEAR);
    EXPECT_FALSE(game->weather->active);
    game->current_dim = "overworld";
}

// Seed 1737 fixes the biomes. The player is disabled so it stays at each spot it is put. Plains
// follows each snowy biome to show snow turning back to rain.
TEST_F(Commands, RainFallsAsSnowInTaigaAndTundraOnly) {
    // Places of the world of seed 1737 whose whole chunk is one biome.
    const struct {
        int cx, cz;
        int biome;
        bool snow;
    } places[] = {
        {0, 3, biome::TAIGA, true},
        {0, 0, biome::PLAINS, false},
        {-7, 10, biome::TUNDRA, true},
        {0, 0, biome::PLAINS, false},
    };
    make_game();
    WorldStart how = WorldStart::new_world("survival");
    how.seed = 1737;
    game->start_game(how);
    game->allow_commands = true;
    game->player->set_enabled(false);  // stays where it is put
    ASSERT_EQ(run("/weather rain"), "Weather set to rain");
    for (const auto& p : places) {
        SCOPED_TRACE(std::to_string(p.cx) + "," + std::to_string(p.cz));
        game->manager->preload(p.cx, p.cz);
        game->player->pos3 = glm::dvec3(p.cx * CHUNK_SIZE + 8.5, 100.0, p.cz * CHUNK_SIZE + 8.5);
        ASSERT_EQ(game->_current_biome(), p.biome);
        // A storm that was already falling turns to the place's kind on the next frame...
        frames(1);
        EXPECT_EQ(game->weather->snow, p.snow);
        // ...and one the command starts falls as that kind from the outset.
        EXPECT_EQ(run("/weather clear"), "Weather set to clear");
        EXPECT_EQ(run("/weather rain"), "Weather set to rain");
        EXPECT_EQ(game->weather->snow, p.snow);
    }
}

// ---------------------------------------------------------------------------------------------
// Through the chat bar

TEST_F(Commands, EnterRunsTheTypedLineAndClosesTheBar) {
    // Pressing "t" opens the bar with a leading slash already in the input, since the typed text
    // lacks one. Enter runs the line, closes the bar, and shows the answer for the full
    // ECHO_SECONDS.
    begin();
    game->input("t");
    ASSERT_TRUE(game->chat->visible());
    game->type_text("time night");
    ASSERT_EQ(game->chat->input(), "/time night");
    game->input("enter");
    EXPECT_FALSE(game->chat->visible());
    EXPECT_FALSE(game->player->gui_open);
    EXPECT_EQ(game->daynight->time, 14000.0);
    EXPECT_EQ(game->chat->echo()->text(), "Time set to 14000");
    EXPECT_TRUE(game->chat->echo()->enabled());
    EXPECT_EQ(game->chat->echo_time_left(), ui::ChatBar::ECHO_SECONDS);

    // Escape throws the line away.
    game->input("/");
    game->type_text("help");
    game->input("escape");
    EXPECT_EQ(game->chat->echo()->text(), "Time set to 14000");
}

}  // namespace
}  // namespace tv::gametest
