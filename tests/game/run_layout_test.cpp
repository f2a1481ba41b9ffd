/*
 * Tests how run_layout picks between a build-folder layout and an installed one. It takes a
 * packaged-build flag, the executable's folder and the resource path relative to it. Each row
 * places assets/ folders in a scratch bin/ and share/tessarine/ tree, then compares the result's
 * packaged flag and root. In the table, assets beside the binary win unless the build is packaged.
 */
#include "game/run_layout.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tv {
namespace {

namespace fs = std::filesystem;

// A scratch prefix with bin/ for the executable; each case lays out assets/ folders in it.
class RunLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tv_layout_XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable buffer; a null
        // result means no folder was made.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        prefix = tmpl;
        bin = prefix / "bin";
        resources = prefix / "share" / "tessarine";
        fs::create_directories(bin);
    }
    void TearDown() override { fs::remove_all(prefix); }

    fs::path prefix, bin, resources;
};

TEST_F(RunLayoutTest, WhereTheAssetsLieDecides) {
    struct Case {
        const char* what;
        bool packaged_build, assets_beside, assets_installed;
        bool packaged;
        bool root_is_resources;
    };
    const Case cases[] = {
        {"build folder", false, true, false, false, false},
        {"installed", false, false, true, true, true},
        {"build folder inside an install", false, true, true, false, false},
        {"nothing anywhere", false, false, false, false, false},
        {"package build, nothing installed", true, false, false, true, true},
        {"package build beside assets", true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows share one prefix, so both assets folders are cleared first and no row inherits an
        // earlier row's folders.
        fs::remove_all(bin / "assets");
        fs::remove_all(resources);
        if (c.assets_beside) fs::create_directories(bin / "assets");
        if (c.assets_installed) fs::create_directories(resources / "assets");
        const RunLayout l = run_layout(c.packaged_build, bin, "../share/tessarine");
        EXPECT_EQ(l.packaged, c.packaged);
        EXPECT_EQ(l.root, c.root_is_resources ? resources : bin);
    }
}

TEST_F(RunLayoutTest, AnAssetsFileIsNoResourceFolder) {
    fs::create_directories(resources);
    // A plain file named assets, not a folder, must not count as an installed layout.
    std::FILE* f = std::fopen((resources / "assets").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(run_layout(false, bin, "../share/tessarine").packaged);
}

}  // namespace
}  // namespace tv
