// `raro-pack init DIR`: the demo's own source tree, written whole or not at all.
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace raro {
namespace {

// Drawing the demo's art and making three classes take seconds, far longer on a shared machine.
constexpr double kTimeout = 240;

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PackInit, TheWrittenTreeChecksCleanAndMakesTheDemoPackByteForByte)
{
    test::TempDir work;
    const std::string source = work.file("new/source");
    auto init = test::runProcess({ RARO_PACK_PATH, "init", source }, kTimeout);
    ASSERT_EQ(init.exitCode, 0) << init.out << init.err;
    EXPECT_NE(init.out.find("raro-pack make " + source + " OUT"), std::string::npos) << init.out;
    EXPECT_TRUE(fs::is_regular_file(source + "/menu.json"));
    EXPECT_EQ(namesIn(work.file("new")), std::vector<std::string> { "source" }) << "the staging folder stayed";

    auto check = test::runProcess({ RARO_PACK_PATH, "check", source }, kTimeout);
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "0 errors, 0 warnings\n");

    auto make = test::runProcess({ RARO_PACK_PATH, "make", source, work.file("out") }, kTimeout);
    ASSERT_EQ(make.exitCode, 0) << make.out << make.err;
    EXPECT_NE(make.out.find("\n0 errors, 0 warnings\n"), std::string::npos) << make.out;
    // The very tree the demo pack is made from: the same source gives the same bytes.
    for (const char* resolution : { "HDR", "HD", "SD" }) {
        const std::string zip = std::string("/") + resolution + "/data.zip";
        EXPECT_TRUE(test::readFile(work.file("out") + zip) == test::readFile(RARO_DEMO_DIR + zip)) << resolution;
    }
}

TEST(PackInit, AFolderWithFilesOrAFileIsRefusedAndAFailureLeavesNothing)
{
    test::TempDir work;
    test::writeFile(work.file("mine/notes.txt"), "mine");
    auto full = test::runProcess({ RARO_PACK_PATH, "init", work.file("mine") }, kTimeout);
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "raro-pack: " + work.file("mine") + " is not empty: init writes only into a new or empty folder; nothing was written\n");
    EXPECT_EQ(namesIn(work.file("mine")), std::vector<std::string> { "notes.txt" });
    EXPECT_EQ(test::readFile(work.file("mine/notes.txt")), "mine");

    auto file = test::runProcess({ RARO_PACK_PATH, "init", work.file("mine/notes.txt") }, kTimeout);
    EXPECT_EQ(file.exitCode, 1);
    EXPECT_NE(file.err.find("exists and is not a folder"), std::string::npos) << file.err;
    EXPECT_EQ(test::readFile(work.file("mine/notes.txt")), "mine");

    // No file may grow past 100 KiB, as on a disk that fills up: the first large picture fails.
    // The signal the kernel sends at the limit is ignored, so that the write fails with EFBIG.
    for (bool emptyFolderFirst : { false, true }) {
        SCOPED_TRACE(emptyFolderFirst ? "into an empty folder" : "into a new folder");
        const std::string target = work.file(emptyFolderFirst ? "empty" : "new");
        if (emptyFolderFirst)
            fs::create_directory(target);
        auto failed = test::runProcess({ "/bin/bash", "-c", "trap '' XFSZ; ulimit -f 100; exec '" RARO_PACK_PATH "' init '" + target + "'" }, kTimeout);
        EXPECT_EQ(failed.exitCode, 1) << failed.out;
        EXPECT_NE(failed.err.find("File too large; nothing was written"), std::string::npos) << failed.err;
        // Neither the target nor the staging folder beside it is left behind.
        const std::vector<std::string> left = emptyFolderFirst ? std::vector<std::string> { "empty", "mine" } : std::vector<std::string> { "mine" };
        EXPECT_EQ(namesIn(work.path()), left);
        if (emptyFolderFirst) {
            EXPECT_TRUE(fs::is_empty(target));
        }
    }

    // Into an empty folder it succeeds.
    auto empty = test::runProcess({ RARO_PACK_PATH, "init", work.file("empty") }, kTimeout);
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_TRUE(fs::is_regular_file(work.file("empty/preview.json")));
}

}
}
