#include "engine/services/file_utils.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;
using raro::test::writeFile;

namespace {

TEST(FileUtilsTest, ResolvesAlongSearchPathsThenResolutionsThenTheBundle)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    files.setBundleRoot(dir.file("bundle"));
    const std::string pack = dir.file("w/Raro/");
    files.setSearchResolutionsOrder({ pack, "HD" });
    files.setSearchPaths({ pack, "Resources", "HD" });

    writeFile(dir.file("bundle/only-bundle.txt"), "bundle");
    writeFile(dir.file("bundle/HD/both.txt"), "bundled");
    writeFile(pack + "both.txt", "pack");
    writeFile(dir.file("bundle/Resources/res.txt"), "resources");
    writeFile(pack + "HD/variant.txt", "pack variant");
    writeFile(pack + "variant.txt", "pack plain");

    EXPECT_EQ(files.fullPathForFilename("both.txt"), pack + "both.txt");
    EXPECT_EQ(files.fullPathForFilename("res.txt"), dir.file("bundle/Resources/res.txt"));
    EXPECT_EQ(files.fullPathForFilename("only-bundle.txt"), dir.file("bundle/only-bundle.txt"));
    EXPECT_EQ(files.fullPathForFilename("variant.txt"), pack + "HD/variant.txt");
    EXPECT_EQ(files.fullPathForFilename("missing.txt"), "");
    EXPECT_EQ(files.getSearchPaths(), (std::vector<std::string> { pack, dir.file("bundle/Resources/"), dir.file("bundle/HD/") }));
}

TEST(FileUtilsTest, AFileThatAppearsLaterIsFound)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    files.setSearchPaths({ dir.path() });
    EXPECT_FALSE(files.isFileExist("late.txt"));
    writeFile(dir.file("late.txt"), "x");
    EXPECT_TRUE(files.isFileExist("late.txt"));
    EXPECT_TRUE(files.removeFile(dir.file("late.txt")));
    EXPECT_FALSE(files.isFileExist("late.txt"));
}

TEST(FileUtilsTest, FoldersAndReads)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    files.setWritablePath(dir.file("no-slash"));
    EXPECT_EQ(files.getWritablePath(), dir.file("no-slash/"));

    EXPECT_TRUE(files.createDirectory(dir.file("a/b/c")));
    EXPECT_TRUE(files.isDirectoryExist(dir.file("a/b/c")));
    writeFile(dir.file("a/b/c/data.bin"), std::string("x\0y", 3));
    EXPECT_EQ(files.getDataFromFile(dir.file("a/b/c/data.bin")).size(), 3u);
    EXPECT_EQ(files.getStringFromFile(dir.file("a/b/c/data.bin")), std::string("x\0y", 3));
    EXPECT_TRUE(files.removeDirectory(dir.file("a")));
    EXPECT_FALSE(files.isDirectoryExist(dir.file("a")));
    EXPECT_EQ(files.getStringFromFile(dir.file("a/b/c/data.bin")), "");
    EXPECT_TRUE(files.getDataFromFile(dir.file("nothing")).empty());
    EXPECT_FALSE(files.isFileExist(dir.path())); // a folder is not a file
}

TEST(FileUtilsTest, ReadsWholeFilesOfEveryLength)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    for (std::size_t length : { 0u, 1u, 4095u, 4096u, 4097u, 70001u }) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i)
            bytes += static_cast<char>((i * 7919) % 256);
        writeFile(dir.file("f.bin"), bytes);
        EXPECT_EQ(files.getStringFromFile(dir.file("f.bin")), bytes) << length;
        EXPECT_EQ(files.getDataFromFile(dir.file("f.bin")).size(), length);
    }
    // A file whose length the system reports as 0 is read to its end all the same.
    EXPECT_NE(files.getStringFromFile("/proc/self/status").find("Name:"), std::string::npos);
}

TEST(FileUtilsTest, JoinsPathsWithOneSlash)
{
    EXPECT_EQ(joinPath("a", "b"), "a/b");
    EXPECT_EQ(joinPath("a/", "/b"), "a/b");
    EXPECT_EQ(joinPath("", "b"), "b");
}

}
