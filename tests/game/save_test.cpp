// Saving a running world and laying a save back onto a new one: what comes back, when saves
// happen, and what is never written.

#include "game_fixture.hpp"

#include "net/server.hpp"
#include "render/sky.hpp"
#include "rules/interaction.hpp"
#include "ui/chat_bar.hpp"
#include "ui/title_menus.hpp"
#include "util/file_kinds.hpp"
#include "world/edits_file.hpp"
#include "world/edits_text.hpp"
#include "world/test_disk.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace tv::gametest {
namespace {

using testfiles::read_bytes;
using testfiles::write_bytes;

constexpr std::array<const char*, 4> FILES = {"level.json", "inventory.json", "edits.json", "containers.json"};

// Every file of a world folder with its bytes.
std::map<std::string, std::string> folder_bytes(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().filename().string()] = read_bytes(e.path());
    return out;
}

std::vector<CellPos> cells_of(const FurnaceMap& m) {
    std::vector<CellPos> out;
    for (const auto& [cell, f] : m) out.push_back(cell);
    return out;
}

// Holds the save writer's thread (a task handed to it first) until released, so that a test sees
// what the frame loop does while a save is being written. The gate's state is shared with the
// task: the writer's thread, woken by the release, still looks at it after the gate has gone.
class WriterGate {
public:
    explicit WriterGate(save::Writer& w) {
        w.submit([s = s_] {
            std::unique_lock lock(s->m);
            s->entered = true;
            s->cv.notify_all();
            s->cv.wait(lock, [&] { return s->open; });
            return save::SaveResult{};
        });
        std::unique_lock lock(s_->m);
        s_->cv.wait(lock, [&] { return s_->entered; });
    }
    ~WriterGate() { release(); }
    WriterGate(const WriterGate&) = delete;
    WriterGate& operator=(const WriterGate&) = delete;
    void release() {
        std::lock_guard lock(s_->m);
        s_->open = true;
        s_->cv.notify_all();
    }
    bool released() {
        std::lock_guard lock(s_->m);
        return s_->open;
    }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false;
        bool open = false;
    };
    std::shared_ptr<State> s_ = std::make_shared<State>();
};

// The cells of a world: the first near the spawn, where the player builds, the others far away in
// chunks that are not loaded (as a peer's or a command's edits reach them), the ids as written.
struct Cells {
    glm::ivec3 near;
    std::size_t count = 0;

    glm::ivec3 at(std::size_t i) const {
        return i == 0 ? near : glm::ivec3(100000 + static_cast<int>(i / 128), static_cast<int>(i % 128), 7);
    }
    void put(Game& g, std::size_t i, int id) const {
        const glm::ivec3 c = at(i);
        if (i == 0) ASSERT_TRUE(g.manager->set_block(c.x, c.y, c.z, id));
        else ASSERT_TRUE(g.manager->apply_remote_edit(c.x, c.y, c.z, id));
    }
    void put_all(Game& g, int id) const {
        for (std::size_t i = 0; i < count; ++i) put(g, i, id);
    }
    // The edits of a world of these cells, every one holding `id` but the first, which holds `first`.
    std::vector<save::DimensionEdits> saved(int first, int id) const {
        std::vector<save::BlockEdit> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back({at(i).x, at(i).y, at(i).z, i == 0 ? first : id});
        return {{"overworld", std::move(out)}};
    }
};

class SaveTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        make_game();
    }

    // Leaves the running world (which saves it) and plays it again.
    void reload() {
        ASSERT_TRUE(game->world_name);
        const std::string name = *game->world_name;
        game->quit_to_menu();
        game->open_worlds();
        play(name);
        // A world whose edits file is counted first opens once its count is in.
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (game->_play_when_counted && std::chrono::steady_clock::now() < end) frames(1);
        ASSERT_EQ(game->state, State::playing);
    }

    // A new world of that name whose `count` cells (see Cells) are stone, saved; the worlds saved
    // before are gone.
    Cells stone_world(const std::string& name, std::size_t count) {
        fs::remove_all(saves());
        start_named(name, "creative");
        const Cells cells{near_spawn(0), count};
        cells.put_all(*game, STONE);
        game->_save_now();
        return cells;
    }

    // The save of world `name` as its files hold it once every save handed to the writer is done.
    save::SaveRecord on_disk(const std::string& name) {
        if (game) game->_finish_saves();
        auto r = save::load_world(saves(), name);
        if (!r) throw std::runtime_error("no save of " + name);
        return *r;
    }
};

// ---------------------------------------------------------------------------------------------
// Round trips

TEST_F(SaveTest, PlayerInventoryClockAndStartModeComeBack) {
    start_named("Trip", "survival", true);
    Player& p = *game->player;
    const int pick = items::tool_id(0, 2);
    const int helmet = items::armor_id(1, 0);
    const int pick_uses = items::get(pick)->durability - 7;
    const int helmet_uses = items::get(helmet)->durability - 3;
    p.inventory.slots[0] = Stack{COBBLESTONE, 17, std::nullopt};
    p.inventory.slots[8] = Stack{pick, 1, pick_uses};
    p.inventory.slots[35] = Stack{ARROW, 5, std::nullopt};
    p.inventory.armor[0] = Stack{helmet, 1, helmet_uses};
    p.pos3 = {10.1234, 80.5, -3.25};
    p.yaw = 33.336;
    p.pitch = -12.5;
    p.stats.health = 13;
    p.stats.hunger = 9;
    p.stats.saturation = 2.5;
    p.stats.oxygen = 120;
    p.spawn_point = {4.5, 70.0, 8.5};
    p.game_mode = "creative";  // changed by command: the save keeps the start mode
    game->daynight->time = 5000.04;

    reload();
    Player& q = *game->player;
    EXPECT_EQ(game->start_mode, "survival");
    EXPECT_EQ(q.game_mode, "survival");
    EXPECT_TRUE(game->allow_commands);
    EXPECT_EQ(q.pos3, glm::dvec3(10.123, 80.5, -3.25));
    EXPECT_EQ(q.prev, q.pos3);
    EXPECT_EQ(q.vel, glm::dvec3(0.0));
    EXPECT_EQ(q.yaw, 33.34);
    EXPECT_EQ(q.pitch, -12.5);
    EXPECT_EQ(q.stats.health, 13);
    EXPECT_EQ(q.stats.hunger, 9);
    EXPECT_EQ(q.stats.saturation, 2.5);
    EXPECT_EQ(q.stats.oxygen, 120);
    EXPECT_EQ(q.spawn_point, glm::dvec3(4.5, 70.0, 8.5));
    EXPECT_EQ(game->daynight->time, 5000.0);
    EXPECT_TRUE(q.inventory.dirty);
    for (int i = 0; i < save::INVENTORY_SLOTS; ++i) {
        const Slot want = i == 0 ? Slot(Stack{COBBLESTONE, 17, std::nullopt})
                          : i == 8 ? Slot(Stack{pick, 1, pick_uses})
                          : i == 35 ? Slot(Stack{ARROW, 5, std::nullopt})
                                    : Slot{};
        EXPECT_EQ(q.inventory.slots[i], want) << "slot " << i;
    }
    EXPECT_EQ(q.inventory.armor[0], Slot(Stack{helmet, 1, helmet_uses}));
    for (int i = 1; i < save::ARMOR_SLOTS; ++i) EXPECT_FALSE(q.inventory.armor[i]) << "armour " << i;
}

TEST_F(SaveTest, OpeningAWorldMovesItToTheTopOfTheList) {
    start_named("Older");
    game->quit_to_menu();
    start_named("Newer");
    game->quit_to_menu();
    // Played long ago, the older one first.
    for (const auto& [folder, when] : {std::pair{"Older", 1000}, std::pair{"Newer", 2000}}) {
        nlohmann::ordered_json level = nlohmann::ordered_json::parse(read_bytes(saves() / folder / "level.json"));
        level["last_played"] = when;
        write_bytes(saves() / folder / "level.json", level.dump());
    }
    ASSERT_EQ(save::list_worlds(saves()).front().name, "Newer");
    play("Older");
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(save::list_worlds(saves()).front().name, "Older");
}

TEST_F(SaveTest, BlockEditsOfBothDimensionsCropsAndPowerComeBack) {
    start_named("Blocks");
    ChunkManager& over = *game->manager;
    const glm::ivec3 a = near_spawn(0), b = near_spawn(1), c = near_spawn(2), d = near_spawn(3), e = near_spawn(4);
    const glm::dvec3 s = game->player->spawn_point;
    glm::ivec3 ground{static_cast<int>(std::floor(s.x)), static_cast<int>(std::floor(s.y)), static_cast<int>(std::floor(s.z))};
    while (ground.y > 0 && over.get_block(ground.x, ground.y, ground.z) == AIR) --ground.y;
    ASSERT_NE(over.get_block(ground.x, ground.y, ground.z), AIR);
    ASSERT_TRUE(over.set_block(a.x, a.y, a.z, STONE));
    ASSERT_TRUE(over.set_block(a.x, a.y, a.z, PLANKS));   // saved once, as planks
    ASSERT_TRUE(over.set_block(ground.x, ground.y, ground.z, AIR));  // a broken terrain block
    ASSERT_TRUE(over.set_block(b.x, b.y, b.z, WHEAT_1));  // growing
    ASSERT_TRUE(over.set_block(c.x, c.y, c.z, WHEAT_3));  // ripe
    ASSERT_TRUE(over.set_block(d.x, d.y, d.z, WHEAT_0));
    ASSERT_TRUE(over.set_block(d.x, d.y, d.z, STONE));    // no longer a crop
    ASSERT_TRUE(over.set_block(e.x, e.y, e.z, LEVER_ON));
    ASSERT_TRUE(over.apply_remote_edit(4000, 70, 4000, GLASS));  // a chunk that is not loaded

    const std::shared_ptr<ChunkManager> nether = game->_get_dimension("nether");
    ASSERT_NE(nether, nullptr);
    ASSERT_TRUE(nether->apply_remote_edit(5, 60, 5, GLOWSTONE));
    ASSERT_TRUE(nether->apply_remote_edit(6, 60, 5, LEVER_ON));

    reload();
    ASSERT_EQ(game->dimensions.size(), 2u);
    EXPECT_EQ(game->dimensions[0].first, "overworld");
    EXPECT_EQ(game->dimensions[1].first, "nether");
    EXPECT_EQ(game->dimensions[0].second, game->manager);
    ChunkManager& over2 = *game->manager;
    ChunkManager& nether2 = *game->dimensions[1].second;

    const struct {
        ChunkManager* m;
        glm::ivec3 cell;
        int id;
    } cases[] = {{&over2, a, PLANKS},   {&over2, ground, AIR}, {&over2, b, WHEAT_1},       {&over2, c, WHEAT_3},
                 {&over2, d, STONE},    {&over2, e, LEVER_ON}, {&over2, {4000, 70, 4000}, GLASS},
                 {&nether2, {5, 60, 5}, GLOWSTONE},            {&nether2, {6, 60, 5}, LEVER_ON}};
    for (const auto& k : cases) {
        k.m->preload(static_cast<int>(std::floor(k.cell.x / 16.0)), static_cast<int>(std::floor(k.cell.z / 16.0)));
        EXPECT_EQ(k.m->get_block(k.cell.x, k.cell.y, k.cell.z), k.id) << k.cell.x << "," << k.cell.y << "," << k.cell.z;
    }
    EXPECT_EQ(game->crops, (std::set<CellPos>{{b.x, b.y, b.z}}));
    // The power network of the current dimension knows its lever and nothing of the other's.
    EXPECT_EQ(game->power.redstone(), (power::CellSet{{e.x, e.y, e.z}}));

    // Reloading again writes the same edits, once per cell.
    const save::SaveRecord first = on_disk("Blocks");
    reload();
    EXPECT_EQ(on_disk("Blocks").edits, first.edits);
}

// A world whose dimensions together hold the cap of edited cells: a new cell is refused in either
// dimension and the player is told once; cells changed before still change; the save holds every
// cell and brings the cap back with it. A save holding more than the cap comes back whole, and
// its files hold every cell from its start save on.
TEST_F(SaveTest, AWorldAtItsCapOfChangedCellsRefusesNewOnesSaysSoOnceAndComesBackWhole) {
    std::optional<save::SavedCellsCap> saved_cap(std::in_place, EDIT_LOG_CELLS);
    start_named("Full", "creative", true);
    ChunkManager& over = *game->manager;
    const glm::ivec3 a = near_spawn(0), b = near_spawn(1);
    ASSERT_TRUE(over.set_block(a.x, a.y, a.z, STONE));
    const std::shared_ptr<ChunkManager> nether = game->_get_dimension("nether");
    ASSERT_TRUE(nether->apply_remote_edit(5, 60, 5, GLOWSTONE));
    // Far-away cells of chunks that are not loaded fill the rest.
    const auto far_cell = [](std::size_t i) { return glm::ivec3(100000 + static_cast<int>(i / 128), static_cast<int>(i % 128), 7); };
    for (std::size_t i = 0; over.edit_cells()->used() < EDIT_LOG_CELLS; ++i) {
        const glm::ivec3 c = far_cell(i);
        ASSERT_TRUE(over.apply_remote_edit(c.x, c.y, c.z, STONE));
    }
    EXPECT_TRUE(nether->edit_cells()->full()) << "one cap for the whole world";
    frames(1);
    EXPECT_FALSE(game->chat->echo()->enabled()) << "nothing is said before anything is refused";

    game->_run_command(std::string("/fill ") + std::to_string(b.x) + " 120 " + std::to_string(b.z) + " " +
                       std::to_string(b.x + 1) + " 120 " + std::to_string(b.z) + " stone");
    EXPECT_EQ(over.get_block(b.x, b.y, b.z), AIR);
    frames(1);
    EXPECT_EQ(game->chat->echo()->text(), Game::EDITS_FULL_LINE);
    EXPECT_TRUE(game->chat->echo()->enabled());
    EXPECT_FALSE(nether->apply_remote_edit(6, 60, 5, STONE)) << "nor in the other dimension";
    ASSERT_TRUE(over.set_block(a.x, a.y, a.z, PLANKS)) << "a cell changed before changes again";
    game->chat->set_echo("something else");
    EXPECT_FALSE(over.set_block(b.x, b.y, b.z, STONE));
    frames(1);
    EXPECT_EQ(game->chat->echo()->text(), "something else") << "said once a world";

    reload();
    const auto& back = game->manager->edit_log();
    ASSERT_EQ(back.size() + game->dimensions.at(1).second->edit_log().size(), EDIT_LOG_CELLS);
    EXPECT_EQ(back.front(), (save::BlockEdit{a.x, a.y, a.z, PLANKS}));
    EXPECT_EQ(back.back(), (save::BlockEdit{far_cell(EDIT_LOG_CELLS - 3).x, far_cell(EDIT_LOG_CELLS - 3).y, 7, STONE}));
    EXPECT_TRUE(game->manager->edit_cells()->full());
    EXPECT_FALSE(game->manager->set_block(b.x, b.y, b.z, STONE)) << "the cap comes back with the save";
    game->quit_to_menu();

    // A save that holds more cells than the cap (written before there was one) loads whole.
    save::SaveRecord big = on_disk("Full");
    for (std::size_t i = 0; i < 10; ++i) big.edits.at(0).edits.push_back({-100000, 64, static_cast<int>(i), DIRT});
    game->start_game(WorldStart::loaded(big, "Full"));
    EXPECT_EQ(game->manager->edit_log().size(), big.edits.at(0).edits.size());
    EXPECT_GT(game->manager->edit_cells()->used(), EDIT_LOG_CELLS);
    saved_cap.reset();  // a file of more cells than this world's cap is read back as a larger world would be
    EXPECT_EQ(on_disk("Full").edits, big.edits) << "the start save has every cell of the record";
}

// Played alone, a world of every mode takes new cells past the relay's cap, up to what its save
// holds (lowered here a little above the relay's cap): the last ones by /fill, then it says it is
// full. Opened again it holds every cell, and is still full.
TEST_F(SaveTest, AWorldPlayedAloneTakesNewCellsUpToWhatItsSaveHolds) {
    constexpr std::size_t CAP = EDIT_LOG_CELLS + 1000;
    const save::SavedCellsCap saved_cap(CAP);
    const auto far_cell = [](std::size_t i) { return glm::ivec3(-100000 - static_cast<int>(i / 128), static_cast<int>(i % 128), 9); };
    for (const std::string mode : {"survival", "creative", "hardcore"}) {
        SCOPED_TRACE(mode);
        start_named("Alone " + mode, mode, true);
        ChunkManager& m = *game->manager;
        for (std::size_t i = 0; m.edit_cells()->used() < CAP - 1; ++i) {
            const glm::ivec3 c = far_cell(i);
            ASSERT_TRUE(m.apply_remote_edit(c.x, c.y, c.z, STONE)) << i;
        }
        frames(1);
        EXPECT_FALSE(game->chat->echo()->enabled());
        const glm::ivec3 a = near_spawn(0);
        game->_run_command("/fill " + std::to_string(a.x) + " " + std::to_string(a.y) + " " + std::to_string(a.z) + " " +
                           std::to_string(a.x + 1) + " " + std::to_string(a.y) + " " + std::to_string(a.z) + " planks");
        EXPECT_EQ(game->chat->echo()->text(), "Filled 1 blocks with Planks");
        EXPECT_EQ(m.get_block(a.x, a.y, a.z), PLANKS);
        EXPECT_EQ(m.get_block(a.x + 1, a.y, a.z), AIR);
        frames(1);
        EXPECT_EQ(game->chat->echo()->text(), Game::EDITS_FULL_LINE);

        reload();
        ChunkManager& back = *game->manager;
        ASSERT_EQ(back.edit_log().size(), CAP);
        EXPECT_EQ(back.edit_log().back(), (save::BlockEdit{a.x, a.y, a.z, PLANKS}));
        EXPECT_EQ(back.get_block(a.x, a.y, a.z), PLANKS);
        EXPECT_FALSE(back.set_block(a.x + 1, a.y, a.z, STONE)) << "still full";
        EXPECT_TRUE(back.set_block(a.x, a.y, a.z, STONE)) << "a cell changed before changes again";
        game->quit_to_menu();
    }
}

TEST_F(SaveTest, ANetherVisitedOnceComesBackEvenWithoutEdits) {
    start_named("Visited");
    game->_get_dimension("nether");
    reload();
    ASSERT_EQ(game->dimensions.size(), 2u);
    EXPECT_EQ(game->dimensions[1].first, "nether");
    EXPECT_TRUE(game->dimensions[1].second->edit_log().empty());
}

TEST_F(SaveTest, FurnacesAndChestsComeBackInTheOrderTheyWereGained) {
    start_named("Boxes");
    FurnaceMap& ow = *game->furnaces;
    Furnace& late = ow[{9, 64, 9}];  // gained first, though later in cell order
    late.slots = {Slot(Stack{IRON_ORE, 3, std::nullopt}), Slot(Stack{COAL, 2, std::nullopt}), Slot(Stack{IRON_INGOT, 4, std::nullopt})};
    late.cook = 57.5;
    late.burn = 1200.25;
    late.burn_max = 1600.0;
    const std::array<Slot, 3> late_slots = late.slots;
    Furnace& early = ow[{-5, 64, -5}];
    early.slots[Furnace::OUTPUT] = Stack{GLASS, 9, std::nullopt};
    ow[{6, 70, 6}].burn = 300.0;  // burning but empty: not saved
    ChestMap& chests = game->dim_chests["overworld"];
    chests[{3, 70, 3}].slots[26] = Stack{items::tool_id(3, 4), 1, 100};
    chests[{3, 70, 3}].slots[0] = Stack{DIRT, 64, std::nullopt};
    chests[{4, 70, 4}];  // opened, left empty: not saved
    game->_get_dimension("nether");
    game->dim_furnaces["nether"] = std::make_shared<FurnaceMap>();
    (*game->dim_furnaces["nether"])[{1, 40, 1}].slots[Furnace::FUEL] = Stack{COAL, 1, std::nullopt};

    game->quit_to_menu();
    const std::string text = read_bytes(saves() / "Boxes" / "containers.json");
    EXPECT_LT(text.find("\"9,64,9\""), text.find("\"-5,64,-5\"")) << text;
    EXPECT_LT(text.find("\"-5,64,-5\""), text.find("\"3,70,3\"")) << "furnaces before chests: " << text;
    EXPECT_EQ(text.find("6,70,6"), std::string::npos);
    EXPECT_EQ(text.find("4,70,4"), std::string::npos);

    play("Boxes");
    ASSERT_EQ(game->state, State::playing);
    ASSERT_EQ(game->furnaces, game->dim_furnaces.at("overworld")) << "the restored furnaces are the ones that tick";
    EXPECT_EQ(cells_of(*game->furnaces), (std::vector<CellPos>{{9, 64, 9}, {-5, 64, -5}}));
    const Furnace& f = game->furnaces->at({9, 64, 9});
    EXPECT_EQ(f.slots, late_slots);
    EXPECT_EQ(f.cook, 57.5);
    EXPECT_EQ(f.burn, 1200.25);
    EXPECT_EQ(f.burn_max, 1600.0);
    EXPECT_EQ(game->furnaces->at({-5, 64, -5}).slots[Furnace::OUTPUT], Slot(Stack{GLASS, 9, std::nullopt}));
    const ChestMap& c = game->dim_chests.at("overworld");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.at({3, 70, 3}).slots[0], Slot(Stack{DIRT, 64, std::nullopt}));
    EXPECT_EQ(c.at({3, 70, 3}).slots[26], Slot(Stack{items::tool_id(3, 4), 1, 100}));
    ASSERT_TRUE(game->dim_furnaces.count("nether"));
    EXPECT_EQ(game->dim_furnaces.at("nether")->at({1, 40, 1}).slots[Furnace::FUEL], Slot(Stack{COAL, 1, std::nullopt}));
}

TEST_F(SaveTest, ContainersWithBadStacksKeepOnlyWhatFits) {
    start_named("Stuffed");
    game->quit_to_menu();
    // Hand-made entries: a chest with one slot too many, a furnace with an item of no kind and
    // a stack over its limit, counters that make no sense, a kind the game has no block for.
    write_bytes(saves() / "Stuffed" / "containers.json",
                R"({"overworld": {"1,70,1": {"slots": [null, [99999, 3], [12, 500]], "kind": "furnace", "cook": -4, "burn": 50},)"
                R"( "2,70,2": {"slots": [)" + std::string(27, ' ') +
                    R"([3, 1], null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, null, [4, 2], [5, 9]], "kind": "chest"},)"
                    R"( "3,70,3": {"slots": [[3, 1]], "kind": "barrel"}, "x,1,2": {"slots": [[3, 1]]}},)"
                    R"( "nether": {"4,40,4": {"slots": [[3, 5]], "kind": "chest"}}})");
    play("Stuffed");
    ASSERT_EQ(game->state, State::playing);
    const Furnace& f = game->furnaces->at({1, 70, 1});
    EXPECT_FALSE(f.slots[0]);
    EXPECT_FALSE(f.slots[1]) << "an unknown item is dropped";
    EXPECT_EQ(f.slots[2], Slot(Stack{SAND, 64, std::nullopt}));
    EXPECT_EQ(f.cook, 0.0);
    EXPECT_EQ(f.burn, 0.0) << "nothing burns without a fuel lit";
    EXPECT_EQ(f.burn_max, 0.0);
    const Chest& c = game->dim_chests.at("overworld").at({2, 70, 2});
    EXPECT_EQ(c.slots[0], Slot(Stack{DIRT, 1, std::nullopt}));
    EXPECT_EQ(c.slots[26], Slot(Stack{COBBLESTONE, 2, std::nullopt}));
    EXPECT_EQ(game->furnaces->size(), 1u);
    EXPECT_EQ(game->dim_chests.at("overworld").size(), 1u);

    // A chest of a dimension whose blocks were never changed is kept all the same.
    EXPECT_EQ(game->dim_chests.at("nether").at({4, 40, 4}).slots[0], Slot(Stack{DIRT, 5, std::nullopt}));
    game->quit_to_menu();
    const save::SaveRecord back = on_disk("Stuffed");
    ASSERT_EQ(back.containers.size(), 2u);
    EXPECT_EQ(back.containers[1].dim, "nether");
    ASSERT_EQ(back.containers[1].containers.size(), 1u);
    EXPECT_EQ(back.containers[1].containers[0].cell, (save::Cell{4, 40, 4}));
}

TEST_F(SaveTest, AWorldLeftInTheNetherLoadsInTheNether) {
    start_named("Below");
    (*game->furnaces)[{2, 70, 2}].slots[0] = Stack{SAND, 8, std::nullopt};
    const glm::dvec3 there{8.5, 64.0, 8.5};
    game->switch_dimension("nether", there);
    ASSERT_EQ(game->current_dim, "nether");
    ASSERT_TRUE(game->manager->apply_remote_edit(9, 60, 9, LEVER_ON));
    (*game->furnaces)[{3, 40, 3}].slots[0] = Stack{IRON_ORE, 1, std::nullopt};

    reload();
    EXPECT_EQ(game->current_dim, "nether");
    ASSERT_EQ(game->dimensions.size(), 2u);
    EXPECT_EQ(game->manager, game->dimensions[1].second);
    EXPECT_EQ(game->player->manager, game->manager.get());
    EXPECT_TRUE(game->interaction->nether);
    EXPECT_EQ(game->player->pos3, there);
    EXPECT_FALSE(game->dimensions[0].second->visible());
    EXPECT_FALSE(game->sky->sun->enabled());
    frames(1);
    EXPECT_EQ(backend->last_background(), glm::vec3(0.13f, 0.02f, 0.02f));
    ASSERT_EQ(game->furnaces, game->dim_furnaces.at("nether"));
    EXPECT_EQ(cells_of(*game->furnaces), (std::vector<CellPos>{{3, 40, 3}}));
    EXPECT_EQ(cells_of(*game->dim_furnaces.at("overworld")), (std::vector<CellPos>{{2, 70, 2}}));
    EXPECT_EQ(game->power.redstone(), (power::CellSet{{9, 60, 9}}));
    EXPECT_EQ(on_disk("Below").level.current_dim, "nether") << "the start save keeps it in the nether";
}

// ---------------------------------------------------------------------------------------------
// When saves happen

TEST_F(SaveTest, AutosaveComesAfterThirtySecondsOfPlayNotOfPause) {
    start_named("Auto", "creative");
    backend->set_frame_time(0.5);  // 10 clock ticks a frame: the saved time tells when it was written
    const auto saved_time = [&] { return on_disk("Auto").level.time; };
    frames(59);
    EXPECT_EQ(saved_time(), 1000.0);
    frames(1);
    EXPECT_EQ(saved_time(), 1600.0);

    // The clock stands still in the pause, so a change made there tells whether it was saved.
    game->open_pause();
    game->player->inventory.slots[3] = Stack{DIRT, 7, std::nullopt};
    const auto saved_slot = [&] { return on_disk("Auto").inventory.slots[3]; };
    frames(120);
    EXPECT_FALSE(saved_slot()) << "a minute of pause saves nothing";
    game->resume();
    frames(59);
    EXPECT_FALSE(saved_slot());
    EXPECT_EQ(saved_time(), 1600.0);
    frames(1);
    EXPECT_EQ(saved_time(), 2200.0);
    EXPECT_EQ(saved_slot(), (save::Slot{save::Stack{DIRT, 7, std::nullopt}}));
}

// The autosave of a world holding the cap of edited cells takes its snapshot in the frame and
// leaves the writing to the writer's thread: frames go on while the disk is busy, and the files
// then hold the world as it was at the autosave, not as it is later.
TEST_F(SaveTest, AnAutosaveTakesItsSnapshotAndTheFramesGoOnWhileItIsWritten) {
    start_named("Busy", "creative");
    ChunkManager& m = *game->manager;
    for (std::size_t i = 0; m.edit_cells()->used() < EDIT_LOG_CELLS; ++i)
        ASSERT_TRUE(m.apply_remote_edit(50000 + static_cast<int>(i / 128), static_cast<int>(i % 128), 3, STONE));
    backend->set_frame_time(1.0);
    const glm::dvec3 at_autosave{2.5, 90.0, 2.5};
    {
        WriterGate gate(*game->_writer);
        // Should a frame wait for the writer, the gate opens after a minute and the test fails.
        std::thread watchdog([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!gate.released() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            gate.release();
        });
        game->player->pos3 = at_autosave;
        game->player->set_enabled(false);  // it stays where it is put
        frames(30);                        // the autosave's frame
        game->player->pos3 = {9.5, 91.0, 9.5};
        frames(5);
        const bool frames_went_on = !gate.released();
        gate.release();
        watchdog.join();
        EXPECT_TRUE(frames_went_on) << "the frames waited for the disk";
    }
    const save::SaveRecord saved = on_disk("Busy");
    EXPECT_EQ(saved.level.player.pos, (save::Vec3{2.5, 90.0, 2.5}));
    EXPECT_EQ(saved.edits.at(0).edits.size(), EDIT_LOG_CELLS);
}

// What an autosave writes is the world at its frame: cells changed, and cells edited for the first
// time, while it waits for the disk are in the next save, not in this one.
TEST_F(SaveTest, AnAutosaveWritesTheCellsAsTheyWereAtItsFrame) {
    start_named("Frame", "creative");
    game->player->set_enabled(false);
    backend->set_frame_time(1.0);
    const glm::ivec3 a = near_spawn(0), b = near_spawn(1);
    ASSERT_TRUE(game->manager->set_block(a.x, a.y, a.z, STONE));
    const auto id_at = [](const save::SaveRecord& r, const glm::ivec3& c) {
        for (const save::BlockEdit& e : r.edits.at(0).edits)
            if (e.x == c.x && e.y == c.y && e.z == c.z) return e.id;
        return -1;
    };
    {
        WriterGate gate(*game->_writer);
        frames(30);  // the autosave's frame: its snapshot waits behind the gate
        ASSERT_TRUE(game->manager->set_block(a.x, a.y, a.z, GLASS));
        ASSERT_TRUE(game->manager->set_block(b.x, b.y, b.z, PLANKS));
    }
    ASSERT_TRUE(writer_done());
    const save::SaveRecord autosaved = save::load_world(saves(), "Frame").value();
    EXPECT_EQ(id_at(autosaved, a), STONE);
    EXPECT_EQ(id_at(autosaved, b), -1);
    game->quit_to_menu();
    const save::SaveRecord left = on_disk("Frame");
    EXPECT_EQ(id_at(left, a), GLASS);
    EXPECT_EQ(id_at(left, b), PLANKS);
}

ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The edits file of a world is written again only when a cell changed. A world opened, played past
// an autosave and left without a change keeps the very file it had, in whatever form it was (here
// one written by hand), while its other files are saved with every save; a changed cell is written
// by the next save, and the file is kept again from then on.
TEST_F(SaveTest, TheEditsFileIsWrittenAgainOnlyWhenACellChanged) {
    start_named("Kept", "creative");
    const glm::ivec3 a = near_spawn(0), b = near_spawn(1);
    ASSERT_TRUE(game->manager->set_block(a.x, a.y, a.z, STONE));
    game->quit_to_menu();
    const fs::path edits = saves() / "Kept" / "edits.json";
    const auto cell = [](const glm::ivec3& c, int id) {
        return "[" + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + "," + std::to_string(id) + "]";
    };
    const std::string by_hand = "{\"overworld\":[" + cell(a, STONE) + "]}";
    write_bytes(edits, by_hand);
    const ino_t written_by_hand = inode_of(edits);

    // Opened, an autosave, left: three saves of the other files, none of the edits file.
    const auto saves_of = [](const std::vector<std::string>& calls, const std::string& file) {
        return std::count(calls.begin(), calls.end(), "open " + file + save::NEW_SUFFIX);
    };
    {
        testdisk::TestDisk disk;
        save::UseDisk use(disk);
        play("Kept");
        ASSERT_EQ(game->state, State::playing);
        EXPECT_EQ(game->manager->edit_log(), (std::vector<save::BlockEdit>{{a.x, a.y, a.z, STONE}}));
        game->player->set_enabled(false);
        backend->set_frame_time(1.0);
        frames(30);
        ASSERT_TRUE(writer_done());
        game->quit_to_menu();
        EXPECT_EQ(saves_of(disk.calls(), "level.json"), 3);
        EXPECT_EQ(saves_of(disk.calls(), "edits.json"), 0);
    }
    EXPECT_EQ(read_bytes(edits), by_hand);
    EXPECT_EQ(inode_of(edits), written_by_hand);

    // A changed cell: the autosave writes it; leaving after it keeps what the autosave wrote.
    play("Kept");
    game->player->set_enabled(false);
    backend->set_frame_time(1.0);
    ASSERT_TRUE(game->manager->set_block(b.x, b.y, b.z, PLANKS));
    frames(30);
    ASSERT_TRUE(writer_done());
    EXPECT_EQ(on_disk("Kept").edits.at(0).edits, (std::vector<save::BlockEdit>{{a.x, a.y, a.z, STONE}, {b.x, b.y, b.z, PLANKS}}));
    const std::string autosaved = read_bytes(edits);
    const ino_t autosaved_file = inode_of(edits);
    EXPECT_NE(autosaved_file, written_by_hand);
    game->quit_to_menu();
    EXPECT_EQ(inode_of(edits), autosaved_file);
    EXPECT_EQ(read_bytes(edits), autosaved);
}

// Opening a world may change more than its edits file holds: a world left in the nether whose file
// names no nether (written by hand) gets the nether's chunk manager as it opens. The start save
// then writes the edits file again, with every dimension the world has.
TEST_F(SaveTest, AnOpeningThatAddsToTheEditsWritesTheFileAgain) {
    const fs::path dir = saves() / "Below";
    fs::create_directories(dir);
    write_bytes(dir / "level.json", R"({"name": "Below", "seed": 1737, "current_dim": "nether", "player": {"pos": [8.5, 70.0, 8.5]}})");
    write_bytes(dir / "edits.json", R"({"overworld": [[1, 100, 1, 1]]})");
    play("Below");
    ASSERT_EQ(game->state, State::playing);
    ASSERT_EQ(game->current_dim, "nether");
    game->_finish_saves();
    const nlohmann::json edits = nlohmann::json::parse(read_bytes(dir / "edits.json"));
    EXPECT_EQ(edits, nlohmann::json::parse(R"({"overworld": [[1, 100, 1, 1]], "nether": []})"));
}

// A file that another program put in place of the edits file while the world runs is not the one
// the last save left: the next save writes the world's cells over it, changed or not.
TEST_F(SaveTest, AnEditsFileReplacedWhileTheWorldRunsIsWrittenAgain) {
    start_named("Swapped", "creative");
    const glm::ivec3 a = near_spawn(0);
    ASSERT_TRUE(game->manager->set_block(a.x, a.y, a.z, STONE));
    game->quit_to_menu();
    play("Swapped");
    ASSERT_EQ(game->state, State::playing);
    const fs::path dir = saves() / "Swapped";
    write_bytes(dir / "edits.json.other", "{\"overworld\": []}");
    fs::rename(dir / "edits.json.other", dir / "edits.json");
    game->quit_to_menu();
    EXPECT_EQ(on_disk("Swapped").edits.at(0).edits, (std::vector<save::BlockEdit>{{a.x, a.y, a.z, STONE}}));
}

// A cell saved before and written again is in the next save, however many cells the world holds:
// a stone set to planks is planks after Save and Quit; and where the cell's entry lies on a full
// page of the log that the save before shared, every other entry of that page comes back too.
TEST_F(SaveTest, ACellWrittenAgainAfterASaveIsInTheNextSave) {
    const struct {
        const char* what;
        std::size_t cells;
    } rows[] = {{"one cell", 1}, {"a full page of the log and more", 20'000}};
    static_assert(save::CELL_PAGE < 20'000);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Cells cells = stone_world("Again", row.cells);
        ASSERT_EQ(on_disk("Again").edits, cells.saved(STONE, STONE));
        cells.put(*game, 0, PLANKS);
        game->quit_to_menu();
        EXPECT_EQ(on_disk("Again").edits, cells.saved(PLANKS, STONE));
    }
}

// A save that fails writing the edits file (a full disk, a failing one) says so and leaves the
// files of the save before, whole, also where the file is written in several pieces and only the
// first fails; the next save writes the changed cell, though nothing changed since the failure.
TEST_F(SaveTest, ASaveThatFailsWritingTheEditsFileLeavesTheSaveBeforeAndTheNextWritesTheCells) {
    const struct {
        const char* what;
        std::size_t cells;
        int error;
    } rows[] = {{"one cell, a full disk", 1, ENOSPC}, {"80,000 cells, a failing disk", 80'000, EIO}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Cells cells = stone_world("Failing", row.cells);
        if (row.cells > 1) {
            ASSERT_GT(fs::file_size(saves() / "Failing" / "edits.json"), save::EditsText::PIECE) << "one piece";
        }
        cells.put(*game, 0, PLANKS);

        // The first write of the new edits file fails.
        testdisk::TestDisk disk;
        std::size_t edits_writes = 0;
        disk.fail = [&](const std::string& call) { return call == "write edits.json.new" && ++edits_writes == 1 ? row.error : 0; };
        {
            save::UseDisk use(disk);
            ::testing::internal::CaptureStderr();
            game->_save_now();
            ::testing::internal::GetCapturedStderr();
        }
        ASSERT_GE(edits_writes, 1u);
        EXPECT_EQ(game->_last_save_error, "edits.json: " + std::make_error_code(static_cast<std::errc>(row.error)).message());
        const save::SaveRecord before = on_disk("Failing");
        EXPECT_TRUE(before.damaged.empty());
        EXPECT_EQ(before.edits, cells.saved(STONE, STONE)) << "the save before, whole";

        game->quit_to_menu();
        EXPECT_EQ(on_disk("Failing").edits, cells.saved(PLANKS, STONE));
    }
}

// An edits file that is a link to a file elsewhere is read through the link but never kept: the
// start save writes the world's own file in its place, and the file linked to is left as it is.
// Another program writing that file while the world runs takes no cell from the world.
TEST_F(SaveTest, AnEditsFileThatIsALinkIsWrittenOverAndNoCellIsLostThroughIt) {
    start_named("Linked", "creative");
    const Cells cells{near_spawn(0), 900};
    cells.put_all(*game, STONE);
    const std::shared_ptr<ChunkManager> nether = game->_get_dimension("nether");
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(nether->apply_remote_edit(i, 60, 5, GLOWSTONE));
    game->quit_to_menu();
    const save::SaveRecord saved = on_disk("Linked");
    const fs::path dir = saves() / "Linked", elsewhere = home.path() / "elsewhere.json";
    fs::rename(dir / "edits.json", elsewhere);
    fs::create_symlink(elsewhere, dir / "edits.json");

    play("Linked");
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(game->manager->edit_log().size() + game->dimensions.at(1).second->edit_log().size(), 1000u);
    game->_finish_saves();
    const std::string other = R"({"overworld": [[1, 100, 1, 1]], "nether": [[2, 60, 2, 1]]})";
    write_bytes(elsewhere, other);
    game->quit_to_menu();
    EXPECT_EQ(on_disk("Linked").edits, saved.edits);
    EXPECT_FALSE(fs::is_symlink(dir / "edits.json"));
    EXPECT_EQ(read_bytes(elsewhere), other) << "the file linked to was written";
}

// A world started from a save record has the record's cells in its files from its start save on,
// whatever edits file its folder holds: a record made by hand, one read from another world's
// folder, and one read from the world's own folder and changed since.
TEST_F(SaveTest, AWorldStartedFromASaveRecordHasTheRecordsCellsInItsFiles) {
    start_named("There", "creative");
    ASSERT_TRUE(game->manager->apply_remote_edit(5000, 64, 5000, GLASS));
    game->quit_to_menu();
    const std::string here = "Here";
    start_named(here, "creative");
    ASSERT_TRUE(game->manager->apply_remote_edit(6000, 64, 6000, DIRT));
    game->quit_to_menu();
    const struct {
        const char* what;
        std::function<save::SaveRecord()> record;
    } rows[] = {
        {"made by hand",
         [&] {
             save::SaveRecord r;
             r.level.name = here;
             r.level.seed = 5;
             r.edits = {{"overworld", {{7000, 64, 7000, STONE}}}};
             return r;
         }},
        {"read from another world's folder",
         [&] {
             save::SaveRecord r = on_disk("There");
             r.level.name = here;
             return r;
         }},
        {"read from the world's folder and changed since",
         [&] {
             save::SaveRecord r = on_disk(here);
             r.edits.at(0).edits.push_back({8000, 64, 8000, PLANKS});
             return r;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const save::SaveRecord record = row.record();
        game->start_game(WorldStart::loaded(record, here));
        ASSERT_EQ(game->state, State::playing);
        EXPECT_EQ(on_disk(here).edits, record.edits);
        game->quit_to_menu();
    }
}

// The record of an autosave is used again by a later one only once the writer is done with it: a
// second autosave while the first is still on its way to the disk takes a record of its own, and
// the first goes on writing the world as it was at its own frame.
TEST_F(SaveTest, ASnapshotStillBeingWrittenIsNeverFilledAgain) {
    start_named("Twice", "creative");
    game->player->set_enabled(false);  // it stays where it is put
    backend->set_frame_time(1.0);
    // The first autosave stops at its first call to the disk until it is let go.
    testdisk::TestDisk disk;
    save::UseDisk use(disk);
    testdisk::HeldCall held(disk, {}, [this] { writer_done(); });
    const save::Vec3 first_pos{2.5, 90.0, 2.5}, second_pos{6.5, 94.0, 6.5};

    game->player->pos3 = {first_pos[0], first_pos[1], first_pos[2]};
    frames(30);
    ASSERT_TRUE(held.reached()) << "the first autosave never began";
    const std::shared_ptr<const save::SaveRecord> first = game->_snapshot.lock();
    ASSERT_TRUE(first) << "the writer let go of the record it is writing";
    game->player->pos3 = {second_pos[0], second_pos[1], second_pos[2]};
    frames(30);
    EXPECT_NE(game->_snapshot.lock(), first) << "the record being written was taken for the next save";
    EXPECT_EQ(first->level.player.pos, first_pos) << "the record being written was changed under the writer";
    held.let_go();
    ASSERT_TRUE(writer_done());
    EXPECT_EQ(on_disk("Twice").level.player.pos, second_pos);
}

// Every save the game makes (a world's start, the autosave, leaving, the exit) replaces the world's
// files as one. Between two saves a stone was mined (the cell is air, a cobblestone is in the
// inventory) and a plank placed (one fewer in the inventory): cut short just before its commit
// mark, or after it with the level and inventory files renamed into place and the edits file not,
// the world loads as the save before or as this one, whole, never a block without its item nor
// an item without its block.
TEST_F(SaveTest, EverySaveOfTheGameIsWholeWhereverItIsCutShort) {
    const std::string mark_rename = std::string("rename ") + save::COMMIT_MARK + save::NEW_SUFFIX + " " + save::COMMIT_MARK;
    const struct {
        const char* save;
        std::function<void()> make;
    } saves_of_the_game[] = {
        {"autosave", [&] { frames(30), writer_done(); }},
        {"leave", [&] { game->quit_to_menu(); }},
        {"exit", [&] { game->_save_on_exit(); }},
        // Leaving saves it whole; the start save of the world loaded again is the one cut short.
        {"start",
         [&] {
             {
                 save::Disk real;
                 save::UseDisk use(real);
                 game->quit_to_menu();
             }
             play("Cut");
         }},
    };
    for (const auto& [what, make] : saves_of_the_game) {
        // After the mark's rename: the folder's sync, then level.json, inventory.json, edits.json
        // (or containers.json, when the save keeps the edits file as it stands).
        for (const int past_mark : {0, 4}) {
            SCOPED_TRACE(std::string(what) + (past_mark ? ", cut short among the renames" : ", cut short before the mark"));
            fs::remove_all(saves());
            start_named("Cut", "creative");
            game->player->set_enabled(false);
            backend->set_frame_time(1.0);
            const glm::ivec3 mined = near_spawn(0), placed = near_spawn(1);
            ASSERT_TRUE(game->manager->set_block(mined.x, mined.y, mined.z, STONE));
            game->player->inventory.slots[0] = Stack{PLANKS, 10, std::nullopt};
            game->_save_now();

            // The play between the saves.
            ASSERT_TRUE(game->manager->set_block(mined.x, mined.y, mined.z, AIR));
            game->player->inventory.slots[1] = Stack{COBBLESTONE, 1, std::nullopt};
            ASSERT_TRUE(game->manager->set_block(placed.x, placed.y, placed.z, PLANKS));
            game->player->inventory.slots[0]->count = 9;

            // The crash comes at the mark's rename, or that many calls after it (a save that keeps
            // a file as it stands makes fewer calls before its mark).
            testdisk::TestDisk crash;
            std::size_t calls = 0;
            crash.before = [&](const std::string& call) {
                ++calls;
                if (call == mark_rename) crash.crash_at = calls + past_mark;
            };
            {
                save::UseDisk use(crash);
                make();
                ASSERT_TRUE(writer_done());
                ASSERT_TRUE(crash.crashed());
            }
            // The game died there: nothing of it is written any more.
            game->_saveable = false;
            if (game->player) game->quit_to_menu();

            const save::SaveRecord back = save::load_world(saves(), "Cut").value();
            const auto id_at = [&](const glm::ivec3& c) {
                int id = -1;
                for (const save::BlockEdit& e : back.edits.at(0).edits)
                    if (e.x == c.x && e.y == c.y && e.z == c.z) id = e.id;
                return id;
            };
            const auto count_of = [&](int slot) { return back.inventory.slots[slot] ? back.inventory.slots[slot]->count : 0; };
            const bool before = id_at(mined) == STONE && id_at(placed) == -1 && count_of(0) == 10 && count_of(1) == 0;
            const bool after = id_at(mined) == AIR && id_at(placed) == PLANKS && count_of(0) == 9 && count_of(1) == 1;
            EXPECT_TRUE(before || after) << "mined cell " << id_at(mined) << ", placed cell " << id_at(placed) << ", planks "
                                         << count_of(0) << ", cobblestone " << count_of(1);
        }
    }
}

// Leaving waits for a save still being written and then writes its own after it: the world on
// disk is the world as it was left, and nothing is left writing.
TEST_F(SaveTest, LeavingWaitsForTheSaveInFlightAndEndsWithTheWorldOnDisk) {
    start_named("Leave", "creative");
    game->player->set_enabled(false);
    backend->set_frame_time(1.0);
    auto gate = std::make_unique<WriterGate>(*game->_writer);
    game->player->pos3 = {1.5, 80.0, 1.5};
    frames(30);  // an autosave waits behind the gate
    game->player->pos3 = {4.5, 82.0, 4.5};
    ASSERT_EQ(game->_writer->submitted(), 3u) << "the start save, the gate, the autosave";
    // The gate opens once the leave's save has been handed in too.
    std::thread opener([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (game->_writer->submitted() < 4 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate->release();
    });
    game->quit_to_menu();
    opener.join();
    EXPECT_TRUE(game->_writer->idle());
    EXPECT_EQ(save::load_world(saves(), "Leave")->level.player.pos, (save::Vec3{4.5, 82.0, 4.5}));
}

TEST_F(SaveTest, ExitSavesARunningWorldInEveryStateOfPlay) {
    const struct {
        const char* state;
        std::function<void(Game&)> reach;
    } cases[] = {
        {"playing", [](Game&) {}},
        {"pause", [](Game& g) { g.open_pause(); }},
        {"options", [](Game& g) { g.open_pause(), g.open_options_pause(); }},
        {"dead", [this](Game& g) { g.player->stats.health = 0, frames(1); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.state);
        start_named("Exit");
        const std::string name = *game->world_name;
        k.reach(*game);
        ASSERT_EQ(state_name(game->state), k.state);
        game->player->pos3 = {1.5, 99.0, -2.5};
        game->_save_on_exit();
        EXPECT_EQ(on_disk(name).level.player.pos, (save::Vec3{1.5, 99.0, -2.5}));
        EXPECT_EQ(on_disk(name).level.player.health, game->player->stats.health);
        game->quit_to_menu();
    }
}

TEST_F(SaveTest, ALostHardcoreWorldIsNeverSavedAndGoesWhenLeft) {
    start_named("Gone", "hardcore");
    frames(2);
    game->_save_now();
    const auto before = folder_bytes(saves() / "Gone");
    game->player->pos3 += glm::dvec3(3.0, 0.0, 0.0);
    game->player->inventory.slots[0] = Stack{DIRT, 1, std::nullopt};
    game->player->stats.health = 0;
    frames(1);
    ASSERT_EQ(game->state, State::dead);
    backend->set_frame_time(1.0);
    frames(40);  // past the autosave time
    game->_save_on_exit();
    EXPECT_EQ(folder_bytes(saves() / "Gone"), before) << "closing on the death screen keeps the files of before";
    game->quit_to_menu();
    EXPECT_FALSE(fs::exists(saves() / "Gone"));
}

TEST_F(SaveTest, AJoinedWorldIsNeverWritten) {
    auto host = std::make_unique<net::Server>(4242, std::array<double, 3>{0.5, 90.0, 0.5}, 0);
    game->lan_port = host->port();
    game->open_multiplayer();
    game->join_game("127.0.0.1");
    ASSERT_EQ(game->state, State::playing);
    EXPECT_FALSE(game->_saveable);
    EXPECT_FALSE(game->world_name);
    backend->set_frame_time(1.0);
    frames(40);
    game->_save_now();
    game->_save_on_exit();
    game->quit_to_menu();
    EXPECT_TRUE(!fs::exists(saves()) || fs::is_empty(saves()));
    host->stop();
}

// ---------------------------------------------------------------------------------------------
// Damaged saves

TEST_F(SaveTest, ADamagedFileLeavesTheWorldPlayableAndIsKeptAside) {
    WorldStart how = WorldStart::new_world("survival");
    how.name = "Hurt";
    how.starter = true;
    game->start_game(how);
    ASSERT_TRUE(game->manager->set_block(near_spawn(0).x, 120, near_spawn(0).z, STONE));
    game->quit_to_menu();
    const fs::path dir = saves() / "Hurt";
    const std::string broken_edits = R"({"overworld": [[1, 2, 3, )";
    const std::string broken_containers = "\xff\xfe[1, 2]";
    write_bytes(dir / "edits.json", broken_edits);
    write_bytes(dir / "containers.json", broken_containers);

    play("Hurt");
    ASSERT_EQ(game->state, State::playing);
    ASSERT_TRUE(game->player->inventory.slots[0]);
    EXPECT_EQ(game->player->inventory.slots[0]->id, COBBLESTONE) << "the good files still load";
    EXPECT_TRUE(game->manager->edit_log().empty());
    EXPECT_EQ(read_bytes(dir / "edits.json.damaged"), broken_edits);
    EXPECT_EQ(read_bytes(dir / "containers.json.damaged"), broken_containers);
    EXPECT_FALSE(fs::exists(dir / "inventory.json.damaged"));
    EXPECT_TRUE(nlohmann::json::parse(read_bytes(dir / "edits.json")).is_object()) << "the start save wrote it anew";
    // The player is told, over the world, what is missing and where the files went.
    ASSERT_TRUE(game->damaged_line);
    EXPECT_EQ(game->damaged_line->text(),
              "Part of this world could not be read: the changed blocks (edits.json) and the furnaces and chests "
              "(containers.json).\nThe world opened without them. The damaged files were kept as edits.json.damaged and "
              "containers.json.damaged in\n~/" + std::string(settings::DATA_DIR_NAME) + "/saves/Hurt");
    EXPECT_TRUE(game->damaged_line->enabled());
    frames(3);
    EXPECT_TRUE(game->damaged_line) << "it stays while the world is played";

    // Set aside once: later saves simply replace the file, and the next opening says nothing.
    game->quit_to_menu();
    EXPECT_FALSE(game->damaged_line);
    EXPECT_FALSE(fs::exists(dir / "edits.json.damaged.2"));
    play("Hurt");
    EXPECT_FALSE(game->damaged_line);
}

// What the player is told of damaged files: what each held, and where it went (or that it is
// still there, when no save could move it aside yet).
TEST(DamagedNotice, SaysWhatWasLostAndWhereTheFilesAre) {
    const std::vector<std::pair<std::string, std::string>> both_kept = {{"inventory.json", "inventory.json.damaged"},
                                                                       {"edits.json", "edits.json.damaged.2"}};
    const struct {
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> kept;
        std::string text;
    } rows[] = {
        {{}, {}, ""},
        {{"edits.json"}, {{"edits.json", "edits.json.damaged"}},
         "Part of this world could not be read: the changed blocks (edits.json).\n"
         "The world opened without it. The damaged file was kept as edits.json.damaged in\n~/w"},
        {{"inventory.json"}, {},
         "Part of this world could not be read: the inventory (inventory.json).\n"
         "The world opened without it. The damaged file is left as it is in\n~/w"},
        {{"inventory.json", "edits.json"}, both_kept,
         "Part of this world could not be read: the inventory (inventory.json) and the changed blocks (edits.json).\n"
         "The world opened without them. The damaged files were kept as inventory.json.damaged and edits.json.damaged.2 in\n~/w"},
        {{"inventory.json", "edits.json", "containers.json"}, {},
         "Part of this world could not be read: the inventory (inventory.json), the changed blocks (edits.json) and the "
         "furnaces and chests (containers.json).\n"
         "The world opened without them. The damaged files are left as they are in\n~/w"},
        {{"inventory.json", "containers.json"}, {{"inventory.json", "inventory.json.damaged"}},
         "Part of this world could not be read: the inventory (inventory.json) and the furnaces and chests (containers.json).\n"
         "The world opened without them. inventory.json was kept as inventory.json.damaged and containers.json is left as "
         "it is in\n~/w"},
    };
    for (const auto& row : rows) EXPECT_EQ(damaged_notice(row.files, row.kept, "~/w"), row.text);
}

TEST_F(SaveTest, AnUnreadableLevelFileWithoutAKeptCopyLoadsNothingAndTouchesNothing) {
    start_named("Broken");
    game->quit_to_menu();
    const fs::path dir = saves() / "Broken";
    const save::WorldEntry entry = save::list_worlds(saves()).front();
    write_bytes(dir / "level.json", R"({"seed": )");
    fs::remove(dir / save::LEVEL_BACKUP);
    const auto before = folder_bytes(dir);

    ::testing::internal::CaptureStderr();
    game->play_world(entry);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_EQ(folder_bytes(dir), before);
}

TEST_F(SaveTest, ATruncatedLevelFileLoadsTheKeptCopyOfTheLastSave) {
    start_named("Kept");
    game->player->pos3 = glm::dvec3(3.5, 90.0, 4.5);
    game->_save_now();
    game->player->pos3 = glm::dvec3(7.5, 95.0, -2.5);
    game->_save_now();
    game->quit_to_menu();
    const fs::path dir = saves() / "Kept";
    const std::string level = read_bytes(dir / "level.json");
    const std::string truncated = level.substr(0, level.size() / 2);
    write_bytes(dir / "level.json", truncated);

    ::testing::internal::CaptureStderr();
    const std::vector<save::WorldEntry> listed = save::list_worlds(saves());
    ASSERT_EQ(listed.size(), 1u) << "the world stays in the list";
    EXPECT_EQ(listed[0].name, "Kept");
    play("Kept");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(game->player->pos3, glm::dvec3(7.5, 95.0, -2.5)) << "the level of the second save";
    EXPECT_NE(err.find("level.json.bak"), std::string::npos) << err;
    EXPECT_EQ(read_bytes(dir / "level.json.damaged"), truncated) << "the damaged file is kept aside";
    EXPECT_FALSE(game->damaged_line) << "its copy held the same save: nothing is missing";
    EXPECT_EQ(on_disk("Kept").level.player.pos, (save::Vec3{7.5, 95.0, -2.5})) << "and the start save wrote it anew";
}

TEST_F(SaveTest, AFailedSaveSaysSoAndLeavesThePreviousFilesAsTheyWere) {
    start_named("Safe", "creative");
    const fs::path dir = saves() / "Safe";
    const auto before = folder_bytes(dir);
    // Every temporary name is taken by a folder, so not one file can be replaced.
    for (const char* f : FILES) fs::create_directories(dir / (std::string(f) + save::NEW_SUFFIX) / "x");
    ASSERT_TRUE(game->manager->set_block(near_spawn(0).x, 120, near_spawn(0).z, STONE));

    ::testing::internal::CaptureStderr();
    backend->set_frame_time(1.0);
    frames(31);  // one autosave, written on the writer's thread; the next frame says how it went
    ASSERT_TRUE(writer_done());
    frames(1);
    const std::string said = "Could not save the world: level.json: " + std::make_error_code(std::errc::is_a_directory).message();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, said + "\n");
    EXPECT_EQ(game->chat->echo()->text(), said);
    EXPECT_TRUE(game->chat->echo()->enabled()) << "shown over the running world";
    EXPECT_EQ(folder_bytes(dir), before) << "byte for byte";
}

// A world that cannot be saved on the way out is told on the title side: the main menu shows
// why until Escape or another screen. A leave whose save succeeds shows nothing, even after an
// autosave failed.
TEST_F(SaveTest, ALeaveThatCannotSaveIsToldOnTheTitleUntilDismissed) {
    const std::string said = "Could not save the world: level.json: " + std::make_error_code(std::errc::is_a_directory).message();
    const auto block = [&](const std::string& folder) {
        for (const char* f : FILES) fs::create_directories(saves() / folder / (std::string(f) + save::NEW_SUFFIX) / "x");
    };
    const auto notice = [&] { return game->main_menu->notice()->text(); };
    const struct {
        const char* how;
        std::function<void()> dismiss;
    } ways[] = {
        {"Escape", [&] { key("escape"); }},
        {"the world list", [&] { game->open_worlds(); }},
        {"the options", [&] { game->open_options(); }},
        {"the LAN menu", [&] { game->open_multiplayer(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        start_named("Stuck");
        block(game->world_folder.value());
        ::testing::internal::CaptureStderr();
        game->quit_to_menu();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, said + "\n");
        ASSERT_EQ(game->state, State::menu);
        EXPECT_EQ(notice(), said);
        EXPECT_EQ(game->main_menu->notice_hint()->text(), ui::MainMenu::NOTICE_HINT);
        EXPECT_TRUE(game->main_menu->notice()->enabled());
        frames(3);
        EXPECT_EQ(notice(), said) << "it stays";
        way.dismiss();
        if (game->state != State::menu) game->goto_menu();
        EXPECT_EQ(notice(), "");
        EXPECT_EQ(game->main_menu->notice_hint()->text(), "");
        fs::remove_all(saves() / "Stuck");
    }

    start_named("Mended");
    block("Mended");
    backend->set_frame_time(1.0);
    ::testing::internal::CaptureStderr();
    frames(31);
    ASSERT_TRUE(writer_done());
    frames(1);
    EXPECT_EQ(game->chat->echo()->text(), said) << "the autosave failed";
    ::testing::internal::GetCapturedStderr();
    for (const char* f : FILES) fs::remove_all(saves() / "Mended" / (std::string(f) + save::NEW_SUFFIX));
    game->quit_to_menu();
    EXPECT_EQ(notice(), "");
}

TEST_F(SaveTest, ANewWorldThatCannotBeStoredSaysSoAtOnce) {
    // The saves folder's place is taken by a plain file.
    fs::remove_all(saves());
    fs::create_directories(saves().parent_path());
    write_bytes(saves(), "not a folder");
    ::testing::internal::CaptureStderr();
    start_named("Nowhere");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Could not save the world: saves is not a folder\n");
    EXPECT_EQ(game->chat->echo()->text(), "Could not save the world: saves is not a folder");
    EXPECT_TRUE(game->chat->echo()->enabled());
    EXPECT_EQ(read_bytes(saves()), "not a folder");
}

TEST_F(SaveTest, ALevelWithoutAUsableNameIsSavedUnderItsFolderName) {
    for (const char* name : {"", R"("name": 12, )", R"("name": "", )", R"("name": "   ", )"}) {
        SCOPED_TRACE(name);
        fs::remove_all(saves());
        start_named("My World");
        game->quit_to_menu();
        const fs::path dir = saves() / "My_World";
        write_bytes(dir / "level.json", std::string("{") + name + R"("seed": 77, "player": {"pos": [0.5, 100.0, 0.5]}})");

        play("My_World");
        ASSERT_EQ(game->state, State::playing);
        EXPECT_EQ(game->world_name, "My_World");
        ASSERT_TRUE(game->manager->set_block(0, 120, 0, STONE));
        game->quit_to_menu();

        const save::SaveRecord back = on_disk("My_World");
        EXPECT_EQ(back.level.name, "My_World");
        EXPECT_EQ(back.level.seed, 77);
        ASSERT_EQ(back.edits.size(), 1u);
        EXPECT_EQ(back.edits[0].edits, (std::vector<save::BlockEdit>{{0, 120, 0, STONE}})) << "the play was kept";
        EXPECT_EQ(save::list_worlds(saves()).size(), 1u) << "in the same folder";
    }
}

TEST_F(SaveTest, ASaveOfANewerGameIsNeitherLoadedNorTouched) {
    start_named("Future");
    game->quit_to_menu();
    const fs::path dir = saves() / "Future";
    write_bytes(dir / "level.json", R"({"version": 2, "name": "Future", "seed": 5, "last_played": 9, "weather": "fog"})");
    const auto before = folder_bytes(dir);

    ::testing::internal::CaptureStderr();
    game->open_worlds();
    ASSERT_EQ(game->world_menu->rows().size(), 2u);
    EXPECT_EQ(game->world_menu->rows()[0]->text(), "Future   \u00b7   needs a newer version");
    const save::WorldEntry entry = save::list_worlds(saves()).front();
    EXPECT_TRUE(entry.too_new);
    game->play_world(entry);
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->player, nullptr);

    // A new world of the same name goes into a folder of its own.
    start_named("Future");
    game->_save_on_exit();
    game->quit_to_menu();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("saved by a newer version of the game (save version 2)"), std::string::npos) << err;
    EXPECT_EQ(folder_bytes(dir), before);
    EXPECT_TRUE(fs::exists(saves() / "Future_2" / "level.json"));
}

// A world with a file larger than this game reads is no damaged world: the list says so where its
// mode would stand, and Play leaves it unopened, reads none of it, tells why on the list, and
// leaves every file as it was and the world free to delete.
TEST_F(SaveTest, AWorldWithAFileTooLargeToReadIsListedSoAndLeftAlone) {
    start_named("Huge");
    game->quit_to_menu();
    const fs::path dir = saves() / "Huge";
    write_bytes(dir / "inventory.json", "{\"slots\": []}" + std::string(save::INVENTORY_FILE_CAP, ' '));
    const auto before = folder_bytes(dir);

    ::testing::internal::CaptureStderr();
    game->open_worlds();
    ASSERT_EQ(game->world_menu->rows().size(), 2u);
    EXPECT_EQ(game->world_menu->rows()[0]->text(), "Huge   \u00b7   too large to open");
    game->play_world(save::list_worlds(saves()).front());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(game->state, State::worlds);
    EXPECT_EQ(game->player, nullptr);
    EXPECT_EQ(err, "the world \"Huge\" is too large to open; it is left as it is\n") << "nothing of it was read";
    EXPECT_EQ(game->world_menu->status()->text(), "\"Huge\" is too large for this game to open.\nIts files are left as they are.");
    EXPECT_EQ(folder_bytes(dir), before);
    EXPECT_FALSE(files::folder_in_use(dir));
}

TEST_F(SaveTest, LookAndClockComeBackWithinTheRangesPlayKeeps) {
    start_named("Dizzy");
    game->quit_to_menu();
    write_bytes(saves() / "Dizzy" / "level.json",
                R"({"name": "Dizzy", "seed": 3, "time": -100.0, "player": {"yaw": 725.5, "pitch": -500.0}})");
    play("Dizzy");
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(game->player->yaw, 5.5);
    EXPECT_EQ(game->player->pitch, -Player::MAX_PITCH);
    EXPECT_EQ(game->daynight->time, 23900.0);
}

TEST_F(SaveTest, ADamagedFileThatCannotBeKeptBlocksEverySave) {
    start_named("Stuck");
    game->quit_to_menu();
    const fs::path dir = saves() / "Stuck";
    write_bytes(dir / "inventory.json", "not json");
    // Every name a copy could take is in use.
    for (int i = 1; i <= Game::DAMAGED_COPIES; ++i)
        fs::create_directory(dir / (i == 1 ? std::string("inventory.json.damaged") : "inventory.json.damaged." + std::to_string(i)));
    const auto before = folder_bytes(dir);

    play("Stuck");
    ASSERT_EQ(game->state, State::playing) << "still playable";
    ASSERT_TRUE(game->damaged_line);
    EXPECT_NE(game->damaged_line->text().find("The damaged file is left as it is in"), std::string::npos)
        << game->damaged_line->text();
    backend->set_frame_time(1.0);
    frames(40);
    game->_save_on_exit();
    game->quit_to_menu();
    EXPECT_EQ(folder_bytes(dir), before) << "not one file written over";

    // Once a name is free again, the next save keeps the file there and goes ahead.
    fs::remove(dir / "inventory.json.damaged.7");
    play("Stuck");
    ASSERT_EQ(game->state, State::playing);
    EXPECT_EQ(read_bytes(dir / "inventory.json.damaged.7"), "not json");
    EXPECT_TRUE(nlohmann::json::parse(read_bytes(dir / "inventory.json")).is_object());
}

// ---------------------------------------------------------------------------------------------
// The insertion-ordered table the block entities live in

TEST(OrderedMapTest, WalksInTheOrderOfAddingAndKeepsEntriesInPlace) {
    OrderedMap<int, std::string> m;
    m[5] = "five";
    m[1] = "one";
    std::string& three = m[3];
    three = "three";
    m.insert_or_assign(5, "FIVE");  // replaced in place
    EXPECT_FALSE(m.try_emplace(1, "uno").second);
    m.erase(1);
    m[1] = "again";  // added back at the end
    for (int i = 100; i < 200; ++i) m[i] = "x";
    for (int i = 100; i < 200; ++i) m.erase(i);
    EXPECT_EQ(&three, &m.at(3)) << "entries never move";

    std::vector<std::pair<int, std::string>> walked;
    for (const auto& [k, v] : m) walked.emplace_back(k, v);
    EXPECT_EQ(walked, (std::vector<std::pair<int, std::string>>{{5, "FIVE"}, {3, "three"}, {1, "again"}}));

    const OrderedMap<int, std::string> copy = m;
    OrderedMap<int, std::string> moved = std::move(m);
    moved.erase(5);
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy.begin()->first, 5);
    EXPECT_TRUE(copy.contains(1));
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved.find(3)->second, "three");
    EXPECT_EQ(moved.find(5), moved.end());
}

}  // namespace
}  // namespace tv::gametest
