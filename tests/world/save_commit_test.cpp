// A save replaces the files of a world as one: cut short at any call (a crash), or failing at any
// call (a full or read-only disk), it leaves the world as the save before it or as itself, never
// a mix of the two, and the next load finishes or clears away what it left.

#include "world/save.hpp"

#include "blocks/block_registry.hpp"
#include "util/files.hpp"
#include "world/edits_file.hpp"
#include "world/save_commit.hpp"
#include "world/test_disk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tv::save {
namespace {

namespace fs = std::filesystem;
using testdisk::TestDisk;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

const std::set<std::string> WHOLE_FOLDER = {"level.json", "inventory.json", "edits.json", "containers.json", LEVEL_BACKUP};

// The world as one save left it: a stone block stands at (0, 63, 0), the player holds ten planks,
// a chest holds a furnace.
SaveRecord before_play() {
    SaveRecord r;
    r.level.name = "Mine";
    r.level.seed = 7;
    r.level.last_played = 100;
    r.level.player.pos = Vec3{1.5, 65.0, 1.5};
    r.inventory.slots[0] = Stack{PLANKS, 10, std::nullopt};
    r.edits = {{"overworld", {{0, 63, 0, STONE}}}, {"nether", {}}};
    Container chest{{4, 64, 4}, ContainerKind::chest, std::vector<Slot>(CHEST_SLOTS), 0, 0, 0};
    chest.slots[0] = Stack{61, 1, std::nullopt};
    r.containers = {{"overworld", {chest}}};
    return r;
}

// The next save of the same world: the stone was mined (the cell is air, a stone is in the
// inventory) and a plank was placed at (2, 64, 2) (nine planks are left).
SaveRecord after_play() {
    SaveRecord r = before_play();
    r.level.last_played = 200;
    r.level.player.pos = Vec3{2.5, 65.0, 1.5};
    r.edits[0].edits.push_back({0, 63, 0, AIR});
    r.inventory.slots[1] = Stack{COBBLESTONE, 1, std::nullopt};
    r.edits[0].edits.push_back({2, 64, 2, PLANKS});
    r.inventory.slots[0]->count = 9;
    return r;
}

class SaveCommit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(disk_in_use_);
        disk_in_use_.emplace(quick_);
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() / ("tv_commit_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(root_);
        fs::create_directories(root_);
        // What each of the two saves reads back as, written whole.
        ASSERT_TRUE(save_world_to(root_ / "a", before_play()));
        ASSERT_TRUE(save_world_to(root_ / "b", after_play()));
        saved_a_ = *load_world_from(root_ / "a");
        saved_b_ = *load_world_from(root_ / "b");
        ASSERT_NE(saved_a_, saved_b_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
        disk_in_use_.reset();
    }

    // A fresh world folder holding the first save.
    fs::path world_after_first_save(const std::string& name) {
        const fs::path dir = root_ / name;
        fs::remove_all(dir);
        EXPECT_TRUE(save_world_to(dir, before_play()));
        return dir;
    }

    // The calls of the second save when nothing goes wrong.
    std::vector<std::string> calls_of_second_save() {
        const fs::path dir = world_after_first_save("count");
        TestDisk disk;
        {
            UseDisk use(disk);
            EXPECT_TRUE(save_world_to(dir, after_play()));
        }
        return disk.calls();
    }

    // Where a second save is cut short once its mark stands: before any file is renamed, and
    // halfway through the renames (the level and inventory files in place, the other three waiting).
    std::vector<std::pair<std::string, std::size_t>> cuts_after_the_mark() {
        const std::vector<std::string> calls = calls_of_second_save();
        const std::string mark_rename = "rename " + std::string(COMMIT_MARK) + NEW_SUFFIX + " " + COMMIT_MARK;
        std::size_t mark = 0;
        std::vector<std::size_t> renames;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == mark_rename)
                mark = i + 1;
            else if (calls[i].rfind("rename ", 0) == 0)
                renames.push_back(i + 1);
        }
        if (mark == 0 || renames.size() != SAVE_FILES.size() || renames.front() < mark) {
            ADD_FAILURE() << "a save renames its mark, then each of its files";
            return {};
        }
        return {{"before any rename", mark + 1}, {"halfway through the renames", renames[2]}};
    }

    // A fresh world folder holding the first save, whose second save was cut short at call k.
    fs::path second_save_cut_at(const std::string& name, std::size_t k) {
        const fs::path dir = world_after_first_save(name);
        TestDisk crash;
        crash.crash_at = k;
        {
            UseDisk use(crash);
            save_world_to(dir, after_play());
        }
        EXPECT_TRUE(crash.crashed());
        return dir;
    }

    // Which save a load gave: "the old save", "the new save", "no world", or what the mix holds.
    std::string told(const std::optional<SaveRecord>& back) const {
        if (!back) return "no world";
        if (*back == saved_a_) return "the old save";
        if (*back == saved_b_) return "the new save";
        std::ostringstream out;
        out << "a mix: last_played " << back->level.last_played.value_or(0) << ", planks "
            << (back->inventory.slots[0] ? back->inventory.slots[0]->count : 0) << ", edits "
            << (back->edits.empty() ? 0 : back->edits[0].edits.size()) << ", damaged " << back->damaged.size();
        return out.str();
    }

    // The world loads as one of the two saves whole (never a block without its item, nor an item
    // without its block), its kept level copy is that save's level, and nothing else is left.
    void loads_as_one_save(const fs::path& dir, const std::string& what) {
        SCOPED_TRACE(what);
        const std::optional<SaveRecord> back = load_world_from(dir);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == saved_a_ || *back == saved_b_) << "a mix of two saves: last_played " << *back->level.last_played
                                                           << ", planks " << (back->inventory.slots[0] ? back->inventory.slots[0]->count : 0)
                                                           << ", edits " << back->edits[0].edits.size();
        EXPECT_EQ(read_text(dir / LEVEL_BACKUP), read_text(dir / "level.json"));
        EXPECT_EQ(names_in(dir), WHOLE_FOLDER);
    }

    // Every save of these tests goes through a disk that leaves syncing out, unless a test puts
    // its own in for a while.
    TestDisk quick_;
    std::optional<UseDisk> disk_in_use_;
    fs::path root_;
    SaveRecord saved_a_, saved_b_;
};

TEST_F(SaveCommit, ASaveCutShortAtAnyCallLoadsAsOneWholeSave) {
    const std::vector<std::string> calls = calls_of_second_save();
    // Each file is opened, written, synced and closed, the mark too, then everything is renamed.
    ASSERT_GE(calls.size(), 30u);
    std::set<bool> saw_new;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        const fs::path dir = world_after_first_save("k" + std::to_string(k));
        TestDisk disk;
        disk.crash_at = k;
        {
            UseDisk use(disk);
            save_world_to(dir, after_play());
        }
        ASSERT_TRUE(disk.crashed());
        loads_as_one_save(dir, "killed at call " + std::to_string(k) + ": " + calls[k - 1]);
        saw_new.insert(load_world_from(dir) == saved_b_);
        // The world goes on from there.
        ASSERT_TRUE(save_world_to(dir, after_play()));
        EXPECT_EQ(load_world_from(dir), saved_b_);
    }
    EXPECT_EQ(saw_new, (std::set<bool>{false, true})) << "cut short early the old save stands, late the new one";
}

TEST_F(SaveCommit, ALoadCutShortWhileItFinishesASaveLoadsAsOneWholeSaveNextTime) {
    const std::vector<std::string> calls = calls_of_second_save();
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        // How many calls the load makes to finish what this crash left.
        std::size_t finishing = 0;
        {
            const fs::path dir = world_after_first_save("count");
            TestDisk crash;
            crash.crash_at = k;
            {
                UseDisk use(crash);
                save_world_to(dir, after_play());
            }
            TestDisk count;
            UseDisk use(count);
            load_world_from(dir);
            finishing = count.calls().size();
        }
        for (std::size_t j = 1; j <= finishing; ++j) {
            std::ostringstream name;
            name << "k" << k << "_" << j;
            const fs::path dir = world_after_first_save(name.str());
            TestDisk crash, crash_again;
            crash.crash_at = k;
            crash_again.crash_at = j;
            {
                UseDisk use(crash);
                save_world_to(dir, after_play());
            }
            {
                UseDisk use(crash_again);
                load_world_from(dir);
            }
            loads_as_one_save(dir, "save killed at " + calls[k - 1] + ", its finishing at call " + std::to_string(j));
        }
    }
}

// Every call of the save failing in turn, as a full disk (writes), a read-only one (opens,
// renames) or a failing device (syncs) would fail it: the save says so, naming the file, and
// the world is the first save, whole, with nothing left beside it.
TEST_F(SaveCommit, ASaveThatFailsAtAnyFileLeavesThePreviousSaveWhole) {
    const std::vector<std::string> calls = calls_of_second_save();
    std::set<std::string> failed_files;
    for (const std::string& call : calls) {
        const std::string kind = call.substr(0, call.find(' '));
        const std::string file = call.substr(call.find(' ') + 1);
        // Only calls on a file's new version before the mark can fail the save; the folder's sync
        // costs durability only, and once the mark stands the save is made.
        if (file == "." || kind == "unlink" || (kind == "rename" && file.rfind(COMMIT_MARK, 0) != 0)) continue;
        const int err = kind == "write" ? ENOSPC : kind == "fsync" || kind == "close" ? EIO : EROFS;
        SCOPED_TRACE(call);
        const fs::path dir = world_after_first_save("failing");
        TestDisk disk;
        disk.fail = [&](const std::string& c) { return c == call ? err : 0; };
        SaveResult result;
        {
            UseDisk use(disk);
            result = save_world_to(dir, after_play());
        }
        std::string name = file.substr(0, file.find(NEW_SUFFIX));
        EXPECT_EQ(result.error, name + ": " + std::error_code(err, std::generic_category()).message());
        failed_files.insert(name);
        EXPECT_EQ(names_in(dir), WHOLE_FOLDER) << "nothing of the failed save is left";
        EXPECT_EQ(load_world_from(dir), saved_a_);
    }
    EXPECT_EQ(failed_files, (std::set<std::string>{"level.json", "inventory.json", "edits.json", "containers.json",
                                                   LEVEL_BACKUP, COMMIT_MARK}));
}

// The next save of a world in which no cell changed: the player moved and ate into the planks.
SaveRecord same_cells() {
    SaveRecord r = before_play();
    r.level.last_played = 300;
    r.level.player.pos = Vec3{7.5, 66.0, 1.5};
    r.inventory.slots[0]->count = 3;
    return r;
}

ino_t inode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A save told that the edits file still holds its cells (by the file's stamp as the last save left
// it) leaves that file as it stands and replaces the others as one. Where the file is not the one
// the stamp names (another program wrote or removed it since), or no stamp is given, it is written.
TEST_F(SaveCommit, ASaveKeepsTheEditsFileWhileItsStampHolds) {
    const std::string other_text = "{\"overworld\": [[9, 9, 9, 9]]}";
    enum class Since { nothing, written_over, removed, no_stamp };
    const struct {
        const char* what;
        Since since;
        bool kept;
    } cases[] = {
        {"the file as the last save left it", Since::nothing, true},
        {"another program wrote it since", Since::written_over, false},
        {"another program removed it since", Since::removed, false},
        {"no stamp", Since::no_stamp, false},
    };
    ASSERT_TRUE(save_world_to(root_ / "same", same_cells()));
    const SaveRecord saved_same = *load_world_from(root_ / "same");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = root_ / "keep";
        fs::remove_all(dir);
        fs::create_directories(dir);
        const files::Folder folder = files::Folder::open(dir);
        const SaveResult first = save_world_in(folder, before_play());
        ASSERT_TRUE(first) << first.error;
        ASSERT_TRUE(first.edits_stamp);
        EXPECT_EQ(first.edits_stamp, file_stamp_at(folder.fd(), "edits.json"));
        const std::string edits_before = read_text(dir / "edits.json");
        if (c.since == Since::written_over) {
            std::ofstream(dir / "edits.json.other") << other_text;
            fs::rename(dir / "edits.json.other", dir / "edits.json");
        }
        if (c.since == Since::removed) fs::remove(dir / "edits.json");
        const ino_t inode = inode_of(dir / "edits.json");

        TestDisk disk;
        SaveResult second;
        {
            UseDisk use(disk);
            second = save_world_in(folder, same_cells(), c.since == Since::no_stamp ? std::nullopt : first.edits_stamp);
        }
        ASSERT_TRUE(second) << second.error;
        const std::vector<std::string> calls = disk.calls();
        const bool wrote = std::find(calls.begin(), calls.end(), "open edits.json.new") != calls.end();
        EXPECT_EQ(wrote, !c.kept);
        EXPECT_EQ(read_text(dir / "edits.json"), edits_before) << "the edits file holds the world's cells";
        if (c.kept) {
            EXPECT_EQ(inode_of(dir / "edits.json"), inode) << "the kept file is the very file";
            EXPECT_EQ(second.edits_stamp, first.edits_stamp);
        }
        EXPECT_EQ(second.edits_stamp, file_stamp_at(folder.fd(), "edits.json"));
        EXPECT_EQ(load_world_from(dir), saved_same);
        EXPECT_EQ(names_in(dir), WHOLE_FOLDER);
    }
}

// A save that keeps the edits file, cut short at any of its calls, loads as the save before or as
// itself, whole, and the edits file is never written.
TEST_F(SaveCommit, ASaveKeepingTheEditsFileCutShortAtAnyCallLoadsAsOneWholeSave) {
    ASSERT_TRUE(save_world_to(root_ / "same", same_cells()));
    const SaveRecord saved_same = *load_world_from(root_ / "same");
    const auto first_save = [&](const std::string& name) {
        const fs::path dir = root_ / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        const SaveResult first = save_world_in(files::Folder::open(dir), before_play());
        EXPECT_TRUE(first.edits_stamp);
        return std::pair{dir, first.edits_stamp};
    };
    std::vector<std::string> calls;
    {
        const auto [dir, stamp] = first_save("count");
        TestDisk count;
        UseDisk use(count);
        ASSERT_TRUE(save_world_in(files::Folder::open(dir), same_cells(), stamp));
        calls = count.calls();
    }
    ASSERT_GE(calls.size(), 20u);
    std::set<std::string> loaded;
    for (std::size_t k = 1; k <= calls.size(); ++k) {
        SCOPED_TRACE("killed at call " + std::to_string(k) + ": " + calls[k - 1]);
        const auto [dir, stamp] = first_save("k" + std::to_string(k));
        const std::string edits = read_text(dir / "edits.json");
        TestDisk crash;
        crash.crash_at = k;
        {
            UseDisk use(crash);
            save_world_in(files::Folder::open(dir), same_cells(), stamp);
        }
        ASSERT_TRUE(crash.crashed());
        const std::optional<SaveRecord> back = load_world_from(dir);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == saved_a_ || *back == saved_same) << told(back);
        loaded.insert(*back == saved_a_ ? "old" : "new");
        EXPECT_EQ(read_text(dir / "edits.json"), edits);
        EXPECT_EQ(names_in(dir), WHOLE_FOLDER);
    }
    EXPECT_EQ(loaded, (std::set<std::string>{"old", "new"}));
}

// A mark that no longer describes the folder: another program (a game that knows nothing of the
// mark) saved the world after a save of ours was cut short between its mark and its renames. Its
// files stand; the new files of the cut-short save are cleared away, never renamed over them.
TEST_F(SaveCommit, AMarkOverFilesThatAnotherProgramReplacedIsDropped) {
    const std::vector<std::string> calls = calls_of_second_save();
    std::size_t mark_renamed = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind("rename " + std::string(COMMIT_MARK), 0) == 0) mark_renamed = i + 1;
    ASSERT_GT(mark_renamed, 0u);
    const fs::path dir = world_after_first_save("other");
    TestDisk disk;
    disk.crash_at = mark_renamed + 1;  // the mark stands, nothing is renamed yet
    {
        UseDisk use(disk);
        save_world_to(dir, after_play());
    }
    // The other program writes all four files its own way (a later time than the mark knows).
    const SaveRecord other = [] {
        SaveRecord r = before_play();
        r.level.last_played = 300;
        r.inventory.slots[0]->count = 64;
        return r;
    }();
    ASSERT_TRUE(save_world_to(root_ / "other_copy", other));
    for (const char* f : {"level.json", "inventory.json", "edits.json", "containers.json"}) {
        fs::remove(dir / f);
        fs::copy_file(root_ / "other_copy" / f, dir / f);
    }
    const std::optional<SaveRecord> back = load_world_from(dir);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->level.last_played, 300);
    EXPECT_EQ(back->inventory.slots[0]->count, 64);
    EXPECT_FALSE(fs::exists(dir / COMMIT_MARK));
    EXPECT_FALSE(fs::exists(dir / "inventory.json.new"));
}

// A sync that a save makes so that a power cut keeps whatever the next step relies on: `sync`
// comes after the last call that `after` matches and before the first one that `before` matches.
// In the patterns "%" stands for each file of the save in turn (a rule of its own for each) and
// "*" for any one of them (the same one throughout a pattern).
struct SyncRule {
    const char* what;
    const char* sync;
    const char* after;
    const char* before;
    bool finishing;  // also a rule of a load that finishes a save cut short after its mark
};

const SyncRule SYNC_RULES[] = {
    {"a new file's text is on the disk before the mark that makes it the save", "fsync %.new", "write %.new",
     "open commit.json.new", false},
    {"the mark's text is on the disk before its name", "fsync commit.json.new", "write commit.json.new",
     "rename commit.json.new commit.json", false},
    {"the new files' names are on the disk before the mark's", "fsync .", "close *.new", "rename commit.json.new commit.json",
     false},
    {"the mark's name is on the disk before an old file is replaced", "fsync .", "rename commit.json.new commit.json",
     "rename *.new *", false},
    {"every file is in place on the disk before the mark goes", "fsync .", "rename *.new *", "unlink commit.json", true},
};

// A pattern of SYNC_RULES with "%" standing for `file` and "*" for `any`.
std::string filled(std::string_view pattern, std::string_view file, std::string_view any = "*") {
    std::string out;
    for (const char c : pattern) {
        if (c == '%')
            out += file;
        else if (c == '*')
            out += any;
        else
            out += c;
    }
    return out;
}

// The calls a pattern of SYNC_RULES stands for, "%" being `file` and "*" any one file of the save.
std::set<std::string> calls_of(std::string_view pattern, std::string_view file) {
    std::set<std::string> out;
    for (const char* any : SAVE_FILES) out.insert(filled(pattern, file, any));
    return out;
}

// What breaks `rule` (for `file`) in `calls`; nothing when it holds.
std::optional<std::string> broken(const SyncRule& rule, const std::string& file, const std::vector<std::string>& calls) {
    const std::set<std::string> sync = calls_of(rule.sync, file), after = calls_of(rule.after, file),
                                before = calls_of(rule.before, file);
    std::optional<std::size_t> last_after, first_before;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (after.contains(calls[i])) last_after = i;
        if (!first_before && before.contains(calls[i])) first_before = i;
    }
    if (!last_after) return "no call " + filled(rule.after, file);
    if (!first_before) return "no call " + filled(rule.before, file);
    if (*first_before < *last_after) return calls[*first_before] + " comes before " + calls[*last_after];
    for (std::size_t i = *last_after + 1; i < *first_before; ++i)
        if (sync.contains(calls[i])) return std::nullopt;
    return "no " + filled(rule.sync, file) + " between " + calls[*last_after] + " and " + calls[*first_before];
}

TEST_F(SaveCommit, EachSyncComesBetweenTheCallsItKeepsInOrder) {
    struct Run {
        std::string what;
        std::vector<std::string> calls;
        bool finishing;
    };
    std::vector<Run> runs = {{"a save", calls_of_second_save(), false}};
    for (const auto& [where, k] : cuts_after_the_mark()) {
        const fs::path dir = second_save_cut_at("cut", k);
        TestDisk disk;
        {
            UseDisk use(disk);
            ASSERT_EQ(told(load_world_from(dir)), "the new save") << where;
        }
        runs.push_back({"a load finishing a save cut short " + where, disk.calls(), true});
    }
    ASSERT_EQ(runs.size(), 3u);
    for (const Run& run : runs) {
        std::string listed;
        for (const std::string& call : run.calls) listed += "\n  " + call;
        for (const SyncRule& rule : SYNC_RULES) {
            if (run.finishing && !rule.finishing) continue;
            const bool per_file = std::string_view(rule.sync).find('%') != std::string_view::npos;
            for (const char* file : SAVE_FILES) {
                if (const std::optional<std::string> why = broken(rule, file, run.calls))
                    ADD_FAILURE() << run.what << ": " << rule.what << (per_file ? std::string(" (") + file + ")" : "") << ": "
                                  << *why << listed;
                if (!per_file) break;
            }
        }
    }
}

// A save cut short once its mark stood, loaded where nothing can be renamed (a folder that became
// read-only): the load reads the files waiting beside the old ones, so the world is that save,
// whole, and the mark stays for a load that can finish the renames.
TEST_F(SaveCommit, ALoadThatCannotRenameReadsTheWaitingSaveAndTheNextLoadFinishesIt) {
    const auto cuts = cuts_after_the_mark();
    ASSERT_EQ(cuts.size(), 2u);
    for (const auto& [where, k] : cuts) {
        for (const bool unlinks_fail : {false, true}) {
            SCOPED_TRACE("cut short " + where + (unlinks_fail ? ", nothing can be removed either" : ""));
            const fs::path dir = second_save_cut_at("read_only", k);
            TestDisk read_only;
            read_only.fail = [unlinks_fail](const std::string& call) {
                const bool refused = call.rfind("rename ", 0) == 0 || (unlinks_fail && call.rfind("unlink ", 0) == 0);
                return refused ? EROFS : 0;
            };
            {
                UseDisk use(read_only);
                EXPECT_EQ(told(load_world_from(dir)), "the new save");
            }
            const std::vector<std::string> tried = read_only.calls();
            ASSERT_TRUE(std::any_of(tried.begin(), tried.end(), [](const std::string& c) { return c.rfind("rename ", 0) == 0; }))
                << "the load tried to finish the save";
            EXPECT_TRUE(fs::exists(dir / COMMIT_MARK)) << "the mark stays while its files wait";

            EXPECT_EQ(told(load_world_from(dir)), "the new save");
            EXPECT_EQ(names_in(dir), WHOLE_FOLDER);
            EXPECT_EQ(read_text(dir / LEVEL_BACKUP), read_text(dir / "level.json"));
        }
    }
}

// A save that finds the save before it standing but not yet in place (its mark written, files
// still waiting), where renames fail but writing still works: it fails, naming the file that
// could not be put in place, and leaves the waiting files and their mark as they are, so that the
// world stays the save before it and the next load that can rename finishes it.
TEST_F(SaveCommit, ASaveNeverWritesOverTheWaitingFilesOfTheSaveBefore) {
    const auto cuts = cuts_after_the_mark();
    ASSERT_EQ(cuts.size(), 2u);
    SaveRecord third = after_play();
    third.level.last_played = 300;
    for (const auto& [where, k] : cuts) {
        SCOPED_TRACE("the save before cut short " + where);
        const fs::path dir = second_save_cut_at("waiting", k);
        const std::set<std::string> waiting = names_in(dir);
        TestDisk no_renames;
        no_renames.fail = [](const std::string& call) { return call.rfind("rename ", 0) == 0 ? EROFS : 0; };
        SaveResult result;
        {
            UseDisk use(no_renames);
            result = save_world_to(dir, third);
        }
        EXPECT_EQ(result.error.substr(result.error.find(':')), ": " + std::error_code(EROFS, std::generic_category()).message());
        EXPECT_TRUE(WHOLE_FOLDER.count(result.error.substr(0, result.error.find(':')))) << result.error;
        for (const std::string& call : no_renames.calls())
            EXPECT_TRUE(call.rfind("rename ", 0) == 0 || call == "fsync .") << "nothing written or removed: " << call;
        EXPECT_EQ(names_in(dir), waiting);
        EXPECT_EQ(told(load_world_from(dir)), "the new save");
        EXPECT_EQ(names_in(dir), WHOLE_FOLDER);
    }
}

// A save into the held folder (the one the world's lock holds) goes into it only while its path
// still names it. Moved away, it takes no save, and nothing is written where it was, not even
// into another folder made at its path since.
TEST_F(SaveCommit, AHeldFolderMovedAwayTakesNoSaveAndNothingIsMadeWhereItWas) {
    enum class AtItsPath { another_folder, nothing, itself_moved_back };
    const struct {
        const char* what;
        AtItsPath at_path;
    } cases[] = {
        {"another folder made at its path", AtItsPath::another_folder},
        {"nothing left at its path", AtItsPath::nothing},
        {"moved back to its path", AtItsPath::itself_moved_back},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = world_after_first_save("held"), away = root_ / "away";
        fs::remove_all(away);
        const files::Folder held = files::Folder::open(dir);
        ASSERT_TRUE(held.is_open()) << held.error();
        fs::rename(dir, away);
        if (c.at_path == AtItsPath::another_folder) fs::create_directory(dir);
        if (c.at_path == AtItsPath::itself_moved_back) fs::rename(away, dir);

        const SaveResult result = save_world_in(held, after_play());
        if (c.at_path == AtItsPath::itself_moved_back) {
            EXPECT_TRUE(result) << result.error;
            EXPECT_EQ(told(load_world_from(dir)), "the new save");
            continue;
        }
        EXPECT_EQ(result.error, "the world's folder was moved or deleted");
        EXPECT_EQ(names_in(away), WHOLE_FOLDER);
        EXPECT_EQ(told(load_world_from(away)), "the old save") << "the moved folder keeps the save it had";
        if (c.at_path == AtItsPath::another_folder)
            EXPECT_TRUE(names_in(dir).empty()) << "nothing is written into the folder made at its path";
        else
            EXPECT_FALSE(fs::exists(dir)) << "no folder is made at its path";
    }
}

}  // namespace
}  // namespace tv::save
