#include "world/save.hpp"

#include "world/edits_file.hpp"

#include "util/file_kinds.hpp"
#include "util/folder_lock.hpp"
#include "util/other_game.hpp"
#include "world/test_reads.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tv::save {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_text(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string nulls(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += i ? ", null" : "null";
    return s;
}

class SaveFiles : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() / ("tv_save_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(root_);
        saves_ = root_ / "data" / "saves";
        fs::create_directories(saves_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // A saved world with only a level file.
    void make_world(const std::string& name, std::int64_t last_played, std::int64_t seed = 1) {
        SaveRecord r;
        r.level.name = name;
        r.level.seed = seed;
        r.level.last_played = last_played;
        ASSERT_TRUE(save_world(saves_, r));
    }

    fs::path root_, saves_;
};

// A record with nothing but a name and a seed.
SaveRecord world_named(std::string name, std::int64_t seed) {
    SaveRecord r;
    r.level.name = std::move(name);
    r.level.seed = seed;
    return r;
}

// A small world whose four files are checked character by character.
SaveRecord small_world() {
    SaveRecord r;
    r.level.name = "Caf\xc3\xa9 \"one\"";
    r.level.mode = "hardcore";
    r.level.allow_commands = true;
    r.level.seed = 1737;
    r.level.time = 6000.04;
    r.level.spawn = Vec3{8.5, 71.0, -3.25};
    r.level.player.pos = Vec3{8.1234, 70.0, -3.0006};
    r.level.player.yaw = 90.125;  // an exact tie: two places round it to even
    r.level.player.pitch = -12.5;
    r.level.player.health = 17;
    r.level.player.saturation = 4.8;
    r.level.last_played = 1700000000;
    r.inventory.slots[0] = Stack{1, 64, std::nullopt};
    r.inventory.slots[2] = Stack{270, 1, 59};
    r.inventory.armor[3] = Stack{301, 1, 40};
    r.edits = {{"overworld", {{5, 64, 5, 1}, {6, 64, 5, 4}, {5, 64, 5, 0}, {5, 64, 5, 5}}}, {"nether", {}}};

    Container chest{{1, 2, 3}, ContainerKind::chest, std::vector<Slot>(CHEST_SLOTS), 0, 0, 0};
    chest.slots[0] = Stack{4, 10, std::nullopt};
    Container furnace{{-4, 70, 12}, ContainerKind::furnace, {Stack{15, 3, {}}, Stack{263, 5, {}}, std::nullopt}, 12.5, 1599.0, 1600.0};
    Container burning_empty{{0, 40, 0}, ContainerKind::furnace, std::vector<Slot>(FURNACE_SLOTS), 3.0, 800.0, 1600.0};
    Container empty_chest{{9, 9, 9}, ContainerKind::chest, std::vector<Slot>(CHEST_SLOTS), 0, 0, 0};
    r.containers = {{"overworld", {chest, empty_chest, furnace}}, {"nether", {burning_empty}}};
    return r;
}

TEST_F(SaveFiles, SmallWorldFilesHaveTheExactText) {
    ASSERT_TRUE(save_world(saves_, small_world()));
    const fs::path dir = saves_ / "Caf_one";
    ASSERT_TRUE(fs::is_directory(dir));

    EXPECT_EQ(read_text(dir / "level.json"),
              "{\"version\": 1, \"name\": \"Caf\\u00e9 \\\"one\\\"\", \"mode\": \"hardcore\", \"allow_commands\": true, "
              "\"seed\": 1737, \"time\": 6000.0, \"current_dim\": \"overworld\", \"spawn\": [8.5, 71.0, -3.25], "
              "\"player\": {\"pos\": [8.123, 70.0, -3.001], \"yaw\": 90.12, \"pitch\": -12.5, \"health\": 17, "
              "\"hunger\": 20, \"saturation\": 4.8, \"oxygen\": 300}, \"last_played\": 1700000000}");
    EXPECT_EQ(read_text(dir / "inventory.json"),
              "{\"slots\": [[1, 64], null, [270, 1, 59], " + nulls(33) + "], \"armor\": [null, null, null, [301, 1, 40]]}");
    // One entry per cell, holding its last id, in the order the cells were first written.
    EXPECT_EQ(read_text(dir / "edits.json"), "{\"overworld\": [[5, 64, 5, 5], [6, 64, 5, 4]], \"nether\": []}");
    // Furnaces before chests; empty containers and a dimension left with none are not written.
    EXPECT_EQ(read_text(dir / "containers.json"),
              "{\"overworld\": {\"-4,70,12\": {\"slots\": [[15, 3], [263, 5], null], \"kind\": \"furnace\", \"cook\": 12.5, "
              "\"burn\": 1599.0, \"burn_max\": 1600.0}, \"1,2,3\": {\"slots\": [[4, 10], " + nulls(26) +
                  "], \"kind\": \"chest\"}}}");
    for (const char* f : {"level.json", "inventory.json", "edits.json", "containers.json"})
        EXPECT_FALSE(fs::exists(dir / (std::string(f) + ".tmp"))) << f;
}

TEST_F(SaveFiles, EmptyWorldWritesEmptyTablesAndStampsTheClock) {
    const SaveRecord r = world_named("Plain", 0);
    const std::int64_t before = unix_time_now();
    ASSERT_TRUE(save_world(saves_, r));
    const std::int64_t after = unix_time_now();
    const fs::path dir = saves_ / "Plain";
    EXPECT_EQ(read_text(dir / "containers.json"), "{}");
    EXPECT_EQ(read_text(dir / "edits.json"), "{}");
    const auto level = nlohmann::json::parse(read_text(dir / "level.json"));
    EXPECT_EQ(level["spawn"], nlohmann::json::array());
    EXPECT_EQ(level["player"]["pos"], nlohmann::json::array());
    EXPECT_GE(level["last_played"].get<std::int64_t>(), before);
    EXPECT_LE(level["last_played"].get<std::int64_t>(), after);

    const std::optional<SaveRecord> back = load_world(saves_, "Plain");
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->level.spawn);
    EXPECT_FALSE(back->level.player.pos);
    EXPECT_EQ(back->level.time, 1000.0);
}

TEST_F(SaveFiles, RoundTripRestoresTheWholeRecord) {
    SaveRecord r = small_world();
    r.level.time = 18000.5;
    r.level.current_dim = "nether";
    r.level.player.pos = Vec3{-1234.567, 12.0, 99999.001};
    r.level.player.yaw = -179.99;
    r.level.player.hunger = 3;
    r.level.player.oxygen = 17;
    for (int i = 0; i < INVENTORY_SLOTS; i += 5) r.inventory.slots[static_cast<std::size_t>(i)] = Stack{256 + i, 1 + i, std::nullopt};
    r.inventory.armor[0] = Stack{296, 1, 1};
    r.edits.push_back({"far", {{-1000000, 0, 5, 255}, {7, 127, -7, 0}}});
    ASSERT_TRUE(save_world(saves_, r));

    const std::optional<SaveRecord> back = load_world(saves_, *r.level.name);
    ASSERT_TRUE(back);
    SaveRecord expected = r;  // every number above is already rounded as the files hold it
    expected.edits[0].edits = {{5, 64, 5, 5}, {6, 64, 5, 4}};
    // The chest comes back after the furnace, with its slot list at full size; empty ones are gone.
    expected.containers = {{"overworld", {r.containers[0].containers[2], r.containers[0].containers[0]}}};
    EXPECT_EQ(back->level, expected.level);
    EXPECT_EQ(back->inventory, expected.inventory);
    EXPECT_EQ(back->edits, expected.edits);
    EXPECT_EQ(back->containers, expected.containers);

    // Saving what was loaded writes the same files again.
    const std::string first = read_text(world_dir(saves_, *r.level.name) / "edits.json");
    ASSERT_TRUE(save_world(saves_, *back));
    EXPECT_EQ(read_text(world_dir(saves_, *r.level.name) / "edits.json"), first);
}

TEST(SaveText, NumbersAreShortestRoundTripWithAPointOrExponent) {
    const std::pair<double, const char*> cases[] = {
        {1000.0, "1000.0"},
        {12.35, "12.35"},
        {0.1, "0.1"},
        {0.30000000000000004, "0.30000000000000004"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {-3.25, "-3.25"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345680.0, "1.2345678901234568e+17"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(number_text(x), text) << x;
}

TEST(SaveText, RoundingToPlacesIsCorrectlyRoundedWithTiesToEven) {
    struct Case {
        double x;
        int places;
        double expected;
    };
    const Case cases[] = {
        {0.125, 2, 0.12},  {0.375, 2, 0.38},   {2.675, 2, 2.67},  // 2.675 lies just below the tie
        {8.1234, 3, 8.123}, {-3.0006, 3, -3.001}, {6000.04, 1, 6000.0}, {0.05, 1, 0.1},  // 0.05 lies above
        {-0.0004, 3, -0.0}, {1e300, 2, 1e300},   {12.0, 1, 12.0},
    };
    for (const Case& c : cases) {
        const double got = round_places(c.x, c.places);
        EXPECT_EQ(got, c.expected) << c.x << " to " << c.places;
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.x;
    }
    EXPECT_TRUE(std::isnan(round_places(std::numeric_limits<double>::quiet_NaN(), 2)));
}

TEST(SaveText, StringsAreAsciiWithEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\n\r\t\b\f\x01\x7f", "\"\\n\\r\\t\\b\\f\\u0001\\u007f\""},
        {"\xc3\xa9\xe2\x82\xac", "\"\\u00e9\\u20ac\""},
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},                   // outside the basic plane: a surrogate pair
        {"a\xff" "b\xc3", "\"a\\ufffdb\\ufffd\""},                     // broken UTF-8
        {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},                 // an encoded surrogate is no character
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(json_text(nlohmann::ordered_json(in)), out);
    nlohmann::ordered_json v = {{"b", {1, 2.0, true, nullptr}}, {"a", nlohmann::ordered_json::object()}};
    EXPECT_EQ(json_text(v), "{\"b\": [1, 2.0, true, null], \"a\": {}}");
}

TEST(SaveFolders, SlugTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"New World", "New_World"},
        {"New World (2)", "New_World_2"},
        {"  my  base!! ", "my_base"},
        {"???", "world"},
        {"", "world"},
        {"   ", "world"},
        {"__x__", "x"},
        {"a__b", "a__b"},
        {"-dash-", "-dash-"},
        {"Caf\xc3\xa9 m\xc3\xbc\xc3\x9fig", "Caf_m_ig"},
        {"..", "world"},
        {".", "world"},
        {"../../etc/passwd", "etc_passwd"},
        {"/", "world"},
        {"/abs/path", "abs_path"},
        {"a/b\\c", "a_b_c"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"C:\\Windows", "C_Windows"},
    };
    const fs::path saves = "/tmp/some/saves";
    for (const auto& [name, folder] : cases) {
        EXPECT_EQ(_slug(name), folder) << name;
        const fs::path dir = world_dir(saves, name);
        EXPECT_EQ(dir.parent_path(), saves) << name;
        EXPECT_EQ(dir.filename().string(), folder) << name;
    }
}

TEST(SaveFolders, FolderNamesMustBeOnePlainComponent) {
    const fs::path saves = "/tmp/some/saves";
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "/etc", "../x", "x\\y", std::string("a\0b", 3)})
        EXPECT_FALSE(folder_dir(saves, bad)) << bad;
    for (std::string good : {"New_World", "my world (copy)", "...", ".hidden"}) {
        const auto dir = folder_dir(saves, good);
        ASSERT_TRUE(dir) << good;
        EXPECT_EQ(dir->parent_path(), saves);
        EXPECT_EQ(dir->filename().string(), good);
    }
}

TEST(SaveEdits, DedupeKeepsLastIdAtFirstPosition) {
    const std::vector<BlockEdit> log = {{1, 2, 3, 1}, {4, 5, 6, 7}, {1, 2, 3, 0}, {-1, 2, 3, 9}, {1, 2, 3, 5}, {4, 5, 6, 0}};
    const std::vector<BlockEdit> expected = {{1, 2, 3, 5}, {4, 5, 6, 0}, {-1, 2, 3, 9}};
    EXPECT_EQ(_dedupe_edits(log), expected);
    EXPECT_TRUE(_dedupe_edits({}).empty());

    // Many cells written again and again, near and far, against the plain way of collapsing them.
    std::vector<BlockEdit> many;
    std::uint32_t r = 12345;
    const auto next = [&r] { return (r = r * 1664525u + 1013904223u) >> 8; };
    for (int i = 0; i < 200000; ++i) {
        const int k = static_cast<int>(next() % 50000);  // each k one cell
        many.push_back({(k % 40) * (k % 3 == 0 ? -1000000 : 1), k / 400, (k / 40) % 10 - 5, static_cast<int>(next() % 256)});
    }
    std::vector<BlockEdit> plain;
    std::map<std::tuple<int, int, int>, std::size_t> at;
    for (const BlockEdit& e : many) {
        const auto [it, fresh] = at.try_emplace({e.x, e.y, e.z}, plain.size());
        if (fresh) plain.push_back(e);
        else plain[it->second].id = e.id;
    }
    EXPECT_EQ(_dedupe_edits(many), plain);
}

// A record's edits give the digest they had when read only while they are what was read: any
// value of any entry changed, two entries swapped, one added or taken away, a dimension renamed or
// an entry given to another dimension gives another digest.
TEST(SaveEdits, TheDigestTellsEveryChangeOfTheEdits) {
    std::vector<DimensionEdits> read = {{"overworld", {}}, {"nether", {{7, 7, 7, 7}}}};
    for (int i = 0; i < 11; ++i) read[0].edits.push_back({i, 64 + i, -i, i + 1});
    const std::uint64_t digest = edits_digest(read);
    EXPECT_EQ(edits_digest(std::vector<DimensionEdits>(read)), digest) << "a copy";

    using Change = std::function<void(std::vector<DimensionEdits>&)>;
    std::vector<std::pair<std::string, Change>> changes = {
        {"two entries swapped", [](auto& d) { std::swap(d[0].edits[1], d[0].edits[2]); }},
        {"two entries four apart swapped", [](auto& d) { std::swap(d[0].edits[0], d[0].edits[4]); }},
        {"an entry added", [](auto& d) { d[0].edits.push_back({100, 64, 0, 1}); }},
        {"an entry taken away", [](auto& d) { d[0].edits.pop_back(); }},
        {"a dimension renamed", [](auto& d) { d[1].dim = "nethex"; }},
        {"an entry given to the other dimension",
         [](auto& d) {
             d[1].edits.insert(d[1].edits.begin(), d[0].edits.back());
             d[0].edits.pop_back();
         }},
    };
    for (std::size_t i = 0; i < read[0].edits.size(); ++i) {
        const std::string at = " of entry " + std::to_string(i);
        changes.push_back({"x" + at, [i](auto& d) { d[0].edits[i].x += 1 << 20; }});
        changes.push_back({"y" + at, [i](auto& d) { ++d[0].edits[i].y; }});
        changes.push_back({"z" + at, [i](auto& d) { --d[0].edits[i].z; }});
        changes.push_back({"id" + at, [i](auto& d) { d[0].edits[i].id = 0; }});
    }
    for (const auto& [what, change] : changes) {
        std::vector<DimensionEdits> changed = read;
        change(changed);
        EXPECT_NE(edits_digest(changed), digest) << what;
    }
}

TEST_F(SaveFiles, LeftoverTempFileNeverReplacesAGoodFile) {
    SaveRecord r = small_world();
    ASSERT_TRUE(save_world(saves_, r));
    const fs::path dir = world_dir(saves_, *r.level.name);
    const std::string good_level = read_text(dir / "level.json");

    // A save cut short earlier left half-written temporaries: loading ignores them.
    write_text(dir / "level.json.tmp", "{\"seed\": 99, \"na");
    write_text(dir / "edits.json.tmp", "garbage");
    std::optional<SaveRecord> back = load_world(saves_, *r.level.name);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->level.seed, 1737);
    EXPECT_EQ(back->edits.size(), 2u);

    // The next save writes over the temporaries and renames them into place.
    r.level.seed = 42;
    ASSERT_TRUE(save_world(saves_, r));
    EXPECT_FALSE(fs::exists(dir / "level.json.tmp"));
    EXPECT_FALSE(fs::exists(dir / "edits.json.tmp"));
    EXPECT_EQ(load_world(saves_, *r.level.name)->level.seed, 42);
    EXPECT_NE(read_text(dir / "level.json"), good_level);
}

TEST_F(SaveFiles, FailedWriteKeepsThePreviousFileWhole) {
    SaveRecord r = small_world();
    ASSERT_TRUE(save_world(saves_, r));
    const fs::path dir = world_dir(saves_, *r.level.name);
    const std::string old_level = read_text(dir / "level.json");
    const std::string old_edits = read_text(dir / "edits.json");

    // The new edits file cannot be created (a folder holds its name): the save fails, and not
    // one file is replaced, not even those written before it.
    fs::create_directories(dir / "edits.json.new" / "x");
    r.level.seed = 5;
    r.edits = {{"overworld", {{0, 10, 0, 3}}}};
    EXPECT_EQ(save_world(saves_, r).error, "edits.json: " + std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_EQ(read_text(dir / "level.json"), old_level);
    EXPECT_EQ(read_text(dir / "edits.json"), old_edits);
    EXPECT_FALSE(fs::exists(dir / "level.json.new"));

    // A folder that cannot be written: nothing changes, nothing is thrown.
    fs::remove_all(dir / "edits.json.new");
    fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    if (::access(dir.c_str(), W_OK) != 0) {  // root may write anyway
        EXPECT_FALSE(save_world(saves_, small_world()));
        EXPECT_EQ(read_text(dir / "level.json"), old_level);
    }
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);

    // The world folder's place is taken by a plain file: nothing is written.
    write_text(saves_ / "Blocked", "not a folder");
    SaveRecord blocked;
    blocked.level.name = "Blocked";
    EXPECT_EQ(save_world(saves_, blocked).error, "Blocked is not a folder");
    EXPECT_EQ(read_text(saves_ / "Blocked"), "not a folder");

    // A record without a name is never written.
    SaveRecord nameless;
    EXPECT_FALSE(save_world(saves_, nameless));
}

TEST_F(SaveFiles, ListsWorldsNewestFirstAndSkipsNonWorlds) {
    make_world("Old", 5);
    make_world("Newest", 100);
    make_world("Middle", 50, 77);
    // Not worlds: a plain file, an empty folder, a level without a seed, a level that is a list,
    // a seed that is not an integer, a truncated level file.
    write_text(saves_ / "stray.txt", "hello");
    fs::create_directories(saves_ / "empty");
    write_text(saves_ / "noseed" / "level.json", "{\"name\": \"No Seed\", \"last_played\": 999}");
    write_text(saves_ / "list" / "level.json", "[1, 2, 3]");
    write_text(saves_ / "textseed" / "level.json", "{\"seed\": \"123\"}");
    write_text(saves_ / "floatseed" / "level.json", "{\"seed\": 12.5}");
    write_text(saves_ / "cut" / "level.json", "{\"seed\": 1, \"name\": \"Cu");
    // A bare level file: the folder name stands in for the name, the rest defaults.
    write_text(saves_ / "Bare Folder" / "level.json", "{\"seed\": 3, \"mode\": 7, \"last_played\": \"yesterday\"}");
    write_text(saves_ / "floaty" / "level.json", "{\"seed\": 4, \"name\": \"Floaty\", \"mode\": \"creative\", \"last_played\": 75.9}");

    const std::vector<WorldEntry> expected = {
        {"Newest", "survival", 1, 100, "Newest"},
        {"Floaty", "creative", 4, 75, "floaty"},
        {"Middle", "survival", 77, 50, "Middle"},
        {"Old", "survival", 1, 5, "Old"},
        {"Bare Folder", "survival", 3, 0, "Bare Folder"},
    };
    EXPECT_EQ(list_worlds(saves_), expected);

    // A saves folder that does not exist yet is created and empty.
    const fs::path fresh = root_ / "other" / "saves";
    EXPECT_TRUE(list_worlds(fresh).empty());
    EXPECT_TRUE(fs::is_directory(fresh));
}

TEST_F(SaveFiles, UniqueNamesCompareNamesAndFreeNamesAlsoFolders) {
    EXPECT_EQ(unique_name(saves_), "New World");
    make_world("New World", 1);
    make_world("New World (2)", 1);
    EXPECT_EQ(unique_name(saves_), "New World (3)");
    make_world("New World (3)", 1);
    EXPECT_EQ(unique_name(saves_), "New World (4)");
    make_world("Alpha (3)", 1);
    EXPECT_EQ(unique_name(saves_, "Alpha"), "Alpha");

    // "Base!" is not a listed name, but its folder belongs to the world "Base".
    make_world("Base", 1);
    EXPECT_EQ(unique_name(saves_, "Base!"), "Base!");
    EXPECT_EQ(free_name(saves_, "Base!"), "Base! (2)");
    // A folder whose level file is damaged is not listed, yet a new world must not write into it.
    write_text(saves_ / "Broken" / "level.json", "{");
    write_text(saves_ / "Broken" / "edits.json", "{\"overworld\": [[1, 2, 3, 4]]}");
    EXPECT_EQ(unique_name(saves_, "Broken"), "Broken");
    EXPECT_EQ(free_name(saves_, "Broken"), "Broken (2)");
    EXPECT_EQ(free_name(saves_, "Fresh"), "Fresh");
}

TEST_F(SaveFiles, NameSearchesEndOnAnySavesFolder) {
    // Saves folders whose names cannot all be looked at: the search ends, and a new world's folder
    // that cannot be made says why (its first save meets the same and reports it).
    struct Case {
        const char* what;
        std::function<fs::path()> make;  // the saves folder
        bool needs_non_root;             // root reads every folder, so this case shows only without it
    };
    const Case cases[] = {
        {"a link to itself",
         [&] {
             const fs::path p = root_ / "selfloop";
             fs::create_symlink(p.filename(), p);
             return p;
         },
         false},
        {"a plain file", [&] {
             write_text(root_ / "plainfile", "not a folder");
             return root_ / "plainfile";
         },
         false},
        {"a folder nobody may read or search",
         [&] {
             const fs::path p = root_ / "locked";
             fs::create_directories(p / "New_World");
             fs::permissions(p, fs::perms::none);
             return p;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needs_non_root && ::geteuid() == 0) {
            std::printf("[ SKIPPED  ] %s: run as a user other than root to see it\n", c.what);
            continue;
        }
        const fs::path saves = c.make();
        EXPECT_EQ(testfiles::promptly(c.what, [&] { return unique_name(saves); }), "New World");
        EXPECT_EQ(testfiles::promptly(c.what, [&] { return free_name(saves); }), "New World");
        const NewWorldFolder made = testfiles::promptly(c.what, [&] { return make_world_folder(saves); });
        EXPECT_EQ(made.name, "New World");
        EXPECT_FALSE(made.error.empty());
        EXPECT_TRUE(testfiles::promptly(c.what, [&] { return list_worlds(saves); }).empty());
        std::error_code ec;
        fs::permissions(saves, fs::perms::owner_all, ec);  // so that it can be cleared away
    }

    // A folder that may be searched but not listed: names are still looked at one by one.
    if (::geteuid() != 0) {
        const fs::path saves = root_ / "unlisted";
        fs::create_directories(saves / "New_World");
        fs::permissions(saves, fs::perms::owner_write | fs::perms::owner_exec);
        EXPECT_EQ(free_name(saves), "New World (2)");
        EXPECT_EQ(make_world_folder(saves).folder, "New_World_2");
        fs::permissions(saves, fs::perms::owner_all);
    }
}

TEST_F(SaveFiles, ANewWorldMakesAFolderOfItsOwn) {
    // A folder without a level file is not listed, yet a new world never writes into it.
    fs::create_directories(saves_ / "New_World");
    write_text(saves_ / "New_World" / "edits.json", "{\"overworld\": [[1, 2, 3, 4]]}");
    make_world("New World (2)", 1);
    const NewWorldFolder made = make_world_folder(saves_);
    EXPECT_EQ(made.name, "New World (3)");
    EXPECT_EQ(made.folder, "New_World_3");
    EXPECT_TRUE(made.error.empty());
    EXPECT_TRUE(fs::is_directory(saves_ / "New_World_3"));
    EXPECT_TRUE(fs::is_empty(saves_ / "New_World_3"));
    EXPECT_EQ(read_text(saves_ / "New_World" / "edits.json"), "{\"overworld\": [[1, 2, 3, 4]]}");
    // The next one passes over the folder just made, though no world is listed in it yet.
    EXPECT_EQ(make_world_folder(saves_).name, "New World (4)");

    // Saves folders not there yet are made with it.
    const fs::path fresh = root_ / "first" / "saves";
    EXPECT_EQ(make_world_folder(fresh, "Mine").folder, "Mine");
    EXPECT_TRUE(fs::is_directory(fresh / "Mine"));
}

TEST_F(SaveFiles, GamesNamingNewWorldsAtOnceNeverShareAFolder) {
    // Each search sees the same free name; only one may make its folder, the other moves on.
    constexpr int CALLS = 40;
    std::vector<NewWorldFolder> got[2];
    {
        std::vector<std::thread> games;
        for (auto& out : got)
            games.emplace_back([this, &out] {
                for (int i = 0; i < CALLS; ++i) out.push_back(make_world_folder(saves_));
            });
        for (std::thread& t : games) t.join();
    }
    std::set<std::string> folders;
    std::size_t made = 0;
    for (const auto& out : got)
        for (const NewWorldFolder& f : out) {
            // A search that lost every one of its tries gives up without a name: never a shared one.
            if (f.name.empty()) continue;
            EXPECT_TRUE(f.error.empty()) << f.error;
            EXPECT_TRUE(folders.insert(f.folder).second) << f.folder << " given twice";
            ++made;
        }
    EXPECT_GT(made, std::size_t{CALLS});
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(saves_), fs::directory_iterator())), made);
}

TEST_F(SaveFiles, AWorldThatAnotherGameHasOpenIsListedAsInUse) {
    make_world("Busy", 20);
    make_world("Idle", 10);
    testfiles::OtherGame other(saves_ / "Busy");
    ASSERT_TRUE(other.holds());
    const std::vector<WorldEntry> expected = {
        {"Busy", "survival", 1, 20, "Busy", false, true},
        {"Idle", "survival", 1, 10, "Idle", false, false},
    };
    EXPECT_EQ(list_worlds(saves_), expected);
    // Listing only looks: the other game keeps its world, and a lock taken now is refused.
    EXPECT_TRUE(files::FolderLock::take(saves_ / "Busy").in_use());

    other.end(true);  // the game dies: its world is free
    EXPECT_FALSE(list_worlds(saves_).front().in_use);
}

TEST_F(SaveFiles, DeletingRemovesOnlyTheWorldsOwnFolder) {
    make_world("Doomed", 1);
    make_world("Keeper", 1);
    write_text(root_ / "data" / "options.txt", "fov:70\n");
    write_text(root_ / "outside" / "precious.txt", "keep me");

    delete_world(saves_, "Doomed");
    EXPECT_FALSE(fs::exists(saves_ / "Doomed"));
    EXPECT_TRUE(load_world(saves_, "Keeper"));
    delete_world(saves_, "Doomed");  // already gone: no error

    // Names that look like paths still map to one folder inside the saves folder.
    for (const char* name : {"..", "/", "", "../outside", "/tmp", "../../data", "."}) delete_world(saves_, name);
    EXPECT_TRUE(fs::is_directory(saves_));
    EXPECT_TRUE(load_world(saves_, "Keeper"));
    EXPECT_EQ(read_text(root_ / "outside" / "precious.txt"), "keep me");
    EXPECT_EQ(read_text(root_ / "data" / "options.txt"), "fov:70\n");

    // By folder name, as a world entry carries it: plain names only.
    fs::create_directories(saves_ / "hand named");
    write_text(saves_ / "hand named" / "level.json", "{\"seed\": 1, \"name\": \"Keeper\"}");
    for (const char* folder : {"..", ".", "", "../outside", "hand named/.."}) EXPECT_FALSE(delete_world_folder(saves_, folder)) << folder;
    EXPECT_TRUE(fs::exists(root_ / "outside" / "precious.txt"));
    EXPECT_TRUE(delete_world_folder(saves_, "hand named"));
    EXPECT_FALSE(fs::exists(saves_ / "hand named"));
    EXPECT_TRUE(load_world(saves_, "Keeper"));  // the world that shares its name keeps its folder
}

TEST_F(SaveFiles, LoadedWorldByFolderSavesBackIntoThatFolder) {
    // A copied folder whose level names another world: loaded and saved by its folder, it never
    // touches the other world's files.
    make_world("Original", 10, 111);
    fs::copy(saves_ / "Original", saves_ / "Backup", fs::copy_options::recursive);
    const std::optional<fs::path> dir = folder_dir(saves_, "Backup");
    ASSERT_TRUE(dir);
    std::optional<SaveRecord> copy = load_world_from(*dir);
    ASSERT_TRUE(copy);
    copy->level.seed = 222;
    ASSERT_TRUE(save_world_to(*dir, *copy));
    EXPECT_EQ(load_world(saves_, "Original")->level.seed, 111);
    EXPECT_EQ(load_world_from(*dir)->level.seed, 222);
}

// The shared table of things that are no good file, and whole text that is no object of ours.
std::vector<testfiles::FileKind> bad_json_kinds() {
    std::vector<testfiles::FileKind> kinds = testfiles::bad_file_kinds();
    const auto text = [](std::string body) {
        return [body](const fs::path& p, std::size_t, const std::string&) { write_text(p, body); };
    };
    kinds.push_back({"a top-level list", text("[]")});
    kinds.push_back({"not UTF-8", text("{\"overworld\": \"\xff\xfe\"}")});
    kinds.push_back({"deep nesting", text(std::string(200000, '['))});
    return kinds;
}

TEST_F(SaveFiles, MissingOrDamagedSideFilesLoadAsEmpty) {
    const fs::path dir = world_dir(saves_, *small_world().level.name);
    struct Side {
        const char* file;
        std::size_t cap;
        std::function<bool(const SaveRecord&)> empty;
    };
    const Side sides[] = {
        {"inventory.json", INVENTORY_FILE_CAP, [](const SaveRecord& r) { return r.inventory == InventoryData{}; }},
        {"edits.json", EDITS_FILE_CAP, [](const SaveRecord& r) { return r.edits.empty(); }},
        {"containers.json", CONTAINERS_FILE_CAP, [](const SaveRecord& r) { return r.containers.empty(); }},
    };
    ASSERT_TRUE(save_world(saves_, small_world()));
    const SaveRecord whole = *load_world(saves_, *small_world().level.name);
    const std::string level = read_text(dir / "level.json");

    for (const Side& side : sides) {
        fs::remove(dir / side.file);
        const std::optional<SaveRecord> back = load_world(saves_, *small_world().level.name);
        ASSERT_TRUE(back) << side.file;
        EXPECT_TRUE(side.empty(*back)) << "removed " << side.file;
        EXPECT_TRUE(back->damaged.empty()) << "a missing file is no damage";
        ASSERT_TRUE(save_world(saves_, small_world()));
    }

    for (const testfiles::FileKind& kind : bad_json_kinds()) {
        if (kind.too_large) continue;  // not damaged: see AFileLargerThanItsCapLeavesTheWorldUnopenedAndAsItIs
        for (const Side& side : sides) {
            SCOPED_TRACE(std::string(kind.name) + " at " + side.file);
            ASSERT_TRUE(save_world(saves_, small_world()));
            const fs::path file = dir / side.file;
            const std::string good = read_text(file);
            fs::remove(file);
            kind.make(file, side.cap, good);

            ::testing::internal::CaptureStderr();
            const std::optional<SaveRecord> back =
                testfiles::promptly(kind.name, [&] { return load_world(saves_, *small_world().level.name); });
            const std::string err = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(back);
            EXPECT_TRUE(side.empty(*back));
            EXPECT_EQ(err.rfind("could not read " + file.string() + ": ", 0), 0u) << err;
            // The rest of the world is all there.
            SaveRecord rest = whole;
            rest.damaged = {side.file};
            if (side.file == std::string("inventory.json")) rest.inventory = {};
            if (side.file == std::string("edits.json")) rest.edits = {};
            if (side.file == std::string("containers.json")) rest.containers = {};
            EXPECT_EQ(*back, rest);
            fs::remove_all(file);
        }
    }
    EXPECT_EQ(read_text(dir / "level.json"), level);
}

// A file larger than this game reads is no damage: the world is listed as too large, never
// loaded, and nothing in its folder is moved or written.
TEST_F(SaveFiles, AFileLargerThanItsCapLeavesTheWorldUnopenedAndAsItIs) {
    const std::pair<const char*, std::size_t> files[] = {{"level.json", LEVEL_FILE_CAP},
                                                          {"inventory.json", INVENTORY_FILE_CAP},
                                                          {"edits.json", EDITS_FILE_CAP},
                                                          {"containers.json", CONTAINERS_FILE_CAP}};
    const testfiles::FileKind over = [] {
        for (const testfiles::FileKind& k : testfiles::bad_file_kinds())
            if (k.too_large) return k;
        throw std::logic_error("no kind of file over its cap");
    }();
    SaveRecord r = world_named("Big", 3);
    r.level.last_played = 50;
    const fs::path dir = saves_ / "Big";
    for (const auto& [file, cap] : files) {
        SCOPED_TRACE(file);
        fs::remove_all(dir);
        ASSERT_TRUE(save_world(saves_, r));
        const std::string good = read_text(dir / file);
        fs::remove(dir / file);
        over.make(dir / file, cap, good);
        const auto state = [&] { return testfiles::folder_state(dir); };
        const auto before = state();

        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(load_world(saves_, "Big"));
        const std::vector<WorldEntry> listed = list_worlds(saves_);
        const std::string err = ::testing::internal::GetCapturedStderr();
        WorldEntry want{"Big", "survival", 3, 50, "Big"};
        want.too_large = true;
        EXPECT_EQ(listed, std::vector<WorldEntry>{want});
        EXPECT_NE(err.find("could not read " + (dir / file).string() + ": larger than "), std::string::npos) << err;
        EXPECT_EQ(state(), before) << "nothing set aside or written";
    }
}

// Every edits file an earlier game wrote loads whole and is saved again, whatever its size: games
// before the cap on edited cells wrote a million cells and more (26 MB in their form), and a file
// written by hand in the most compact form may hold as many.
TEST_F(SaveFiles, AnEditsFileOfAnyEarlierGameLoadsWholeAndSavesAgain) {
    constexpr std::size_t CELLS = 1'200'000;
    const auto cell = [](std::size_t i) {
        return BlockEdit{static_cast<int>(i % 1000) - 30000, static_cast<int>(i / 1000 % 128),
                         static_cast<int>(i / 128000) + 29000, static_cast<int>(1 + i % 200)};
    };
    const auto file_text = [&](const char* between, const char* after_comma) {
        std::string text = "{\"overworld\":";
        text += after_comma;
        text += "[";
        char entry[80];
        for (std::size_t i = 0; i < CELLS; ++i) {
            const BlockEdit e = cell(i);
            std::snprintf(entry, sizeof entry, "%s[%d,%s%d,%s%d,%s%d]", i ? between : "", e.x, after_comma, e.y, after_comma, e.z,
                          after_comma, e.id);
            text += entry;
        }
        return text + "]}";
    };
    const struct {
        const char* form;
        std::string text;
    } forms[] = {{"the game's own", file_text(", ", " ")}, {"compact", file_text(",", "")}};
    for (const auto& [form, text] : forms) {
        SCOPED_TRACE(form);
        const fs::path dir = saves_ / "Old";
        fs::remove_all(dir);
        write_text(dir / "level.json", "{\"name\": \"Old\", \"seed\": 12}");
        write_text(dir / "edits.json", text);
        if (std::string(form) == "the game's own") {
            EXPECT_GT(text.size(), std::size_t{25} << 20);
        }

        std::optional<SaveRecord> back = load_world_from(dir);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->damaged.empty());
        ASSERT_EQ(back->edits.size(), 1u);
        ASSERT_EQ(back->edits[0].edits.size(), CELLS);
        EXPECT_EQ(back->edits[0].edits.front(), cell(0));
        EXPECT_EQ(back->edits[0].edits.back(), cell(CELLS - 1));
        EXPECT_FALSE(list_worlds(saves_).front().too_large);

        // Saved again with more cells than play may add, and read back the same.
        back->edits[0].edits.push_back({5, 5, 5, 5});
        ASSERT_TRUE(save_world_to(dir, *back));
        const std::optional<SaveRecord> again = load_world_from(dir);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->edits, back->edits);
        EXPECT_FALSE(fs::exists(dir / "edits.json.damaged"));
    }
}

// A line of this process's memory figures in kB: "VmHWM:" its peak, "VmRSS:" its present; -1
// where the system gives none.
long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1L;
}

// Side files nested deeper than any the game writes are damaged, and found so before a tree of
// them is built: sixteen megabytes of brackets would be gigabytes as a tree.
TEST_F(SaveFiles, DeeplyNestedSideFilesAreRefusedWithoutBuildingThem) {
    const auto peak_kb = [&] { return status_kb("VmHWM:"); };
    const auto now_kb = [&] { return status_kb("VmRSS:"); };
    const fs::path dir = saves_ / "Deep";
    write_text(dir / "level.json", "{\"seed\": 1}");
    const std::size_t half = CONTAINERS_FILE_CAP / 2 - 16;
    for (const char* file : {"containers.json", "inventory.json"}) {
        SCOPED_TRACE(file);
        const std::size_t n = std::string(file) == "containers.json" ? half : INVENTORY_FILE_CAP / 2 - 16;
        write_text(dir / file, "{\"a\": " + std::string(n, '[') + std::string(n, ']') + "}");
        // The peak of resident memory is counted from here (where the system lets a process reset it).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = now_kb();
        ::testing::internal::CaptureStderr();
        const std::optional<SaveRecord> back = load_world_from(dir);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->damaged, std::vector<std::string>{file});
        EXPECT_NE(err.find("nested too deeply"), std::string::npos) << err;
        if (before > 0 && peak_kb() > 0) {
            EXPECT_LT(peak_kb() - before, 300L * 1024) << "kB above the start";
        }
        fs::remove(dir / file);
    }
}

// Hostile edits files of any length are read, or found damaged, in little memory: nothing of a run
// of blanks or brackets, nor of a string, a name or a number, is kept. Each file is larger than the
// bound, so a reader that kept what it holds would pass it. (Listing counts the entries of files
// this large with the same reading, keeping less.)
TEST_F(SaveFiles, HostileEditsFilesOfAnyLengthTakeLittleMemory) {
    // Runs of nearly the whole cap of the file: a reader that kept a third of one would pass the bound.
    constexpr std::size_t RUN = EDITS_FILE_CAP - (std::size_t{2} << 20);
    constexpr long BOUND_KB = static_cast<long>(RUN / 3 / 1024);
    struct Row {
        const char* what;
        std::string head, run, tail;  // the file: head, then the run repeated past RUN bytes, then tail
        std::optional<std::vector<DimensionEdits>> edits;  // nothing: damaged
        const char* why = "";
    };
    const std::vector<DimensionEdits> one = {{"overworld", {{1, 2, 3, 4}}}};
    std::string plain_text;  // most of a string is plain text: a reader that kept it would keep nearly all
    while (plain_text.size() < 250) plain_text += "The quick brown fox jumps over the lazy dog. ";
    const Row rows[] = {
        {"brackets past the depth after a name", "{\"overworld\": ", "[", "", std::nullopt, "nested too deeply"},
        {"blanks inside a list", "{\"overworld\": [[1, 2, 3, 4],", " \r\n\t", "[5, 6, 7, 8]]}",
         std::vector<DimensionEdits>{{"overworld", {{1, 2, 3, 4}, {5, 6, 7, 8}}}}},
        {"a name that never ends", "{\"overworld", "abcdefghijklmnopqrstuvwxyz", "", std::nullopt, "not valid JSON"},
        {"a long name that ends", "{\"", "abcdefghijklmnopqrstuvwxyz", "\": [[9, 9, 9, 9]], \"overworld\": [[1, 2, 3, 4]]}", one},
        {"empty lists where entries stand", "{\"overworld\": [", "[],", "[1, 2, 3, 4]]}", one},
        {"a string value with escapes", "{\"overworld\": [[1, 2, 3, 4]], \"note\": \"", plain_text + "\\\"\\u00e9\\n\xc3\xa9", "\"}",
         std::vector<DimensionEdits>{{"overworld", {{1, 2, 3, 4}}}, {"note", {}}}},
        {"a number of endless digits", "{\"overworld\": [[1", "234567890", ", 2, 3, 4]]}", std::nullopt, "not valid JSON"},
    };
    const fs::path dir = saves_ / "Hostile";
    write_text(dir / "level.json", "{\"seed\": 1}");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            std::string block;
            while (block.size() + row.run.size() <= (std::size_t{1} << 20)) block += row.run;
            std::ofstream out(dir / "edits.json", std::ios::binary | std::ios::trunc);
            out << row.head;
            for (std::size_t n = 0; n < RUN; n += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
            out << row.tail;
            ASSERT_TRUE(out.flush()) << "the file could not be written";
        }
        // The peak of resident memory is counted from here (where the system lets a process reset it).
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kb("VmRSS:");
        ::testing::internal::CaptureStderr();
        const std::optional<SaveRecord> back = load_world_from(dir);
        const std::string err = ::testing::internal::GetCapturedStderr();
        const long peak = status_kb("VmHWM:");
        fs::remove(dir / "edits.json");

        ASSERT_TRUE(back);
        if (row.edits) {
            EXPECT_EQ(back->edits, *row.edits);
            EXPECT_TRUE(back->damaged.empty());
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(back->edits.empty());
            EXPECT_EQ(back->damaged, std::vector<std::string>{"edits.json"});
            EXPECT_EQ(err, "could not read " + (dir / "edits.json").string() + ": " + row.why + "\n");
        }
        if (before > 0 && peak > 0) {
            EXPECT_LT(peak - before, BOUND_KB) << "kB above the start";
        }
    }
}

// A dimension's name is kept up to MAX_DIMENSION_NAME bytes of UTF-8, in either form; a longer one
// names no dimension (and takes none of the MAX_DIMENSIONS places), while the rest of the file
// reads as ever.
TEST_F(SaveFiles, ANameLongerThanTheBoundNamesNoDimension) {
    const std::string longest(MAX_DIMENSION_NAME, 'n');
    std::string escaped, decoded;  // two bytes of UTF-8 an escape
    for (std::size_t i = 0; i < MAX_DIMENSION_NAME / 2; ++i) {
        escaped += "\\u00e9";
        decoded += "\xc3\xa9";
    }
    std::string sixteen_text;
    std::vector<DimensionEdits> sixteen_dims;
    for (int i = 0; i < MAX_DIMENSIONS; ++i) {
        const std::string name = std::string("d") + std::to_string(i);
        sixteen_text += ", \"";
        sixteen_text += name;
        sixteen_text += "\": []";
        sixteen_dims.push_back({name, {}});
    }
    const std::vector<DimensionEdits> overworld = {{"overworld", {{5, 6, 7, 8}}}};
    const std::pair<std::string, std::vector<DimensionEdits>> cases[] = {
        {"{\"" + longest + "\": [[1, 2, 3, 4]], \"overworld\": [[5, 6, 7, 8]]}", {{longest, {{1, 2, 3, 4}}}, overworld[0]}},
        {"{\"" + longest + "n\": [[1, 2, 3, 4]], \"overworld\": [[5, 6, 7, 8]]}", overworld},
        {"{\"" + escaped + "\":[[1,2,3,4]],\"overworld\":[[5,6,7,8]]}", {{decoded, {{1, 2, 3, 4}}}, overworld[0]}},
        {"{\"" + escaped + "x\":[[1,2,3,4]],\"overworld\":[[5,6,7,8]]}", overworld},
        {"{\"" + longest + "n\": [[1, 2, 3, 4]]" + sixteen_text + ", \"" + longest + "n\": []}", sixteen_dims},
    };
    const fs::path dir = saves_ / "W";
    write_text(dir / "level.json", "{\"seed\": 1}");
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text.substr(0, 16) + "..." + text.substr(text.size() - 40));
        write_text(dir / "edits.json", text);
        ::testing::internal::CaptureStderr();
        const std::optional<SaveRecord> back = load_world_from(dir);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(back);
        EXPECT_EQ(back->edits, want);
        EXPECT_TRUE(back->damaged.empty());
    }
}

// The decoded edits file a reading must give; defined with the reader's equivalence test below.
std::optional<std::vector<DimensionEdits>> decoded_whole(const std::string& text);

// An edits file whose decoded lists hold more entries than the cap, in any form, is too large to
// open: counted so, never loaded, and nothing in its folder set aside, renamed or written. What
// counts is what decoding the whole file gives: a name given again holds its last list, so a file
// whose running count passes the cap can still be within it. Listing reads no edits file: it marks
// one large enough to pass the cap for counting, and the count and the loading agree on every
// file, with or without a count handed to the loading. One at the cap loads whole.
TEST_F(SaveFiles, AnEditsFilePastTheCapOfCellsIsCountedTooLargeAndLeftAsItIs) {
    constexpr std::size_t CAP = 4;
    const SavedCellsCap cap(CAP);
    // A list of n entries, each ", " or "," after the one before.
    const auto list = [](std::size_t n, const char* between, int y = 64) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) {
            if (i) out += between;
            out += '[';
            out += std::to_string(i);
            for (const std::string& value : {std::to_string(y), std::string("0"), std::string("1")}) {
                out += between;
                out += value;
            }
            out += ']';
        }
        out += ']';
        return out;
    };
    const std::string long_name(MAX_DIMENSION_NAME + 1, 'n');
    struct Row {
        const char* what;
        std::string text;
        bool over;
        std::size_t cells;  // the entries of the decoded file
    };
    const Row rows[] = {
        {"the game's own form, one past", "{\"overworld\": " + list(CAP + 1, ", ") + "}", true, CAP + 1},
        {"the game's own form, at the cap", "{\"overworld\": " + list(CAP, ", ") + "}", false, CAP},
        {"compact, one past", "{\"overworld\":" + list(CAP + 1, ",") + "}", true, CAP + 1},
        {"compact, at the cap", "{\"overworld\":" + list(CAP, ",") + "}", false, CAP},
        {"two dimensions past it together", "{\"overworld\": " + list(CAP - 1, ", ") + ", \"nether\": " + list(2, ", ") + "}", true,
         CAP + 1},
        {"past it in entries that are no cells",
         "{\"overworld\": " + list(CAP, ", ") + ", \"nether\": " + list(3, ", ", WORLD_HEIGHT) + "}", false, CAP},
        {"a name given again drops its first list",
         "{\"overworld\":" + list(CAP - 1, ",") + ",\"nether\":" + list(1, ",") + ",\"overworld\":" + list(CAP - 1, ",") + "}", false, CAP},
        {"a list past the cap that a later value of its name empties",
         "{\"a\":" + list(CAP + 1, ",") + ",\"a\":[]}", false, 0},
        {"the same in the game's own form up to the name given again",
         "{\"a\": " + list(CAP + 1, ", ") + ", \"a\": []}", false, 0},
        {"two names past the cap together, the first emptied later",
         "{\"a\": " + list(2, ", ") + ", \"b\": " + list(3, ", ") + ", \"a\": []}", false, 3},
        {"a name given again with a list past the cap",
         "{\"a\": " + list(2, ", ") + ", \"b\": [], \"a\": " + list(CAP + 1, ", ") + "}", true, CAP + 1},
        {"entries under a name past the bound",
         "{\"" + long_name + "\": " + list(2, ", ") + ", \"overworld\": " + list(CAP, ", ") + "}", false, CAP},
    };
    const fs::path dir = saves_ / "Full";
    const fs::path edits = dir / "edits.json";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir);
        write_text(dir / "level.json", "{\"name\": \"Full\", \"seed\": 5, \"last_played\": 60}");
        write_text(edits, row.text);
        ASSERT_TRUE(edits_need_count(fs::file_size(edits))) << "a file only counting tells of";
        const auto state = [&] { return testfiles::folder_state(dir); };
        const auto before = state();

        WorldEntry want{"Full", "survival", 5, 60, "Full"};
        want.edits_unchecked = true;
        EXPECT_EQ(list_worlds(saves_), std::vector<WorldEntry>{want});
        const EditsCount count = count_world_edits(dir);
        EXPECT_EQ(count.too_large, row.over);
        EXPECT_EQ(count.status, row.over ? files::ReadStatus::unreadable : files::ReadStatus::ok);
        EXPECT_EQ(count.cells, row.cells);
        // Loading counts for itself, or takes the count of the file it reads.
        for (const EditsCount* counted : {static_cast<const EditsCount*>(nullptr), &count}) {
            ::testing::internal::CaptureStderr();
            const std::optional<SaveRecord> back = load_world_from(dir, counted);
            const std::string err = ::testing::internal::GetCapturedStderr();
            if (row.over) {
                EXPECT_FALSE(back);
                EXPECT_EQ(err, "could not read " + edits.string() + ": more than " + std::to_string(CAP) + " edited cells\n");
            } else {
                ASSERT_TRUE(back);
                EXPECT_TRUE(back->damaged.empty());
                std::size_t cells = 0;
                for (const DimensionEdits& d : back->edits) cells += d.edits.size();
                EXPECT_EQ(cells, row.cells);
                if (row.text.find(long_name) == std::string::npos) {
                    EXPECT_EQ(back->edits, decoded_whole(row.text));
                }
                EXPECT_EQ(err, "");
            }
        }
        EXPECT_EQ(state(), before) << "nothing set aside or written";
    }
}

// A count is taken for the file it counted only: once the file has changed, loading counts anew,
// whichever way the count went.
TEST_F(SaveFiles, ACountOfTheFileBeforeItChangedIsNotTaken) {
    const SavedCellsCap cap(4);
    const fs::path dir = saves_ / "Changed";
    write_text(dir / "level.json", "{\"seed\": 5}");
    const std::string at_cap = "{\"o\": [[1, 1, 1, 1], [2, 2, 2, 2], [3, 3, 3, 3], [4, 4, 4, 4]]}";
    const std::string past_cap = "{\"o\": [[1, 1, 1, 1], [2, 2, 2, 2], [3, 3, 3, 3], [4, 4, 4, 4], [5, 5, 5, 5]]}";
    for (const bool grows : {true, false}) {
        SCOPED_TRACE(grows ? "counted within the cap, then past it" : "counted past the cap, then within it");
        fs::remove(dir / "edits.json");
        write_text(dir / "edits.json", grows ? at_cap : past_cap);
        const EditsCount count = count_world_edits(dir);
        ASSERT_EQ(count.too_large, !grows);
        // Replaced as a save replaces it: another file under the same name.
        write_text(dir / "edits.json.new", grows ? past_cap : at_cap);
        fs::rename(dir / "edits.json.new", dir / "edits.json");
        ::testing::internal::CaptureStderr();
        const std::optional<SaveRecord> back = load_world_from(dir, &count);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(back.has_value(), !grows);
    }
}

// A count is taken for the text it counted only. Where the file clock is coarse, a file rewritten
// in place at the same size within one tick keeps its stamp: the loading then holds a count of
// another text under the stamp of the file it reads (made so here by giving the count that stamp).
// It must give what decoding the file it reads gives, whatever the count said: no cell lost, no
// list dropped, a file past the cap refused and one within it opened. A count that says nothing of
// its file (a reading that failed, a text found damaged) is never taken for a reading.
TEST_F(SaveFiles, TheLoadingChecksThatTheCountIsOfTheTextItReads) {
    constexpr std::size_t CAP = 4;
    const SavedCellsCap cap(CAP);
    const auto list = [](std::initializer_list<int> xs) {
        std::string out = "[";
        for (const int x : xs) out += (out.size() > 1 ? ", [" : "[") + std::to_string(100000 * x) + ", 64, 0, 1]";
        return out + "]";
    };
    struct Row {
        const char* what;
        std::string counted, read;
    };
    const Row rows[] = {
        {"the same members, other entries", "{\"a\": " + list({1, 2, 3}) + ", \"b\": " + list({4}) + "}",
         "{\"a\": " + list({1}) + ", \"b\": " + list({4, 5, 6}) + "}"},
        {"a name given again now holds its last list later",
         "{\"a\": " + list({1, 2}) + ", \"b\": " + list({3}) + ", \"c\": []}",
         "{\"a\": " + list({1, 2}) + ", \"b\": " + list({3}) + ", \"a\": " + list({7})  + "}"},
        {"a name given again no more", "{\"a\": " + list({1}) + ", \"a\": " + list({2, 3}) + "}",
         "{\"a\": " + list({1}) + ", \"b\": " + list({2, 3}) + "}"},
        {"a dimension more, past the cap", "{\"a\": " + list({1, 2, 3}) + ", \"b\": " + list({4}) + "}",
         "{\"a\": " + list({1, 2, 3}) + ", \"b\": " + list({4}) + ", \"c\": " + list({5, 6})  + "}"},
        {"more entries, past the cap", "{\"a\": " + list({1, 2}) + "}", "{\"a\": " + list({1, 2, 3, 4, 5}) + "}"},
        {"counted damaged", "{\"a\": " + list({1, 2}) + ",", "{\"a\": " + list({1, 2, 3}) + "}"},
        {"another form", "{\"a\":[[1,64,0,1]]}", "{\"a\": " + list({1, 2}) + "}"},
        {"the game's own form no more", "{\"a\": " + list({1, 2}) + "}", "{\"a\":[[1000,64,0,1],[2000,64,0,1],[3000,64,0,1]]}"},
        {"the first members another way, the last the same",
         "{\"a\": " + list({1, 2}) + ", \"b\": [], \"b\": " + list({3}) + "}",
         "{\"a\": [], \"a\": " + list({1, 2}) + ", \"b\": " + list({3}) + "}"},
        {"counted past the cap, within it now", "{\"a\": " + list({1, 2, 3, 4, 5}) + "}", "{\"a\": " + list({1, 2}) + "}"},
    };
    const fs::path dir = saves_ / "Coarse";
    const fs::path edits = dir / "edits.json";
    write_text(dir / "level.json", "{\"seed\": 5}");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        write_text(edits, row.counted);
        EditsCount count = count_world_edits(dir);
        write_text(edits, row.read);
        ASSERT_TRUE(edits_need_count(fs::file_size(edits)));
        count.stamp = file_stamp(edits);
        const std::optional<std::vector<DimensionEdits>> decoded = decoded_whole(row.read);
        ASSERT_TRUE(decoded);
        std::size_t cells = 0;
        for (const DimensionEdits& d : *decoded) cells += d.edits.size();
        ::testing::internal::CaptureStderr();
        const std::optional<SaveRecord> back = load_world_from(dir, &count);
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (cells > CAP) {
            EXPECT_FALSE(back) << "a file past the cap opened";
            EXPECT_EQ(err, "could not read " + edits.string() + ": more than 4 edited cells\n");
        } else {
            ASSERT_TRUE(back) << err;
            EXPECT_EQ(back->edits, *decoded);
            EXPECT_TRUE(back->damaged.empty());
        }
    }

    // A count whose reading failed once: the loading reads the file.
    write_text(edits, "{\"a\": " + list({1, 2, 3}) + "}");
    EditsCount failed;
    {
        testdisk::Reads reads;
        reads.step = [](const std::string&, long) { return EIO; };
        const UseDisk use(reads);
        failed = count_world_edits(dir);
    }
    ASSERT_TRUE(failed.failed);
    ASSERT_EQ(failed.stamp, file_stamp(edits));
    const std::optional<SaveRecord> back = load_world_from(dir, &failed);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->edits, decoded_whole("{\"a\": " + list({1, 2, 3}) + "}"));
    EXPECT_TRUE(back->damaged.empty());
}

// A count stands for its file while the stamp holds only once the clock that stamps file times
// has moved past the file's last change: then whatever changes the file next is stamped otherwise.
TEST(FileClock, IsPastAChangeOnceWhatChangesTheFileNextIsStampedOtherwise) {
    constexpr std::int64_t MS = 1'000'000, SECOND = 1000 * MS;
    constexpr std::int64_t FINE = 1'700'000'000 * SECOND + 123'456'789, WHOLE = 1'700'000'000 * SECOND;
    const struct {
        const char* what;
        std::int64_t now, changed;
        bool past;
    } rows[] = {
        {"the tick of the change", FINE, FINE, false},
        {"the next tick", FINE + 1, FINE, true},
        {"a fine stamp a moment ahead of the coarse clock", FINE - MS, FINE, false},
        {"whole seconds: one more", WHOLE + SECOND, WHOLE, false},
        {"whole seconds: two more", WHOLE + 2 * SECOND, WHOLE, false},
        {"whole seconds: past two more", WHOLE + 2 * SECOND + 1, WHOLE, true},
        {"the clock set back past the change", FINE - 2 * SECOND, FINE, true},
    };
    for (const auto& row : rows) EXPECT_EQ(file_clock_past(row.now, row.changed), row.past) << row.what;
}

// A file that grows past the cap while it is kept (after the count that guides the keeping, before
// its end) is refused, and the keeping holds no more than the cap of it meanwhile: it stops at
// the entry past the cap.
TEST_F(SaveFiles, AFileThatGrowsPastTheCapWhileItIsKeptIsRefused) {
    constexpr std::size_t CAP = 4;
    const SavedCellsCap cap(CAP);
    const LoweredEditsLimit block(EditsLimit::block, 64);
    const fs::path dir = saves_ / "Growing";
    const fs::path edits = dir / "edits.json";
    write_text(dir / "level.json", "{\"seed\": 5}");
    DimensionEdits d{"overworld", {}};
    for (int i = 0; i < static_cast<int>(CAP); ++i) d.edits.push_back({i, 64, 0, 1});
    write_text(edits, edits_text({d}));
    const EditsCount count = count_world_edits(dir);
    ASSERT_EQ(count.status, files::ReadStatus::ok);
    for (int i = static_cast<int>(CAP); i < 5000; ++i) d.edits.push_back({i, 64, 0, 1});
    const std::string grown = edits_text({d});

    // The first read of the keeping finds the file grown in place: the stamp it was handed the
    // count by is the one it had.
    testdisk::Reads reads;
    bool written = false;
    std::size_t kept_bytes = 0, passes = 0;
    reads.step = [&](const std::string&, long at) {
        if (!written) {
            std::ofstream(edits, std::ios::binary | std::ios::in | std::ios::out) << grown;
            written = true;
        }
        if (at == 0) ++passes;
        if (passes == 1) kept_bytes = static_cast<std::size_t>(at) + 64;
        return 0;
    };
    ::testing::internal::CaptureStderr();
    std::optional<SaveRecord> back;
    {
        const UseDisk use(reads);
        back = load_world_from(dir, &count);
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(back);
    EXPECT_EQ(err, "could not read " + edits.string() + ": more than 4 edited cells\n");
    EXPECT_LE(kept_bytes, 3u * 64) << "the keeping read on past the cap";
}

// Listing marks for counting every edits file that could hold more entries than the cap: the
// smallest text past the cap (entries of "[0,0,0,0]" and a comma, no blanks, a name of nothing)
// is marked, and so listed too large once counted.
TEST_F(SaveFiles, TheSmallestFilePastTheCapIsCounted) {
    constexpr std::size_t CAP = 1000;
    const SavedCellsCap cap(CAP);
    const fs::path dir = saves_ / "Compact";
    write_text(dir / "level.json", "{\"seed\": 5}");
    std::string text = "{\"\":[";
    for (std::size_t i = 0; i <= CAP; ++i) text += i ? ",[0,0,0,0]" : "[0,0,0,0]";
    write_text(dir / "edits.json", text + "]}");
    const std::vector<WorldEntry> listed = list_worlds(saves_);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(listed[0].edits_unchecked);
    EXPECT_TRUE(count_world_edits(dir).too_large);
}

// Only a world that would open but for its count is marked for counting: one that another game
// has open, that a newer game saved, or that is too large by another file is never counted.
TEST_F(SaveFiles, OnlyAWorldThatWouldOpenIsMarkedForCounting) {
    const SavedCellsCap cap(4);
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool unchecked;
    };
    const Row rows[] = {
        {"nothing else in the way", [](const fs::path&) {}, true},
        {"a newer game's", [](const fs::path& dir) { write_text(dir / "level.json", "{\"version\": 2, \"seed\": 5}"); }, false},
        {"an inventory file past its cap",
         [](const fs::path& dir) { write_text(dir / "inventory.json", "{}" + std::string(INVENTORY_FILE_CAP, ' ')); }, false},
        {"a containers file past its cap",
         [](const fs::path& dir) { write_text(dir / "containers.json", "{}" + std::string(CONTAINERS_FILE_CAP, ' ')); }, false},
        {"a level file past its cap",
         [](const fs::path& dir) {
             write_text(dir / "level.json.bak", "{\"seed\": 5}");
             write_text(dir / "level.json", "{\"seed\": 5}" + std::string(LEVEL_FILE_CAP, ' '));
         },
         false},
    };
    const fs::path dir = saves_ / "Large";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir);
        write_text(dir / "level.json", "{\"seed\": 5}");
        write_text(dir / "edits.json", "{\"o\": [[1, 64, 1, 1], [2, 64, 2, 1], [3, 64, 3, 1], [4, 64, 4, 1], [5, 64, 5, 1]]}");
        row.make(dir);
        ::testing::internal::CaptureStderr();
        const std::vector<WorldEntry> listed = list_worlds(saves_);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].edits_unchecked, row.unchecked);
        EXPECT_EQ(list_world(saves_, "Large"), listed[0]);
    }
    testfiles::OtherGame other(dir);
    ASSERT_TRUE(other.holds());
    fs::remove(dir / "containers.json");
    fs::remove(dir / "level.json.bak");
    write_text(dir / "level.json", "{\"seed\": 5}");
    EXPECT_FALSE(list_worlds(saves_).at(0).edits_unchecked) << "another game's world";
    EXPECT_FALSE(list_world(saves_, "Nothing"));
    EXPECT_FALSE(list_world(saves_, ".."));
}

TEST_F(SaveFiles, DamagedLevelFileMeansNoWorld) {
    const std::pair<const char*, std::string> cases[] = {
        {"missing", ""},
        {"truncated", "{\"seed\": 17, \"name\": \"x"},
        {"list", "[{\"seed\": 17}]"},
        {"number", "17"},
        {"no seed", "{\"name\": \"x\"}"},
        {"text seed", "{\"seed\": \"17\"}"},
        {"fraction seed", "{\"seed\": 17.5}"},
        {"seed beyond 64 bits", "{\"seed\": 18446744073709551615}"},
        {"bad UTF-8", "{\"seed\": 17, \"name\": \"\xc3\"}"},
        {"NaN", "{\"seed\": 17, \"time\": NaN}"},
    };
    ::testing::internal::CaptureStderr();
    for (const auto& [what, text] : cases) {
        fs::remove_all(saves_ / "W");
        fs::create_directories(saves_ / "W");
        if (std::string(what) != "missing") write_text(saves_ / "W" / "level.json", text);
        EXPECT_FALSE(load_world(saves_, "W")) << what;
        EXPECT_TRUE(list_worlds(saves_).empty()) << what;
    }
    ::testing::internal::GetCapturedStderr();
}

TEST_F(SaveFiles, AnUnusableLevelFileFallsBackToTheKeptCopy) {
    const fs::path dir = saves_ / "Kept";
    SaveRecord r = world_named("Kept", 31);
    r.level.last_played = 8;
    for (const testfiles::FileKind& kind : bad_json_kinds()) {
        if (kind.too_large) continue;  // not damaged: see AFileLargerThanItsCapLeavesTheWorldUnopenedAndAsItIs
        SCOPED_TRACE(kind.name);
        fs::remove_all(dir);
        ASSERT_TRUE(save_world(saves_, r));
        ASSERT_EQ(read_text(dir / LEVEL_BACKUP), read_text(dir / "level.json"));
        const std::string good = read_text(dir / "level.json");
        fs::remove(dir / "level.json");
        kind.make(dir / "level.json", LEVEL_FILE_CAP, good);

        ::testing::internal::CaptureStderr();
        const std::optional<SaveRecord> back = testfiles::promptly(kind.name, [&] { return load_world(saves_, "Kept"); });
        const std::vector<WorldEntry> listed = testfiles::promptly(kind.name, [&] { return list_worlds(saves_); });
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(back);
        EXPECT_EQ(back->level, r.level);
        EXPECT_EQ(back->damaged, std::vector<std::string>{"level.json"}) << "kept aside before it is written over";
        EXPECT_EQ(listed, (std::vector<WorldEntry>{{"Kept", "survival", 31, 8, "Kept"}}));
        EXPECT_NE(err.find("could not read " + (dir / "level.json").string()), std::string::npos) << err;

        // Without the copy there is no world, and nothing waits.
        fs::remove(dir / LEVEL_BACKUP);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(testfiles::promptly(kind.name, [&] { return load_world(saves_, "Kept"); }));
        EXPECT_TRUE(testfiles::promptly(kind.name, [&] { return list_worlds(saves_); }).empty());
        ::testing::internal::GetCapturedStderr();
        fs::remove_all(dir / "level.json");
    }

    // A level file that is gone is no damage: the copy is read, nothing is to be kept aside.
    ASSERT_TRUE(save_world(saves_, r));
    fs::remove(dir / "level.json");
    ::testing::internal::CaptureStderr();
    const std::optional<SaveRecord> back = load_world(saves_, "Kept");
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->damaged.empty());
}

TEST_F(SaveFiles, TheKeptCopyIsTheLevelOfTheLastWholeSave) {
    SaveRecord r = world_named("Twice", 1);
    r.level.time = 111.0;
    ASSERT_TRUE(save_world(saves_, r));
    const fs::path dir = saves_ / "Twice";

    // The second save cannot write its edits file: its level file is not replaced, nor the copy.
    fs::create_directories(dir / "edits.json.new" / "x");
    r.level.time = 222.0;
    EXPECT_EQ(save_world(saves_, r).error, "edits.json: " + std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_EQ(load_world(saves_, "Twice")->level.time, 111.0);
    write_text(dir / "level.json", "{\"seed\": ");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_world(saves_, "Twice")->level.time, 111.0);
    ::testing::internal::GetCapturedStderr();

    // The next whole save renews both.
    fs::remove_all(dir / "edits.json.new");
    r.level.time = 333.0;
    ASSERT_TRUE(save_world(saves_, r));
    EXPECT_EQ(read_text(dir / LEVEL_BACKUP), read_text(dir / "level.json"));
    write_text(dir / "level.json", "");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_world(saves_, "Twice")->level.time, 333.0);
    ::testing::internal::GetCapturedStderr();
}

TEST_F(SaveFiles, ASaveOfANewerGameIsListedButNeverLoaded) {
    SaveRecord r = world_named("Later", 4);
    ASSERT_TRUE(save_world(saves_, r));  // leaves a kept copy of version 1 beside it
    const fs::path dir = saves_ / "Later";
    write_text(dir / "level.json", "{\"version\": 2, \"name\": \"Later\", \"mode\": \"creative\", \"seed\": 4, \"last_played\": 6}");

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(load_world(saves_, "Later")) << "not even from the older copy";
    const std::vector<WorldEntry> listed = list_worlds(saves_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed, (std::vector<WorldEntry>{{"Later", "creative", 4, 6, "Later", true}}));
    EXPECT_NE(err.find((dir / "level.json").string() + ": saved by a newer version of the game (save version 2)"),
              std::string::npos)
        << err;

    // A newer level this game cannot make sense of is still listed, under its folder's name.
    write_text(dir / "level.json", "{\"version\": 3.5, \"world\": {}}");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(list_worlds(saves_), (std::vector<WorldEntry>{{"Later", "survival", 0, 0, "Later", true}}));
    ::testing::internal::GetCapturedStderr();

    // Version 1 (or none) is ours.
    for (const char* text : {"{\"version\": 1, \"seed\": 4}", "{\"seed\": 4}"}) {
        write_text(dir / "level.json", text);
        EXPECT_TRUE(load_world(saves_, "Later")) << text;
    }
}

TEST_F(SaveFiles, OnlyAWholeVersionUpToOursIsASaveThisGameKnows) {
    const fs::path dir = saves_ / "Odd";
    const std::string rest = "\"name\": \"Odd\", \"mode\": \"creative\", \"seed\": 4, \"last_played\": 6";
    struct Case {
        std::string version;  // the JSON text of "version"; empty: no such key
        bool known;
    };
    const Case cases[] = {
        {"", true},
        {"0", true},
        {"1", true},
        {"2", false},
        {"\"2\"", false},
        {"\"1\"", false},
        {"1.0", false},
        {"1.5", false},
        {"0.5", false},
        {"-1", false},
        {"-0.5", false},
        {"null", false},
        {"true", false},
        {"[1]", false},
        {"{\"major\": 1}", false},
        {"18446744073709551615", false},
        {"\"" + std::string(100000, '9') + "\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.substr(0, 40));
        fs::remove_all(dir);
        // A kept copy of version 1 beside it must not stand in for a level of unknown meaning.
        ASSERT_TRUE(save_world(saves_, world_named("Odd", 4)));
        std::string level = "{";
        if (!c.version.empty()) level.append("\"version\": ").append(c.version).append(", ");
        level.append(rest).append("}");
        write_text(dir / "level.json", level);
        const std::string before = read_text(dir / "level.json");

        ::testing::internal::CaptureStderr();
        const std::optional<SaveRecord> loaded = load_world(saves_, "Odd");
        const std::vector<WorldEntry> listed = list_worlds(saves_);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.has_value(), c.known);
        EXPECT_EQ(listed, (std::vector<WorldEntry>{{"Odd", "creative", 4, 6, "Odd", !c.known}}));
        if (c.known) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find("saved by a newer version of the game"), std::string::npos) << err;
            // One short line for each read (loading, listing), whatever the file holds.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
            EXPECT_LT(err.size(), 2 * ((dir / "level.json").string().size() + 120)) << err;
        }
        EXPECT_EQ(read_text(dir / "level.json"), before);
    }
}

TEST_F(SaveFiles, NoFileIsWrittenThatReadingWouldRefuse) {
    SaveRecord r = world_named("Big", 2);
    ASSERT_TRUE(save_world(saves_, r));
    const std::string level = read_text(saves_ / "Big" / "level.json");
    r.level.player.pos = Vec3{1.0, 2.0, 3.0};
    r.level.current_dim = std::string(LEVEL_FILE_CAP, 'x');  // never read back, but written
    EXPECT_EQ(save_world(saves_, r).error, "level.json would be larger than 1 MiB");
    EXPECT_EQ(read_text(saves_ / "Big" / "level.json"), level);
}

TEST_F(SaveFiles, BadLevelFieldsFallBackToTheirDefaults) {
    write_text(saves_ / "W" / "level.json",
               "{\"seed\": -5, \"name\": 12, \"mode\": \"god\", \"allow_commands\": \"yes\", \"time\": \"noon\", "
               "\"current_dim\": \"end\", \"spawn\": [1, 2], \"player\": {\"pos\": [\"a\", 2, 3], \"yaw\": null, "
               "\"pitch\": \"up\", \"health\": 1e300, \"hunger\": -4, \"saturation\": 99.5, \"oxygen\": 120.7}, "
               "\"last_played\": [1]}");
    std::optional<SaveRecord> r = load_world(saves_, "W");
    ASSERT_TRUE(r);
    LevelData expected;
    expected.seed = -5;
    expected.player.health = MAX_HEALTH;  // numbers out of range are clamped
    expected.player.hunger = 0;
    expected.player.saturation = MAX_SATURATION;
    expected.player.oxygen = 120;
    expected.last_played = 0;
    EXPECT_EQ(r->level, expected);

    // Positions out of the world's reach are no positions; a plain number for "player" is no player.
    write_text(saves_ / "W" / "level.json",
               "{\"seed\": 1, \"current_dim\": \"nether\", \"spawn\": [1e300, 64, 0], \"player\": 5, \"mode\": \"creative\", "
               "\"allow_commands\": true, \"time\": true}");
    r = load_world(saves_, "W");
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->level.spawn);
    EXPECT_EQ(r->level.player, PlayerData{});
    EXPECT_EQ(r->level.current_dim, "nether");
    EXPECT_EQ(r->level.mode, "creative");
    EXPECT_TRUE(r->level.allow_commands);
    EXPECT_EQ(r->level.time, DEFAULT_TIME);
}

TEST_F(SaveFiles, StacksAreValidatedOneByOne) {
    write_text(saves_ / "W" / "level.json", "{\"seed\": 1}");
    const std::pair<std::string, Slot> cases[] = {
        {"[1, 64]", Stack{1, 64, {}}},
        {"[270, 1, 59]", Stack{270, 1, 59}},
        {"[4, 1000000000000]", Stack{4, MAX_STACK_COUNT, {}}},  // huge counts are cut to a full stack
        {"[4, 99999999999999999999]", std::nullopt},             // not even a 64-bit integer
        {"[270, 1, 0]", Stack{270, 1, 1}},
        {"[270, 1, 9999999]", Stack{270, 1, MAX_DURABILITY}},
        {"[4, 0]", std::nullopt},
        {"[4, -3]", std::nullopt},
        {"[0, 5]", std::nullopt},
        {"[-1, 5]", std::nullopt},
        {"[40000, 5]", std::nullopt},
        {"[4.5, 5]", std::nullopt},
        {"[4, 5.0]", std::nullopt},
        {"[\"stone\", 5]", std::nullopt},
        {"[true, 5]", std::nullopt},
        {"[270, 1, \"new\"]", std::nullopt},
        {"[4]", std::nullopt},
        {"[]", std::nullopt},
        {"{\"id\": 4}", std::nullopt},
        {"7", std::nullopt},
    };
    for (const auto& [text, slot] : cases) {
        write_text(saves_ / "W" / "inventory.json", "{\"slots\": [null, " + text + "], \"armor\": [" + text + "]}");
        const std::optional<SaveRecord> r = load_world(saves_, "W");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->inventory.slots[1], slot) << text;
        EXPECT_EQ(r->inventory.armor[0], slot) << text;
        EXPECT_FALSE(r->inventory.slots[0]);
    }

    // Longer lists than the inventory are cut; a list in the wrong place is no list.
    std::string many = "[";
    for (int i = 0; i < 50; ++i) many += (i ? ", [" : "[") + std::to_string(i + 1) + ", 1]";
    many += "]";
    write_text(saves_ / "W" / "inventory.json", "{\"slots\": " + many + ", \"armor\": {\"0\": [1, 1]}}");
    const std::optional<SaveRecord> r = load_world(saves_, "W");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->inventory.slots[35], (Stack{36, 1, {}}));
    EXPECT_EQ(r->inventory.armor, InventoryData{}.armor);
}

TEST_F(SaveFiles, EditsOutsideTheWorldOrNotIntegersAreSkipped) {
    write_text(saves_ / "W" / "level.json", "{\"seed\": 1}");
    write_text(saves_ / "W" / "edits.json",
               "{\"nether\": [[1, 2, 3, 4]], \"overworld\": ["
               "[0, 64, 0, 1], [0, 64, 0, 256], [0, 64, 0, -1], [0, 64, 0, 300000000000], "
               "[0.5, 64, 0, 1], [0, 64.0, 0, 1], [0, 64, 0, 1.0], [\"0\", 64, 0, 1], [0, 64, 0], [0, 64, 0, 1, 9], "
               "[0, -1, 0, 1], [0, 128, 0, 1], [2147483648, 64, 0, 1], [0, 64, -1000000001, 1], null, 5, "
               "[1000000000, 127, -1000000000, 255], [-7, 0, 3, 0]], "
               "\"broken\": {\"x\": 1}, \"odd\": 7}");
    const std::optional<SaveRecord> r = load_world(saves_, "W");
    ASSERT_TRUE(r);
    // The file's order of dimensions is kept; a dimension whose value is not a list has no edits.
    const std::vector<DimensionEdits> expected = {
        {"nether", {{1, 2, 3, 4}}},
        {"overworld", {{0, 64, 0, 1}, {1000000000, 127, -1000000000, 255}, {-7, 0, 3, 0}}},
        {"broken", {}},
        {"odd", {}},
    };
    EXPECT_EQ(r->edits, expected);

    // A file that names more dimensions than a world can open keeps only the first ones.
    std::string dims = "{";
    for (int i = 0; i < 100; ++i) dims += (i ? ", \"d" : "\"d") + std::to_string(i) + "\": []";
    write_text(saves_ / "W" / "edits.json", dims + "}");
    EXPECT_EQ(load_world(saves_, "W")->edits.size(), static_cast<std::size_t>(MAX_DIMENSIONS));
}

// What the edits file's text means when decoded whole, the plain way: the object's members in
// the order of their names' first appearance (a later value of a name replaces the earlier), the
// first MAX_DIMENSIONS of them, and in each list the entries of four integers in range. Nothing for
// text that is not valid JSON, whose top level is not an object, or that is nested deeper than
// MAX_JSON_DEPTH (refused as every side file is, though the decoder would take it).
std::optional<std::vector<DimensionEdits>> decoded_whole(const std::string& text) {
    using json = nlohmann::ordered_json;
    int deepest = 0;
    const json o = json::parse(
        text,
        [&](int depth, json::parse_event_t event, json&) {
            if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
                deepest = std::max(deepest, depth + 1);
            return true;
        },
        false);
    if (o.is_discarded() || !o.is_object() || deepest > MAX_JSON_DEPTH) return std::nullopt;
    std::vector<DimensionEdits> dims;
    for (const auto& [name, list] : o.items()) {
        if (dims.size() >= static_cast<std::size_t>(MAX_DIMENSIONS)) break;
        DimensionEdits d{name, {}};
        if (list.is_array())
            for (const auto& e : list) {
                if (!e.is_array() || e.size() != 4) continue;
                std::array<std::int64_t, 4> v{};
                bool ok = true;
                for (std::size_t i = 0; i < 4; ++i) {
                    if (e[i].is_number_unsigned() && e[i].get<std::uint64_t>() <= std::uint64_t{INT64_MAX}) v[i] = e[i].get<std::int64_t>();
                    else if (e[i].is_number_integer() && !e[i].is_number_unsigned()) v[i] = e[i].get<std::int64_t>();
                    else ok = false;
                }
                const std::int64_t lim = static_cast<std::int64_t>(COORD_LIMIT);
                if (!ok || v[0] < -lim || v[0] > lim || v[2] < -lim || v[2] > lim || v[1] < 0 || v[1] >= 128 || v[3] < 0 || v[3] > 255)
                    continue;
                d.edits.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])});
            }
        dims.push_back(std::move(d));
    }
    return dims;
}

// Writes `text` as the edits file of the world folder `dir` and checks that loading gives what
// decoding the whole file gives: its lists, or, for a text the decoder refuses, a damaged file that
// loads as no edits and is named on the error stream. Whether the decoder takes the text.
bool reads_as_decoded(const fs::path& dir, const std::string& text) {
    write_text(dir / "edits.json", text);
    const std::optional<std::vector<DimensionEdits>> want = decoded_whole(text);
    ::testing::internal::CaptureStderr();
    const std::optional<SaveRecord> back = load_world_from(dir);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(back);
    if (!back) return want.has_value();
    if (want) {
        EXPECT_EQ(back->edits, *want);
        EXPECT_TRUE(back->damaged.empty());
        EXPECT_EQ(err, "");
    } else {
        EXPECT_TRUE(back->edits.empty());
        EXPECT_EQ(back->damaged, std::vector<std::string>{"edits.json"});
        EXPECT_EQ(err.rfind("could not read " + (dir / "edits.json").string() + ": ", 0), 0u) << err;
    }
    return want.has_value();
}

// The edits file is read in one plain pass when it is in the game's own form, else by a pass that
// checks the JSON as it goes, never as a whole tree; on every odd text (and on the game's own form
// with odd values) it must give exactly what decoding the whole file gives, and refuse exactly the
// texts that the decoder refuses, that are no object, or that are nested too deeply.
TEST_F(SaveFiles, TheEditsReaderGivesWhatDecodingTheWholeFileGives) {
    // 2^1024 - 2^970, halfway between the largest double and the next power of two: the least
    // number that rounds to no double.
    const std::string past_largest =
        "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797758720709633028641"
        "66928879109465555478519404026306574886715058206819089020007083836762738548458177115317644757302700698555713669"
        "59622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
    const std::string below_past_largest = past_largest.substr(0, past_largest.size() - 1) + "1";
    std::string many_dims = "{";
    for (int i = 0; i < 20; ++i) many_dims += (i ? ", \"d" : "\"d") + std::to_string(i) + "\": [[" + std::to_string(i) + ", 1, 1, 1]]";
    const std::string over_sixteen_repeated = many_dims + ", \"d18\": [[0, 0, 0, 0]], \"d2\": [[9, 9, 9, 9]]}";
    many_dims += "}";
    using Rows = std::vector<std::pair<const char*, std::string>>;
    const Rows read_whole = {
        {"the game's own form", "{\"overworld\": [[1, 64, -2, 4], [3, 0, 5, 0]], \"nether\": []}"},
        {"the game's own form, out of range",
         "{\"o\": [[0, -1, 0, 1], [0, 128, 0, 1], [0, 64, 0, 256], [0, 64, 0, -1], [2147483648, 64, 0, 1], [-0, 5, 5, 5], "
         "[0, 64, -1000000001, 1], [1000000000, 127, -1000000000, 255], [999999999999, 1, 1, 1]], "
         "\"\": [[7, 7, 7, 7]], \"a/b c_d-e!\": []}"},
        {"the game's own form with a number of thirteen digits", "{\"o\": [[1, 2, 3, 4], [1000000000000, 1, 1, 1]]}"},
        {"the game's own form and a line feed", "{\"o\": [[1, 2, 3, 4]]}\n"},
        {"no blanks, new lines and tabs", "{\n\t\"overworld\":[[1,64,-2,4],\r\n[3,0,5,0]]\n}\n"},
        {"an empty object", "{}"},
        {"a name given twice keeps the later list at the first place",
         "{\"overworld\": [[1, 2, 3, 4]], \"nether\": [[5, 6, 7, 8]], \"overworld\": [[9, 10, 11, 12]]}"},
        {"a name given again with no list", "{\"overworld\": [[1, 2, 3, 4]], \"overworld\": 7}"},
        {"values that are no list", "{\"a\": {\"x\": [[1, 2, 3, 4]]}, \"b\": 7, \"c\": null, \"d\": \"[[1, 2, 3, 4]]\", \"e\": true}"},
        {"entries that are not four integers",
         "{\"o\": [[0, 64, 0, 1], [0, 64, 0], [0, 64, 0, 1, 9], [], null, 5, \"x\", {\"a\": 1}, [[0, 64, 0, 1]], "
         "[0, [64], 0, 1], [0, 64, 0, {\"id\": 1}], [0.5, 64, 0, 1], [0, 64.0, 0, 1], [0, 64, 0, 1e0], [0, 64, 0, true], "
         "[0, 64, 0, null], [\"0\", 64, 0, 1], [-0, 64, 0, 2]]}"},
        {"out of range", "{\"o\": [[0, -1, 0, 1], [0, 128, 0, 1], [0, 64, 0, 256], [0, 64, 0, -1], [2147483648, 64, 0, 1], "
                         "[0, 64, -1000000001, 1], [1000000000, 127, -1000000000, 255], [9223372036854775807, 1, 1, 1], "
                         "[9223372036854775808, 1, 1, 1], [18446744073709551615, 1, 1, 1], [1, 1, 1, 99999999999999999999]]}"},
        {"escaped and non-ASCII names", "{\"caf\\u00e9\": [[1, 1, 1, 1]], \"caf\xc3\xa9\": [[2, 2, 2, 2]], \"a\\\"b\\\\\": [], \"\": []}"},
        {"more dimensions than a world opens", many_dims},
        {"a repeated name past and within the first sixteen", over_sixteen_repeated},
        {"a byte order mark", "\xef\xbb\xbf{\"o\": [[1, 2, 3, 4]]}"},
        {"a byte order mark and blanks", "\xef\xbb\xbf \r\n{\"o\": [[1, 2, 3, 4]]} "},
        {"nested as deeply as allowed", "{\"o\": [[1, 2, 3, 4], " + std::string(30, '[') + std::string(30, ']') + "]}"},
        {"escapes of every kind in names",
         "{\"\\ud83d\\ude00\": [[1, 1, 1, 1]], \"\\u0041\\n\\t\\/\\b\\f\\r\\u00E9\\u0000\": [[2, 2, 2, 2]], \"\\u20AC\": [], "
         "\"x\\\\\": [[3, 3, 3, 3]]}"},
        {"UTF-8 of every length in names and strings",
         "{\"\xc2\x80\xdf\xbf\": [], \"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\": [[1, 2, 3, 4]], \"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\": [], "
         "\"s\": \"\xef\xbf\xbd\x7f\"}"},
        {"literals and numbers of every shape",
         "{\"o\": [true, false, null, -0, 0.5, -1.5e+3, 1E-3, 2e5, 0e99999999999999999999, 1e-99999999999999999999, "
         "0.00001e313, 1.7976931348623158e308, 9223372036854775807, -9223372036854775808, 18446744073709551616, "
         "[1, 2, 3, 4e0], [1, 2, 3, 4]]}"},
        {"the longest number a double holds", "{\"o\": [" + below_past_largest + ", " + below_past_largest + "." +
                                                  std::string(400, '9') + ", -" + below_past_largest + "]}"},
        {"a NUL byte after the object, and whatever follows it", std::string("{\"o\": [[1, 2, 3, 4]]} \0 x", 25)},
        {"blanks between a name and its colon", "{\"o\" : [[1, 2, 3, 4]]}"},
        {"a line feed, a tab and a return between names and their colons", "{\"o\"\n\t: [[1, 2, 3, 4]], \"n\"\r\n:[]}"},
        {"escapes of characters of three bytes below 0x1000 in names", "{\"\\u0800\": [[1, 2, 3, 4]], \"\\u0fff\": []}"},
    };
    const Rows refused = {
        {"deep nesting inside an entry", "{\"o\": [" + std::string(500, '[') + std::string(500, ']') + ", [1, 2, 3, 4]]}"},
        {"one level deeper than allowed", "{\"o\": [[1, 2, 3, 4], " + std::string(31, '[') + std::string(31, ']') + "]}"},
        {"a number too large for a double", "{\"o\": [[1e999, 1, 1, 1]]}"},
        {"a negative number too large for a double", "{\"o\": -1e400}"},
        {"just past the largest double", "{\"o\": [1.797693134862315808e308]}"},
        {"past the largest double by a fraction", "{\"o\": [0.00001e314]}"},
        {"the least integer past the largest double", "{\"o\": [" + past_largest + "]}"},
        {"past the largest double by a digit far out", "{\"o\": [" + past_largest + "." + std::string(400, '0') + "1]}"},
        {"a broken byte order mark", "\xef\xbb{\"o\": []}"},
        {"a lone low surrogate", "{\"\\udc00\": []}"},
        {"a high surrogate without its pair", "{\"\\ud800\\u0041\": []}"},
        {"a high surrogate at the end of a name", "{\"\\ud800\": []}"},
        {"an escape of no kind", "{\"\\x41\": []}"},
        {"a short escape", "{\"\\u12\": []}"},
        {"an escape that is not hex", "{\"o\": \"\\u12g4\"}"},
        {"an overlong UTF-8 form", "{\"\xc0\xaf\": []}"},
        {"an overlong three-byte form", "{\"o\": \"\xe0\x80\xaf\"}"},
        {"a surrogate in UTF-8", "{\"o\": \"\xed\xa0\x80\"}"},
        {"UTF-8 past the last code point", "{\"o\": \"\xf4\x90\x80\x80\"}"},
        {"a cut UTF-8 sequence", "{\"o\": \"\xe2\x82\"}"},
        {"a raw tab in a string", "{\"o\": \"a\tb\"}"},
        {"a form feed between values", "{\"o\":\f[]}"},
        {"a NUL byte among the values", std::string("{\"o\": \0[]}", 10)},
        {"a literal cut short", "{\"o\": [tru]}"},
        {"a literal in capitals", "{\"o\": [True]}"},
        {"a minus alone", "{\"o\": [-]}"},
        {"a point with no digits after it", "{\"o\": [1.]}"},
        {"a point with no digits before it", "{\"o\": [.5]}"},
        {"an exponent with no digits", "{\"o\": [1e+]}"},
        {"a plus sign", "{\"o\": [+1]}"},
        {"a negative leading zero", "{\"o\": [[-01, 1, 1, 1]]}"},
        {"a name that is no string", "{1: []}"},
        {"a name without its colon", "{\"o\" []}"},
        {"a comma alone", "{,}"},
        {"a closing bracket of the other kind", "{\"o\": [[1, 2, 3, 4}]}"},
        {"a top-level list", "[[1, 2, 3, 4]]"},
        {"a top-level number", "17"},
        {"a top-level string", "\"{}\""},
        {"empty", ""},
        {"truncated", "{\"o\": [[1, 2, 3, 4], [5, 6"},
        {"trailing text", "{\"o\": []} x"},
        {"two objects", "{} {}"},
        {"a trailing comma", "{\"o\": [[1, 2, 3, 4],]}"},
        {"a comment", "{\"o\": [] /* x */}"},
        {"single quotes", "{'o': []}"},
        {"not UTF-8", "{\"o\": [], \"\xff\xfe\": []}"},
        {"a raw control character in a name", "{\"o\x01\": []}"},
        {"a lone surrogate", "{\"\\ud800\": []}"},
        {"unclosed deep nesting", std::string(200000, '[')},
        {"NaN", "{\"o\": [[NaN, 1, 1, 1]]}"},
        {"a leading zero", "{\"o\": [[01, 1, 1, 1]]}"},
        {"a trailing comma in the object", "{\"o\": [], }"},
        {"a trailing comma after a list of the game's own form", "{\"o\": [[1, 2, 3, 4]], }"},
        {"a trailing comma with no blank after a list of the game's own form", "{\"overworld\": [[1, 60, 1, 1]],}"},
        {"a trailing comma in a list of the game's own form", "{\"o\": [[1, 2, 3, 4], ]}"},
        {"three bytes from 0xef that are no byte order mark", "\xef\xbf\xbd{\"o\": []}"},
        {"a byte order mark with a wrong last byte", "\xef\xbb\xbe{\"o\": []}"},
        {"a lone continuation byte", "{\"o\": \"a\x80z\"}"},
        {"continuation bytes with no start", "{\"o\": \"\x80\xbf\"}"},
        {"an overlong four-byte form", "{\"o\": \"\xf0\x80\x80\xaf\"}"},
        {"a three-byte form whose last byte is no continuation", "{\"o\": \"\xe2\x82\x28\"}"},
        {"a four-byte form whose last byte is no continuation", "{\"o\": \"\xf0\x90\x80\x28\"}"},
    };
    const fs::path dir = saves_ / "W";
    write_text(dir / "level.json", "{\"seed\": 1}");
    for (const bool whole : {true, false})
      for (const auto& [what, text] : whole ? read_whole : refused) {
        SCOPED_TRACE(what);
        EXPECT_EQ(reads_as_decoded(dir, text), whole) << "the row is in the wrong table";
    }
}

// The edits file is read a block at a time, so every token can start a few bytes before the end
// of a block and end in the next: it must read as it does anywhere else. Each row's token is put
// at every place from eight bytes before the end of the first block to the first byte of the next
// (the file padded before it), and the reading must give what decoding the whole file gives,
// refuse what the decoder refuses, and read a file in the game's own form in that form.
TEST_F(SaveFiles, ATokenAcrossTheEndOfABlockReadsAsAnywhereElse) {
    constexpr std::size_t BLOCK = 64;
    const LoweredEditsLimit block(EditsLimit::block, BLOCK);
    // own: the game's own form, padded by a first dimension of a longer name. any: padded by blanks
    // after the opening brace, read whole. refused: padded so, and refused.
    enum class Kind { own, any, refused };
    struct Row {
        const char* what;
        Kind kind;
        std::string before, token;  // the text after the padding; the token and the rest of the file
    };
    const Row rows[] = {
        {"a 2-byte character in a string", Kind::any, "\"o\":[[1,2,3,4]],\"s\":\"a", "\xc3\xa9z\"}"},
        {"a 3-byte character in a string", Kind::any, "\"o\":[[1,2,3,4]],\"s\":\"a", "\xe2\x82\xacz\"}"},
        {"a 4-byte character in a string", Kind::any, "\"o\":[[1,2,3,4]],\"s\":\"a", "\xf0\x9f\x98\x80z\"}"},
        {"a 2-byte character in a name", Kind::any, "\"o\":[[1,2,3,4]],\"n", "\xc3\xa9z\":[[5,6,7,8]]}"},
        {"a 3-byte character in a name", Kind::any, "\"o\":[[1,2,3,4]],\"n", "\xe2\x82\xacz\":[[5,6,7,8]]}"},
        {"a 4-byte character in a name", Kind::any, "\"o\":[[1,2,3,4]],\"n", "\xf0\x9f\x98\x80z\":[[5,6,7,8]]}"},
        {"true", Kind::any, "\"o\":[[1,2,3,4],", "true,[5,6,7,8]]}"},
        {"false", Kind::any, "\"o\":[[1,2,3,4],", "false,[5,6,7,8]]}"},
        {"null", Kind::any, "\"o\":[[1,2,3,4],", "null,[5,6,7,8]]}"},
        {"an escape in a name", Kind::any, "\"o\":[[1,2,3,4]],\"n", "\\u00e9z\":[[5,6,7,8]]}"},
        {"an escaped surrogate pair in a name", Kind::any, "\"o\":[[1,2,3,4]],\"n", "\\ud83d\\ude00z\":[[5,6,7,8]]}"},
        {"a number in an entry", Kind::any, "\"o\":[[1,2,3,4],[", "-123456789,64,987654321,200]]}"},
        {"a number with a fraction and an exponent", Kind::any, "\"o\":[[1,2,3,4],", "-1.2345e+3,[5,6,7,8]]}"},
        {"a name", Kind::any, "\"o\":[[1,2,3,4]],", "\"overworld\":[[5,6,7,8]]}"},
        {"a three-byte form whose last byte is no continuation", Kind::refused, "\"o\":[[1,2,3,4]],\"s\":\"a", "\xe2\x82\x28\"}"},
        {"a literal cut short", Kind::refused, "\"o\":[[1,2,3,4],", "tru,[5,6,7,8]]}"},
        {"an escaped high surrogate without its pair", Kind::refused, "\"o\":[[1,2,3,4]],\"n", "\\ud83d\\u0041\":[]}"},
        {"the game's own form: a name", Kind::own, "", "\"overworld\": [[1, 2, 3, 4]]}"},
        {"the game's own form: a name's colon and the list's bracket", Kind::own, "\"overworld\"", ": [[1, 2, 3, 4]]}"},
        {"the game's own form: an entry", Kind::own, "\"o\": [[1, 2, 3, 4], ", "[-123456789, 127, 987654321, 255], [5, 6, 7, 8]]}"},
        {"the game's own form: a comma between entries", Kind::own, "\"o\": [[1, 2, 3, 4]", ", [5, 6, 7, 8]]}"},
        {"the game's own form: a comma between dimensions", Kind::own, "\"o\": [[1, 2, 3, 4]]", ", \"n\": [[5, 6, 7, 8]]}"},
    };
    const fs::path dir = saves_ / "W";
    write_text(dir / "level.json", "{\"seed\": 1}");
    for (const Row& row : rows)
        for (std::size_t early = 0; early <= 8; ++early) {
            SCOPED_TRACE(std::string(row.what) + ", starting " + std::to_string(early) + " before the end of the block");
            const std::size_t head = row.kind == Kind::own ? std::string("{\"\": [], ").size() : 1;
            ASSERT_GE(BLOCK - early, head + row.before.size());
            const std::string pad(BLOCK - early - head - row.before.size(), row.kind == Kind::own ? 'p' : ' ');
            const std::string text = (row.kind == Kind::own ? "{\"" + pad + "\": [], " : "{" + pad) + row.before + row.token;
            ASSERT_EQ(text.substr(BLOCK - early, row.token.size()), row.token);
            EXPECT_EQ(reads_as_decoded(dir, text), row.kind != Kind::refused) << "the row is of the wrong kind";
            if (row.kind == Kind::own) {
                EXPECT_TRUE(count_world_edits(dir).own_form) << "not read in the game's own form";
            }
        }
}

// The edits file is read up to its cap in bytes, over as many blocks as it takes: a file of exactly
// the cap loads, in either form, and one byte more leaves the world unopened, listed and counted
// too large.
TEST_F(SaveFiles, AnEditsFileOfTheCapInBytesLoadsAndOneByteMoreIsTooLarge) {
    constexpr std::size_t CAP = 1000;
    const LoweredEditsLimit file_cap(EditsLimit::file_bytes, CAP);
    const LoweredEditsLimit block(EditsLimit::block, 64);
    // Forty entries, then the padding that makes `size` bytes: in the game's own form the name of a
    // second dimension, in the compact form blanks.
    const auto own = [](std::size_t size) {
        std::string text = "{\"o\": [";
        for (int i = 0; i < 40; ++i) text += (i ? ", [" : "[") + std::to_string(i) + ", 64, 0, 1]";
        text += "], \"";
        return text + std::string(size - text.size() - 6, 'n') + "\": []}";
    };
    const auto compact = [](std::size_t size) {
        std::string text = "{\"o\":[";
        for (int i = 0; i < 40; ++i) text += (i ? ",[" : "[") + std::to_string(i) + ",64,0,1]";
        text += "]";
        return text + std::string(size - text.size() - 1, ' ') + "}";
    };
    const fs::path dir = saves_ / "Capped";
    const fs::path edits = dir / "edits.json";
    write_text(dir / "level.json", "{\"name\": \"Capped\", \"seed\": 5, \"last_played\": 60}");
    for (const auto& [form, make] : {std::pair{"the game's own form", +own}, std::pair{"compact", +compact}})
        for (const std::size_t size : {CAP, CAP + 1}) {
            SCOPED_TRACE(std::string(form) + ", " + std::to_string(size) + " bytes");
            const std::string text = make(size);
            ASSERT_EQ(text.size(), size);
            write_text(edits, text);
            ::testing::internal::CaptureStderr();
            const std::optional<SaveRecord> back = load_world_from(dir);
            const EditsCount count = count_world_edits(dir);
            const std::vector<WorldEntry> listed = list_worlds(saves_);
            const std::string err = ::testing::internal::GetCapturedStderr();
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(listed[0].too_large, size > CAP);
            EXPECT_EQ(count.too_large, size > CAP);
            if (size == CAP) {
                EXPECT_TRUE(back);
                if (back) {
                    EXPECT_EQ(back->edits, decoded_whole(text));
                }
                EXPECT_EQ(count.status, files::ReadStatus::ok);
                EXPECT_EQ(count.cells, 40u);
                EXPECT_EQ(err, "");
            } else {
                EXPECT_FALSE(back);
                EXPECT_EQ(count.status, files::ReadStatus::unreadable);
                EXPECT_NE(err.find("could not read " + edits.string() + ": larger than 1000 bytes"), std::string::npos) << err;
            }
        }
}

// The edits file is written straight from the lists: the same text, byte for byte, as the whole
// object written in the save-file form, and it reads back as the lists collapsed to one entry a
// cell. A world at its cap of cells with the widest coordinates still fits the file's cap.
TEST_F(SaveFiles, TheEditsFileIsTheObjectOfTheListsAndReadsBack) {
    const std::vector<std::vector<DimensionEdits>> tables = {
        {},
        {{"overworld", {}}},
        {{"overworld", {{1, 2, 3, 4}, {1, 2, 3, 5}, {-1, 0, -1, 0}}}, {"nether", {{0, 127, 0, 255}}}},
        {{"caf\xc3\xa9 \"x\"", {{7, 7, 7, 7}}}, {"overworld", {{-1000000000, 64, 1000000000, 1}}}, {"caf\xc3\xa9 \"x\"", {{8, 8, 8, 8}}}},
    };
    const fs::path dir = saves_ / "W";
    for (const std::vector<DimensionEdits>& dims : tables) {
        SaveRecord r = world_named("W", 1);
        r.edits = dims;
        ASSERT_TRUE(save_world_to(dir, r));
        nlohmann::ordered_json whole = nlohmann::ordered_json::object();
        for (const DimensionEdits& d : dims) {
            nlohmann::ordered_json list = nlohmann::ordered_json::array();
            for (const BlockEdit& e : _dedupe_edits(d.edits)) list.push_back({e.x, e.y, e.z, e.id});
            whole[d.dim] = list;
        }
        const std::string text = read_text(dir / "edits.json");
        EXPECT_EQ(text, json_text(whole));
        EXPECT_EQ(load_world_from(dir)->edits, decoded_whole(text));
    }

    SaveRecord full = world_named("W", 1);
    full.edits = {{"overworld", {}}, {"nether", {}}};
    for (std::size_t i = 0; i < EDIT_LOG_CELLS; ++i)
        full.edits[i % 2].edits.push_back({-999999999 + static_cast<int>(i / 28), 100 + static_cast<int>(i % 28), -999999999, 255});
    ASSERT_TRUE(save_world_to(dir, full));
    EXPECT_GT(fs::file_size(dir / "edits.json"), EDIT_LOG_CELLS * 34);
    const std::optional<SaveRecord> back = load_world_from(dir);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->edits, full.edits);
}

TEST_F(SaveFiles, ContainerKeysKindsAndSlotsAreChecked) {
    write_text(saves_ / "W" / "level.json", "{\"seed\": 1}");
    write_text(saves_ / "W" / "containers.json",
               "{\"overworld\": {"
               "\"1,2,3\": {\"slots\": [[4, 1], [263, 2], [265, 3], [1, 1]], \"cook\": 5, \"burn\": \"hot\"}, "
               "\"-4,5,+6\": {\"slots\": [[54, 9]], \"kind\": \"chest\"}, "
               "\"7,8,9\": {\"kind\": \"barrel\", \"slots\": [[1, 1]]}, "
               "\"1,2\": {}, \"1,2,3,4\": {}, \"a,b,c\": {}, \"1.5,2,3\": {}, \" 1,2,3\": {}, \"1,,3\": {}, \"+-1,2,3\": {}, "
               "\"1,200,3\": {}, \"99999999999,2,3\": {}, "
               "\"0,0,0\": 5, \"0,1,0\": {\"kind\": 3}, \"0,2,0\": {\"slots\": \"full\", \"burn_max\": 1600}}, "
               "\"nether\": [1, 2], \"void\": {}}");
    const std::optional<SaveRecord> r = load_world(saves_, "W");
    ASSERT_TRUE(r);

    Container furnace{{1, 2, 3}, ContainerKind::furnace, {Stack{4, 1, {}}, Stack{263, 2, {}}, Stack{265, 3, {}}}, 5.0, 0.0, 0.0};
    Container chest{{-4, 5, 6}, ContainerKind::chest, std::vector<Slot>(CHEST_SLOTS), 0, 0, 0};
    chest.slots[0] = Stack{54, 9, {}};
    Container bare{{0, 2, 0}, ContainerKind::furnace, std::vector<Slot>(FURNACE_SLOTS), 0.0, 0.0, 1600.0};
    const std::vector<DimensionContainers> expected = {{"overworld", {furnace, chest, bare}}, {"void", {}}};
    EXPECT_EQ(r->containers, expected);
}

}  // namespace
}  // namespace tv::save
