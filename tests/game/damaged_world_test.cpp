// A world opened with damaged side files, and furnaces and chests whose blocks are gone: what the
// player is told and where, so that the warning is read whole in any window and hides nothing, and
// what becomes of the containers, at the opening and in play.

#include "game_fixture.hpp"

#include "entities/item_entity.hpp"
#include "ui/block_screens.hpp"
#include "ui/chat_bar.hpp"
#include "ui/creative_screen.hpp"
#include "ui/gui_common.hpp"
#include "ui/help_overlay.hpp"
#include "ui/inventory_screen.hpp"
#include "ui/pause_menu.hpp"
#include "util/file_kinds.hpp"
#include "world/save.hpp"

#include <algorithm>
#include <functional>
#include <map>

namespace tv::gametest {
namespace {

using testfiles::read_bytes;
using testfiles::write_bytes;

// Takes every name a damaged copy of `file` could be moved to, but the one numbered `free_copy`
// (0: every one).
void take_aside_names(const fs::path& dir, const std::string& file, int free_copy = 0) {
    for (int i = 1; i <= Game::DAMAGED_COPIES; ++i) {
        if (i == free_copy) continue;
        fs::create_directory(dir / (file + (i == 1 ? std::string(".damaged") : ".damaged." + std::to_string(i))));
    }
}

// The text without its blanks and line breaks: what wrapping may change.
std::string words_of(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

std::string words_of(const platform::TextLayout& layout) {
    std::string out;
    for (const platform::TextLine& line : layout.lines)
        for (char32_t c : line.text)
            if (c != U' ') out += static_cast<char>(c);
    return out;
}

struct Box {
    float x0, y0, x1, y1;
};

Box box_of(const platform::Entity& strip) {
    const glm::vec3 p = strip.position(), s = strip.scale();
    return {p.x - s.x / 2, p.y - s.y / 2, p.x + s.x / 2, p.y + s.y / 2};
}

class DamagedWorld : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        settings::help_seen = 1;
        make_game();
    }

    fs::path folder_of(const std::string& name) {
        for (const save::WorldEntry& e : save::list_worlds(saves()))
            if (e.name == name) return saves() / e.folder;
        throw std::runtime_error("no world named " + name);
    }

    std::string told() const { return game->damaged_line ? game->damaged_line->text() : std::string(); }

    // Plays a world whose three side files are all damaged and whose folder's name alone is wider
    // than a small window; returns what the warning says.
    std::string play_all_damaged() {
        const std::string name = "A world with a name so long that its folder alone is wider than a small window of "
                                 "the game could ever show on one line of text, and then some more words";
        start_named(name, "creative");
        const fs::path dir = folder_of(name);
        game->quit_to_menu();
        for (const char* f : {"inventory.json", "edits.json", "containers.json"}) write_bytes(dir / f, "[[[");
        play(name);
        EXPECT_EQ(game->state, State::playing);
        EXPECT_TRUE(game->damaged_line);
        const std::string text = told();
        EXPECT_NE(text.find(dir.filename().string()), std::string::npos) << text;
        return text;
    }

    // Gives the window `size` and runs two frames; then the warning saying `text` shows with
    // every word laid out. Returns half the window's width.
    float show_in(glm::ivec2 size, const std::string& text) {
        backend->set_window_size(size);
        frames(2);
        EXPECT_TRUE(game->damaged_line->enabled());
        EXPECT_EQ(words_of(game->damaged_line->layout()), words_of(text)) << "every word is laid out";
        return static_cast<float>(size.x) / static_cast<float>(size.y) / 2.0f;
    }
};

// ---------------------------------------------------------------------------------------------
// The warning on screen

// With all three side files damaged and a world folder whose name alone is wider than a small
// window, the warning is wrapped into every window from 640 x 480 up: every word inside the window
// and on the strip, all of the text there, below the debug text and above the chat bar's echo line,
// which itself stays inside the window's left edge.
TEST_F(DamagedWorld, TheWarningIsReadWholeInEveryWindowBelowTheDebugText) {
    const std::string text = play_all_damaged();
    ASSERT_TRUE(game->damaged_line);

    const glm::ivec2 windows[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}, {480, 640}};
    for (const glm::ivec2 size : windows) {
        SCOPED_TRACE(::testing::PrintToString(size.x) + " x " + ::testing::PrintToString(size.y));
        const float half = show_in(size, text);
        const platform::Text& line = *game->damaged_line;
        EXPECT_EQ(line.text(), text) << "the text stays whole";
        const glm::vec4 b = line.bounds();
        EXPECT_GE(b.x, -half);
        EXPECT_LE(b.z, half);
        const Box strip = box_of(*game->damaged_back);
        EXPECT_GE(strip.x0, -half);
        EXPECT_LE(strip.x1, half);
        EXPECT_LE(strip.x0, b.x) << "the strip is behind every word";
        EXPECT_GE(strip.x1, b.z);
        EXPECT_LE(strip.y0, b.y);
        EXPECT_GE(strip.y1, b.w);
        EXPECT_GE(line.scale().x, 1.0f) << "room enough at full size";

        const glm::vec4 d = game->debug->bounds();
        EXPECT_FALSE(game->debug->text().empty());
        EXPECT_GE(d.x, -half) << "the debug text starts inside the window";
        EXPECT_LE(d.z, half);
        EXPECT_LT(strip.y1, d.y) << "the warning stands below the debug text";
        EXPECT_GT(strip.y0, game->chat->echo()->position().y + 0.02f) << "and above the chat bar's echo line";
    }
}

// In a window so narrow that the warning, wrapped to its width, would run far below its room at
// full size, the text is made smaller until all of it stands in the room: from below the debug
// text down to above the chat bar's echo line, inside the window's sides, every word laid out.
TEST_F(DamagedWorld, AWarningTooTallForItsRoomIsMadeSmaller) {
    const std::string text = play_all_damaged();
    ASSERT_TRUE(game->damaged_line);
    const glm::ivec2 windows[] = {{200, 1000}, {160, 1000}};
    for (const glm::ivec2 size : windows) {
        SCOPED_TRACE(::testing::PrintToString(size.x) + " x " + ::testing::PrintToString(size.y));
        const float half = show_in(size, text);
        const platform::Text& line = *game->damaged_line;
        EXPECT_LT(line.scale().x, 1.0f) << "made smaller";
        EXPECT_GE(line.scale().x, gui::WARNING_MIN_SCALE);
        const Box strip = box_of(*game->damaged_back);
        EXPECT_GE(strip.x0, -half);
        EXPECT_LE(strip.x1, half);
        EXPECT_LE(strip.y1, gui::WARNING_TOP + 1e-5f);
        EXPECT_GE(strip.y0, gui::WARNING_BOTTOM - 1e-5f) << line.layout().lines.size() << " lines";
        EXPECT_GT(strip.y0, game->chat->echo()->position().y + 0.02f) << "above the chat bar's echo line";
    }
}

// A screen open over the world, the pause menu, the death screen or the help panel: the warning
// gives way, so that no title, caption, cell or button lies under it, and is back when the world
// shows again, until the world is left.
TEST_F(DamagedWorld, TheWarningGivesWayToEveryScreenAndStaysUntilTheWorldIsLeft) {
    start_named("Covered");
    const fs::path dir = folder_of("Covered");
    game->quit_to_menu();
    write_bytes(dir / "edits.json", "[[[");
    play("Covered");
    ASSERT_TRUE(game->damaged_line);
    const auto line = game->damaged_line;
    const auto back = game->damaged_back;
    const glm::ivec3 cell = near_spawn(2);
    ASSERT_TRUE(game->manager->set_block(cell.x, cell.y, cell.z, CHEST));
    ASSERT_TRUE(game->manager->set_block(cell.x + 1, cell.y, cell.z, FURNACE));

    const auto shown = [&] { return line->enabled() && back->enabled(); };
    const auto hidden = [&] { return !line->enabled() && !back->enabled(); };
    const struct {
        const char* what;
        std::function<void()> open, close;
    } screens[] = {
        {"the chest", [&] { game->open_block_gui(CHEST, cell); }, [&] { key("escape"); }},
        {"the furnace", [&] { game->open_block_gui(FURNACE, cell + glm::ivec3(1, 0, 0)); }, [&] { key("escape"); }},
        {"the crafting table", [&] { game->open_block_gui(CRAFTING_TABLE, cell); }, [&] { key("escape"); }},
        {"the creative inventory",
         [&] {
             game->set_game_mode("creative");
             key("e");
         },
         [&] {
             key("escape");
             game->set_game_mode("survival");
         }},
        {"the survival inventory", [&] { key("e"); }, [&] { key("e"); }},
        {"the pause menu", [&] { key("escape"); }, [&] { key("escape"); }},
        {"the help panel", [&] { key("h"); }, [&] { key("h"); }},
        {"the death screen", [&] { game->player->stats.health = 0; }, [&] { game->_respawn(); }},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.what);
        frames(1);
        ASSERT_EQ(game->state, State::playing);
        EXPECT_TRUE(shown());
        screen.open();
        frames(1);
        EXPECT_TRUE(game->inv_open || game->state != State::playing || (game->help && game->help->visible()));
        EXPECT_TRUE(hidden());
        screen.close();
        frames(1);
        EXPECT_TRUE(shown());
    }
    EXPECT_EQ(game->damaged_line, line) << "the same warning all along";
    game->quit_to_menu();
    EXPECT_TRUE(line->destroyed());
    EXPECT_TRUE(back->destroyed());
}

// ---------------------------------------------------------------------------------------------
// What the warning says of the files, save after save

// Each row: the damaged files and the names in their way, what the first save (at the opening)
// leaves the warning saying, the names then freed and what the warning says after the next save.
TEST_F(DamagedWorld, TheWarningTellsWhereEverySaveMovedEachFileAndNothingOfAnotherWorld) {
    start_named("Before");
    const fs::path before = folder_of("Before");
    game->quit_to_menu();
    write_bytes(before / "edits.json", "[[[");
    play("Before");
    EXPECT_NE(told().find("was kept as edits.json.damaged in"), std::string::npos) << told();
    game->quit_to_menu();

    start_named("Later");
    const fs::path dir = folder_of("Later");
    game->quit_to_menu();
    write_bytes(dir / "inventory.json", "not json");
    write_bytes(dir / "edits.json", "[[[");
    // The first copy's name is taken by an earlier one, and every name of the edits file's.
    write_bytes(dir / "inventory.json.damaged", "an earlier copy");
    take_aside_names(dir, "edits.json");

    ::testing::internal::CaptureStderr();
    play("Later");
    ASSERT_EQ(game->state, State::playing);
    const std::string folder = "~/" + std::string(settings::DATA_DIR_NAME) + "/saves/Later";
    // The inventory was moved before the edits file could not be: it is told where it went, by the
    // name it got, and nothing of the other world's files is told here.
    EXPECT_EQ(told(),
              "Part of this world could not be read: the inventory (inventory.json) and the changed blocks (edits.json).\n"
              "The world opened without them. inventory.json was kept as inventory.json.damaged.2 and edits.json is left "
              "as it is in\n" + folder);
    EXPECT_EQ(read_bytes(dir / "inventory.json.damaged.2"), "not json");

    // A name is freed; the next save moves the edits file there and the warning says so, still
    // telling where the inventory went.
    fs::remove(dir / "edits.json.damaged.7");
    backend->set_frame_time(1.0);
    frames(31);  // one autosave
    ASSERT_TRUE(writer_done());
    frames(1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_bytes(dir / "edits.json.damaged.7"), "[[[");
    EXPECT_EQ(told(),
              "Part of this world could not be read: the inventory (inventory.json) and the changed blocks (edits.json).\n"
              "The world opened without them. The damaged files were kept as inventory.json.damaged.2 and "
              "edits.json.damaged.7 in\n" + folder);
}

// The folder told is the world's own, wherever its name would put it.
TEST_F(DamagedWorld, TheWarningNamesTheWorldsOwnFolder) {
    start_named("Name One");
    game->quit_to_menu();
    fs::rename(saves() / "Name_One", saves() / "Moved_By_Hand");
    write_bytes(saves() / "Moved_By_Hand" / "containers.json", "{");
    play("Name One");
    ASSERT_EQ(game->state, State::playing);
    const std::string text = told();
    const std::string end = "\n~/" + std::string(settings::DATA_DIR_NAME) + "/saves/Moved_By_Hand";
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
    EXPECT_TRUE(fs::exists(saves() / "Moved_By_Hand" / "containers.json.damaged"));
    EXPECT_FALSE(fs::exists(saves() / "Name_One"));
}

// ---------------------------------------------------------------------------------------------
// Furnaces and chests whose block is gone

TEST(MendedNotice, CountsWhatWasPutBackAndWhatDrops) {
    const struct {
        int fb, cb, fd, cd;
        std::string text;
    } rows[] = {
        {0, 0, 0, 0, ""},
        {1, 0, 0, 0, "1 furnace had lost its block: it was put back where it stood, with what it holds."},
        {1, 2, 0, 0, "1 furnace and 2 chests had lost their blocks: they were put back where they stood, with what they hold."},
        {0, 0, 0, 1,
         "1 chest had lost its block and could not be put back, its place being taken: what it holds drops there when you "
         "come near."},
        {0, 3, 2, 0,
         "3 chests had lost their blocks: they were put back where they stood, with what they hold.\n"
         "2 furnaces had lost their blocks and could not be put back, their places being taken: what they hold drops "
         "there when you come near."},
    };
    for (const auto& r : rows) EXPECT_EQ(mended_notice(r.fb, r.cb, r.fd, r.cd), r.text);
}

Furnace smelting_furnace() {
    Furnace f;
    f.slots[Furnace::INPUT] = Stack{IRON_ORE, 7, std::nullopt};
    f.slots[Furnace::FUEL] = Stack{COAL, 3, std::nullopt};
    f.slots[Furnace::OUTPUT] = Stack{IRON_INGOT, 1, std::nullopt};
    f.burn = f.burn_max = 1600.0;
    f.cook = 50.0;
    return f;
}

Chest chest_of(int id, int count) {
    Chest c;
    c.slots[3] = Stack{id, count, std::nullopt};
    return c;
}

std::vector<int> dropped_ids(const Game& g) {
    std::vector<int> out;
    for (const auto& item : g.items) out.push_back(item->block_id);
    std::sort(out.begin(), out.end());
    return out;
}

// The edits file is damaged: the world opens on its generated terrain, and every saved furnace and
// chest gets its block back where it stood, with what it holds, in either dimension and whether or
// not its chunk is generated yet; the nether's chunk manager is made for it as its edits would
// have made it. The furnace goes on smelting in its block, and the blocks are saved again.
TEST_F(DamagedWorld, ContainersWhoseEditsWereLostGetTheirBlocksBack) {
    start_named("Ghosts");
    const glm::ivec3 f = near_spawn(1), c = near_spawn(2);
    const CellPos furnace_cell{f.x, f.y, f.z}, chest_cell{c.x, c.y, c.z};
    const CellPos far_cell{4000, 70, 4000};  // in a chunk nobody generated
    const CellPos nether_cell{3, 40, -5};
    ASSERT_TRUE(game->manager->set_block(f.x, f.y, f.z, FURNACE));
    ASSERT_TRUE(game->manager->set_block(c.x, c.y, c.z, CHEST));
    ASSERT_TRUE(game->manager->apply_remote_edit(4000, 70, 4000, CHEST));
    (*game->furnaces)[furnace_cell] = smelting_furnace();
    game->dim_chests["overworld"][chest_cell] = chest_of(DIAMOND, 5);
    game->dim_chests["overworld"][far_cell] = chest_of(GOLD_INGOT, 2);
    game->dim_chests["nether"][nether_cell] = chest_of(OBSIDIAN, 9);
    game->dim_chests["elsewhere"][nether_cell] = chest_of(BRICKS, 1);  // a dimension no game enters
    const fs::path dir = folder_of("Ghosts");
    game->quit_to_menu();
    write_bytes(dir / "edits.json", "[[[");

    play("Ghosts");
    ASSERT_EQ(game->state, State::playing);
    ASSERT_EQ(game->dimensions.size(), 2u) << "the nether's manager is made for its chest, and no other";
    ChunkManager& over = *game->manager;
    ChunkManager& nether = *game->dimensions[1].second;
    over.preload(floor_div(4000, CHUNK_SIZE), floor_div(4000, CHUNK_SIZE));
    nether.preload(floor_div(3, CHUNK_SIZE), floor_div(-5, CHUNK_SIZE));
    EXPECT_EQ(over.get_block(f.x, f.y, f.z), FURNACE);
    EXPECT_EQ(over.get_block(c.x, c.y, c.z), CHEST);
    EXPECT_EQ(over.get_block(4000, 70, 4000), CHEST);
    EXPECT_EQ(nether.get_block(3, 40, -5), CHEST);
    EXPECT_EQ(game->furnaces->at(furnace_cell).slots, smelting_furnace().slots);
    EXPECT_EQ(game->dim_chests["overworld"].at(far_cell).slots, chest_of(GOLD_INGOT, 2).slots);
    EXPECT_EQ(game->dim_chests["nether"].at(nether_cell).slots, chest_of(OBSIDIAN, 9).slots);
    EXPECT_EQ(game->dim_chests["elsewhere"].at(nether_cell).slots, chest_of(BRICKS, 1).slots) << "kept as it is";
    EXPECT_NE(told().find("The world opened without it."), std::string::npos) << told();
    EXPECT_NE(told().find("\n1 furnace and 3 chests had lost their blocks: they were put back where they stood, with what "
                          "they hold."),
              std::string::npos)
        << told();

    // It smelts in its block, and nothing spills.
    backend->set_frame_time(0.5);
    frames(30);
    EXPECT_GT(game->furnaces->at(furnace_cell).slots[Furnace::OUTPUT]->count, 1);
    EXPECT_TRUE(game->items.empty());

    // The start save wrote the blocks back, and the next opening finds nothing to mend.
    game->quit_to_menu();
    const auto back = save::load_world(saves(), "Ghosts");
    ASSERT_TRUE(back);
    std::map<std::string, std::map<CellPos, int>> cells;
    for (const auto& d : back->edits)
        for (const auto& e : d.edits) cells[d.dim][{e.x, e.y, e.z}] = e.id;
    EXPECT_EQ(cells["overworld"][furnace_cell], FURNACE);
    EXPECT_EQ(cells["overworld"][chest_cell], CHEST);
    EXPECT_EQ(cells["overworld"][far_cell], CHEST);
    EXPECT_EQ(cells["nether"][nether_cell], CHEST);
    EXPECT_FALSE(cells.count("elsewhere"));
    bool kept_elsewhere = false;
    for (const auto& d : back->containers) kept_elsewhere |= d.dim == "elsewhere" && d.containers.size() == 1;
    EXPECT_TRUE(kept_elsewhere);
    play("Ghosts");
    EXPECT_FALSE(game->damaged_line);
}

// A save of an older game: the edits file was lost once, and a chest was placed on the cell of the
// furnace that lived on without its block. The chest keeps its cell; the furnace, which cannot have
// its block back there, drops what it holds at the cell once the player is near, runs no more and
// is saved no more; the warning says so.
TEST_F(DamagedWorld, AFurnaceWhoseCellHoldsAChestDropsWhatItHolds) {
    start_named("Shadowed");
    const glm::ivec3 p = near_spawn(2);
    const CellPos cell{p.x, p.y, p.z};
    ASSERT_TRUE(game->manager->set_block(p.x, p.y, p.z, CHEST));
    (*game->furnaces)[cell] = smelting_furnace();
    game->quit_to_menu();

    play("Shadowed");
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(game->manager->get_block(p.x, p.y, p.z), CHEST) << "nothing written over";
    EXPECT_EQ(told(),
              "1 furnace had lost its block and could not be put back, its place being taken: what it holds drops there "
              "when you come near.");
    frames(1);
    EXPECT_FALSE(game->furnaces->count(cell));
    EXPECT_EQ(dropped_ids(*game), (std::vector<int>{IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE,
                                                    COAL, COAL, COAL, IRON_INGOT}));
    for (const auto& item : game->items) {
        EXPECT_EQ(item->pos3.x, p.x + 0.5);
        EXPECT_EQ(item->base_y, p.y + 0.25);
        EXPECT_EQ(item->pos3.z, p.z + 0.5);
    }
    game->open_block_gui(CHEST, p);
    ASSERT_TRUE(game->chest_screen && game->chest_screen->chest);
    EXPECT_TRUE(game->chest_screen->chest->is_empty()) << "a chest of its own";
    key("escape");
    game->quit_to_menu();
    const auto back = save::load_world(saves(), "Shadowed");
    ASSERT_TRUE(back);
    for (const auto& d : back->containers) EXPECT_TRUE(d.containers.empty()) << d.dim;
}

// In play: a furnace and a chest whose blocks go another way than the hand (an explosion, a peer's
// edit, a command) spill what they held where they stood, as a broken block's do; a screen showing
// one closes; a chest placed on the furnace's cell afterwards is a new, empty one, and the save
// holds neither.
TEST_F(DamagedWorld, AFurnaceOrChestWhoseBlockGoesInPlaySpillsAsIfBroken) {
    start_named("Blown", "creative");
    const glm::ivec3 f = near_spawn(1), c = near_spawn(-1);
    const CellPos furnace_cell{f.x, f.y, f.z}, chest_cell{c.x, c.y, c.z};
    const struct {
        const char* how;
        std::function<void()> remove;
    } ways[] = {
        {"an explosion", [&] { game->_detonate(glm::dvec3(near_spawn(0))); }},
        {"a peer's edits",
         [&] {
             game->manager->apply_remote_edit(f.x, f.y, f.z, AIR);
             game->manager->apply_remote_edit(c.x, c.y, c.z, STONE);
         }},
        {"a command", [&] { game->_run_command("/fill " + std::to_string(c.x) + " 120 " + std::to_string(c.z) + " " +
                                               std::to_string(f.x) + " 120 " + std::to_string(f.z) + " glass"); }},
    };
    game->allow_commands = true;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        for (auto& item : game->items) item->destroy();
        game->items.clear();
        ASSERT_TRUE(game->manager->set_block(f.x, f.y, f.z, FURNACE));
        ASSERT_TRUE(game->manager->set_block(c.x, c.y, c.z, CHEST));
        (*game->furnaces)[furnace_cell] = smelting_furnace();
        game->dim_chests["overworld"][chest_cell] = chest_of(DIAMOND, 2);
        game->open_block_gui(CHEST, c);
        ASSERT_TRUE(game->inv_open);
        frames(1);

        way.remove();
        frames(1);
        EXPECT_FALSE(game->inv_open) << "the chest's screen closed with its chest";
        EXPECT_FALSE(game->furnaces->count(furnace_cell));
        EXPECT_FALSE(game->dim_chests["overworld"].count(chest_cell));
        EXPECT_EQ(dropped_ids(*game), (std::vector<int>{IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE, IRON_ORE,
                                                        COAL, COAL, COAL, IRON_INGOT, DIAMOND, DIAMOND}));
    }

    ASSERT_TRUE(game->manager->set_block(f.x, f.y, f.z, CHEST));
    game->open_block_gui(CHEST, f);
    ASSERT_TRUE(game->chest_screen && game->chest_screen->chest);
    EXPECT_TRUE(game->chest_screen->chest->is_empty());
    EXPECT_FALSE(game->furnaces->count(furnace_cell));
    key("escape");
    game->_save_now();
    const auto back = save::load_world(saves(), "Blown");
    ASSERT_TRUE(back);
    for (const auto& d : back->containers) EXPECT_TRUE(d.containers.empty()) << d.dim;
}

// A chest blown up in the frame an autosave is due spills before the autosave takes its snapshot:
// that save holds no chest, so a game killed before the next save does not bring it back filled
// beside what it spilled.
TEST_F(DamagedWorld, AChestBlownUpInTheFrameOfAnAutosaveIsNotInThatSave) {
    start_named("Blast", "creative");
    const glm::ivec3 c = near_spawn(1);
    ASSERT_TRUE(game->manager->set_block(c.x, c.y, c.z, CHEST));
    game->dim_chests["overworld"][{c.x, c.y, c.z}] = chest_of(DIAMOND, 2);
    frames(1);
    game->_save_now();
    ASSERT_EQ(save::load_world(saves(), "Blast").value().containers.at(0).containers.size(), 1u);

    // A lit explosive beside it, its fuse ending in the frame the autosave is due.
    game->_prime_tnt(near_spawn(0));
    game->primed.back().second = 0.01;
    game->_autosave_t = 0.01;
    const std::size_t saves_before = game->_writer->submitted();
    frames(1);
    ASSERT_EQ(game->_writer->submitted(), saves_before + 1) << "the autosave";
    ASSERT_TRUE(writer_done());
    EXPECT_EQ(game->manager->get_block(c.x, c.y, c.z), AIR);
    EXPECT_EQ(dropped_ids(*game), (std::vector<int>{DIAMOND, DIAMOND}));
    const save::SaveRecord autosaved = save::load_world(saves(), "Blast").value();
    for (const auto& d : autosaved.containers) EXPECT_TRUE(d.containers.empty()) << d.dim;
}

// A furnace or chest whose chunk is not loaded is left alone: its block is not known there, and a
// far furnace goes on smelting.
TEST_F(DamagedWorld, AContainerInAChunkNotLoadedIsLeftAlone) {
    start_named("Far");
    const CellPos far_cell{4000, 70, 4000};
    (*game->furnaces)[far_cell] = smelting_furnace();
    ASSERT_FALSE(game->manager->chunk(floor_div(4000, CHUNK_SIZE), floor_div(4000, CHUNK_SIZE)));
    backend->set_frame_time(0.5);
    frames(30);
    ASSERT_TRUE(game->furnaces->count(far_cell));
    EXPECT_GT(game->furnaces->at(far_cell).slots[Furnace::OUTPUT]->count, 1);
    EXPECT_TRUE(game->items.empty());
}

}  // namespace
}  // namespace tv::gametest
