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
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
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
        fs::remove_all(file);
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
        EXPECT_EQ(err.rfind("could not read " + file.string() + ": ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    }
}

TEST_F(Files, ReplacingWritesWholeOrLeavesTheOldFile) {
    const fs::path file = root_ / "options.txt";
    ASSERT_FALSE(replace_file(file, "one"));
    ASSERT_FALSE(replace_file(file, "two"));
    EXPECT_EQ(read_text(file), "two");
    EXPECT_FALSE(fs::exists(root_ / "options.txt.tmp"));

    // The temporary name is taken by a folder: the old text stays and the reason comes back.
    fs::create_directories(root_ / "options.txt.tmp" / "x");
    const std::optional<std::string> error = replace_file(file, "three");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_EQ(read_text(file), "two");
}

TEST_F(Files, MakingFoldersNamesWhatStandsInTheWay) {
    EXPECT_FALSE(make_folders(root_ / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(root_ / "a" / "b" / "c"));
    EXPECT_FALSE(make_folders(root_ / "a" / "b" / "c")) << "already there";

    write_bytes(root_ / "saves", "a file");
    EXPECT_EQ(make_folders(root_ / "saves" / "World"), "saves is not a folder");
    EXPECT_EQ(make_folders(root_ / "saves"), "saves is not a folder");
    EXPECT_EQ(read_text(root_ / "saves"), "a file");
}

}  // namespace
}  // namespace tv::files
