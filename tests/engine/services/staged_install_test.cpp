/*
 * Checks the steps that replace a folder with newly staged contents: begin makes "pack.new" beside
 * "pack", the caller fills it, flush and swap follow, and finish ends the install. Steps that can
 * fail return a Result carrying the reason. Both tests work on real files in a temporary folder.
 */
#include "engine/services/staged_install.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace raro;
namespace fs = std::filesystem;

namespace {

TEST(StagedInstallTest, StagedContentsReplaceTheFolderWhole)
{
    test::TempDir dir;
    fs::create_directory(dir.file("pack"));
    test::writeFile(dir.file("pack/old.txt"), "old");
    StagedInstall install(dir.path(), "pack");
    const Result<void> begun = install.begin();
    ASSERT_TRUE(begun) << begun.error();
    // staging() is used as a prefix, so it has to end with a separator.
    test::writeFile(install.staging() + "new.txt", "new");
    const Result<void> flushed = install.flush();
    ASSERT_TRUE(flushed) << flushed.error();
    const Result<void> swapped = install.swap();
    ASSERT_TRUE(swapped) << swapped.error();
    install.finish();
    EXPECT_EQ(test::readFile(dir.file("pack/new.txt")), "new");
    // The old file must be gone: the folder is replaced, not merged.
    EXPECT_FALSE(fs::exists(dir.file("pack/old.txt")));
    EXPECT_FALSE(fs::exists(dir.file("pack.new")));
    EXPECT_FALSE(fs::exists(dir.file("pack.old")));
}

// Each step that cannot be made says which and where, and leaves the folder as it was.
TEST(StagedInstallTest, AStepThatCannotBeMadeSaysWhy)
{
    test::TempDir dir;
    test::writeFile(dir.file("file"), "not a folder");
    // The parent is a regular file, so no folder can be made inside it.
    StagedInstall inFile(dir.file("file/"), "pack");
    EXPECT_EQ(inFile.begin().error(), "cannot make the staging folder '" + dir.file("file/pack.new") + "'");

    fs::create_directory(dir.file("pack"));
    test::writeFile(dir.file("pack/old.txt"), "old");
    // Without begin there is no "pack.new", so both later steps must fail.
    StagedInstall unstaged(dir.path(), "pack");
    EXPECT_EQ(unstaged.flush().error(), "cannot read '" + dir.file("pack.new") + "': No such file or directory");
    EXPECT_EQ(unstaged.swap().error(), "cannot move into place '" + dir.file("pack.new") + "': No such file or directory");
    EXPECT_EQ(test::readFile(dir.file("pack/old.txt")), "old");
    EXPECT_FALSE(fs::exists(dir.file("pack.old")));
}

}
