/*
 * Tests the file helpers read_capped, size_text, replace_file and make_folders, each test in its
 * own fresh temporary folder. SetUp creates the folder with mkdtemp and TearDown removes it, so no
 * test sees another's files. The reader test puts each kind from bad_file_kinds at one path and
 * reads it under promptly, capturing standard error to check the single message line. The writer
 * tests check that a failed replacement keeps the old text and that make_folders names what blocks
 * a path.
 */
#include "util/files.hpp"

#include "util/file_kinds.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace tv::files {
namespace {

namespace fs = std::filesystem;
using testfiles::write_bytes;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tv_files_XXXXXX").string();
        // mkdtemp fills in the six X's in place and returns null on failure; the ASSERT stops the
        // test before it runs without a folder.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

TEST_F(Files, ReadsAWholeRegularFileUpToTheCapAndNothingElse) {
    const std::string good = "{\"seed\": 1}";
    const fs::path file = root_ / "file";

    write_bytes(file, good);
    EXPECT_EQ(read_capped(file, good.size()).text, good) << "exactly at the cap";
    fs::create_symlink(file, root_ / "link");
    EXPECT_EQ(read_capped(root_ / "link", 64).text, good) << "a link to a regular file is that file";

    EXPECT_EQ(read_capped(root_ / "nothing", 64).status, ReadStatus::missing);
    EXPECT_EQ(read_capped(file / "below", 64).status, ReadStatus::missing) << "a path through a file";

    for (const testfiles::FileKind& kind : testfiles::bad_file_kinds()) {
        SCOPED_TRACE(kind.name);
        // Clears whatever the previous kind left at the path (a folder, pipe or link) so make
        // starts on a free name.
        fs::remove_all(file);
        // The cap is the good text's size, so "over the cap" writes one byte more: 12 bytes for
        // this 11-byte text.
        kind.make(file, good.size(), good);
        ::testing::internal::CaptureStderr();
        const FileText got = testfiles::promptly(kind.name, [&] { return read_capped(file, good.size()); });
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Empty and truncated files are whole regular files: their text is the decoder's business.
        const std::string name = kind.name;
        if (name == "empty" || name == "truncated") {
            EXPECT_EQ(got.status, ReadStatus::ok);
            EXPECT_TRUE(err.empty());
            continue;
        }
        EXPECT_EQ(got.status, ReadStatus::unreadable);
        EXPECT_TRUE(got.text.empty());
        // rfind from position 0 returns 0 only when err starts with this prefix.
        EXPECT_EQ(err.rfind("could not read " + file.string() + ": ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    }
}

// A cap is told in the largest unit it is a whole number of, never rounded: a cap of 1,536 bytes
// is not "1 KiB", and the file the reader refuses for it says how large it may be.
TEST_F(Files, ACapIsToldExactly) {
    // A size stays in bytes unless it is a whole number of KiB: 1049088 is 1 MiB plus 512, while 1
    // MiB plus 1024 is 1025 KiB.
    const std::pair<std::size_t, const char*> rows[] = {
        {0, "0 bytes"},
        {1000, "1000 bytes"},
        {1024, "1 KiB"},
        {1536, "1536 bytes"},
        {16 << 10, "16 KiB"},
        {(1 << 20) - 1024, "1023 KiB"},
        {1 << 20, "1 MiB"},
        {(1 << 20) + 512, "1049088 bytes"},
        {(1 << 20) + 1024, "1025 KiB"},
        {std::size_t{1} << 30, "1024 MiB"},
    };
    for (const auto& [bytes, text] : rows) EXPECT_EQ(size_text(bytes), text) << bytes;

    const fs::path file = root_ / "file";
    // One byte past the 1536-byte cap below.
    write_bytes(file, std::string(1537, ' '));
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(read_capped(file, 1536).too_large);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not read " + file.string() + ": larger than 1536 bytes\n");
}

TEST_F(Files, ReplacingWritesWholeOrLeavesTheOldFile) {
    const fs::path file = root_ / "options.txt";
    // An empty optional means the write succeeded.
    ASSERT_FALSE(replace_file(file, "one"));
    ASSERT_FALSE(replace_file(file, "two"));
    EXPECT_EQ(read_text(file), "two");
    EXPECT_FALSE(fs::exists(root_ / "options.txt.tmp"));

    // The temporary name is taken by a folder: the old text stays and the reason comes back.
    fs::create_directories(root_ / "options.txt.tmp" / "x");
    const std::optional<std::string> error = replace_file(file, "three");
    ASSERT_TRUE(error);
    // The reason returned is the system message for "is a directory".
    EXPECT_EQ(*error, std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_EQ(read_text(file), "two");
}

TEST_F(Files, MakingFoldersNamesWhatStandsInTheWay) {
    EXPECT_FALSE(make_folders(root_ / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
    EXPECT_FALSE(make_folders(root_ / "a" / "b" / "c")) << "already there";

    write_bytes(root_ / "saves", "a file");
    // The entry in the way is named by its file name whether it sits inside the path or is the
    // path itself.
    EXPECT_EQ(make_folders(root_ / "saves" / "World"), "saves is not a folder");
    EXPECT_EQ(make_folders(root_ / "saves"), "saves is not a folder");
    EXPECT_EQ(read_text(root_ / "saves"), "a file");
}

}  // namespace
}  // namespace tv::files
