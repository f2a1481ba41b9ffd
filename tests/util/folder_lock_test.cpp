#include "util/folder_lock.hpp"

#include "util/file_kinds.hpp"
#include "util/other_game.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tv::files {
namespace {

namespace fs = std::filesystem;
using testfiles::OtherGame;

class FolderLocks : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tv_lock_XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
        dir_ = root_ / "World";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_, dir_;
};

TEST_F(FolderLocks, AFolderHeldByAnotherProcessIsInUseUntilThatProcessDies) {
    OtherGame other(dir_);
    ASSERT_TRUE(other.holds());
    EXPECT_TRUE(folder_in_use(dir_));
    EXPECT_EQ(FolderLock::take(dir_).state(), FolderLock::State::in_use);

    // Killed with the lock still held: the system lets it go with the process.
    other.end(true);
    EXPECT_FALSE(folder_in_use(dir_));
    FolderLock mine = FolderLock::take(dir_);
    ASSERT_TRUE(mine.held());
    EXPECT_EQ(mine.path(), dir_);

    // Held here, it is in use for another process, and free again once released.
    OtherGame refused(dir_);
    EXPECT_FALSE(refused.holds());
    refused.end(false);
    mine.release();
    EXPECT_FALSE(mine.held());
    OtherGame after(dir_);
    EXPECT_TRUE(after.holds());
}

TEST_F(FolderLocks, OneHolderAtATimeWithinOneProcessAndLooksHoldNothing) {
    EXPECT_FALSE(folder_in_use(dir_));
    FolderLock first = FolderLock::take(dir_);
    ASSERT_TRUE(first.held());
    EXPECT_TRUE(folder_in_use(dir_));
    EXPECT_TRUE(FolderLock::take(dir_).in_use());

    // Moving the lock keeps it held; the moved-from one holds nothing and lets nothing go.
    FolderLock moved = std::move(first);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(first.held());  // NOLINT(bugprone-use-after-move): a moved-from lock is a default one
    first.release();
    EXPECT_TRUE(FolderLock::take(dir_).in_use());

    // Taking anew over a held lock drops the old one first.
    moved = FolderLock::take(root_);
    EXPECT_TRUE(moved.held());
    EXPECT_FALSE(folder_in_use(dir_));
    EXPECT_TRUE(FolderLock::take(dir_).held());
}

TEST_F(FolderLocks, WhatIsNoFolderIsNeverHeldNorInUseAndNeverWaits) {
    const fs::path file = root_ / "plain";
    testfiles::write_bytes(file, "x");
    const fs::path pipe = root_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path loop = root_ / "loop";
    fs::create_symlink(loop, loop);
    for (const fs::path& p : {root_ / "missing", file, pipe, loop}) {
        SCOPED_TRACE(p.filename().string());
        const FolderLock lock = testfiles::promptly(p.string(), [&] { return FolderLock::take(p); });
        EXPECT_EQ(lock.state(), FolderLock::State::unlocked);
        EXPECT_FALSE(lock.reason().empty());
        EXPECT_FALSE(testfiles::promptly(p.string(), [&] { return folder_in_use(p); }));
    }
}

}  // namespace
}  // namespace tv::files
