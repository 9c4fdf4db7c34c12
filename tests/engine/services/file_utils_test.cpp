/*
 * Checks how the shared FileUtils turns names into paths and reads, compares, creates and removes
 * files, with real files in a temporary folder. A lookup walks the search paths in order and falls
 * back to the bundle, giving an empty string when nothing matches. The object is shared and keeps
 * its roots and search paths from test to test, so a test that relies on relative names sets its
 * own first.
 */
#include "engine/services/file_utils.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <thread>

using namespace raro;
using raro::test::writeFile;

namespace {

TEST(FileUtilsTest, ResolvesAlongSearchPathsThenResolutionsThenTheBundle)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    files.setBundleRoot(dir.file("bundle"));
    // An absolute folder is used as it stands, while the relative "Resources" and "HD" are placed
    // under the bundle root, as the last check of this test shows.
    const std::string pack = dir.file("w/Raro/");
    files.setSearchResolutionsOrder({ pack, "HD" });
    files.setSearchPaths({ pack, "Resources", "HD" });

    writeFile(dir.file("bundle/only-bundle.txt"), "bundle");
    writeFile(dir.file("bundle/HD/both.txt"), "bundled");
    writeFile(pack + "both.txt", "pack");
    writeFile(dir.file("bundle/Resources/res.txt"), "resources");
    writeFile(pack + "HD/variant.txt", "pack variant");
    writeFile(pack + "variant.txt", "pack plain");

    // The pack is the first search path, so its copy wins over the one in the bundle's HD folder.
    EXPECT_EQ(files.fullPathForFilename("both.txt"), pack + "both.txt");
    EXPECT_EQ(files.fullPathForFilename("res.txt"), dir.file("bundle/Resources/res.txt"));
    EXPECT_EQ(files.fullPathForFilename("only-bundle.txt"), dir.file("bundle/only-bundle.txt"));
    // Within one search path a resolution folder is tried before the path itself, so the HD copy
    // hides the plain one beside it.
    EXPECT_EQ(files.fullPathForFilename("variant.txt"), pack + "HD/variant.txt");
    EXPECT_EQ(files.fullPathForFilename("missing.txt"), "");
    EXPECT_EQ(files.getSearchPaths(), (std::vector<std::string> { pack, dir.file("bundle/Resources/"), dir.file("bundle/HD/") }));
}

TEST(FileUtilsTest, AFileThatAppearsLaterIsFound)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    files.setSearchPaths({ dir.path() });
    // This miss must not be remembered, or the file written next would stay invisible. The removal
    // has to be noticed just as promptly.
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

    // Missing parents are created along with the folder; "a" and "a/b" do not exist yet.
    EXPECT_TRUE(files.createDirectory(dir.file("a/b/c")));
    EXPECT_TRUE(files.isDirectoryExist(dir.file("a/b/c")));
    // The zero byte in the middle shows that both reads go by length; one that stopped at a zero
    // would return "x".
    writeFile(dir.file("a/b/c/data.bin"), std::string("x\0y", 3));
    EXPECT_EQ(files.getDataFromFile(dir.file("a/b/c/data.bin")).size(), 3u);
    EXPECT_EQ(files.getStringFromFile(dir.file("a/b/c/data.bin")), std::string("x\0y", 3));
    // The folder still holds nested folders and a file, so removal has to take the whole tree.
    // Reading the lost file then gives an empty string, not an error.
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
    // The lengths cover an empty file, one byte to either side of 4096, and a size that takes many
    // such blocks, where an off-by-one in a block loop would show.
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

TEST(FileUtilsTest, TellsWhetherAFileStillHoldsItsBytes)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    std::string bytes;
    // 7919 is odd, so 256 neighbouring bytes all differ. Dropped or shifted bytes then change the
    // content, unless the shift is a multiple of 256.
    for (std::size_t i = 0; i < 70001; ++i) // more than one piece of reading
        bytes += static_cast<char>((i * 7919) % 256);
    std::string lastChanged = bytes, firstChanged = bytes;
    // Flipping one bit keeps the length equal, so the size cannot give the answer. A change in the
    // last byte is found only by comparing up to the end.
    lastChanged.back() ^= 1;
    firstChanged.front() ^= 1;
    const struct {
        const char* name;
        std::string onDisk; // "missing": no file
        std::string asked;
        bool holds;
    } cases[] = {
        { "the same bytes", bytes, bytes, true },
        { "the last byte changed", lastChanged, bytes, false },
        { "the first byte changed", firstChanged, bytes, false },
        { "one byte more", bytes + "x", bytes, false },
        { "one byte less", bytes.substr(1), bytes, false },
        { "a zero byte inside", std::string("a\0b", 3), std::string("a\0b", 3), true },
        { "cut at a zero byte", std::string("a\0b", 3), "a", false },
        { "an empty file", "", "", true },
        { "an empty file, bytes asked", "", "x", false },
        { "missing, nothing asked", "missing", "", true },
        { "missing, bytes asked", "missing", "x", false },
    };
    // The table holds a missing file to be the same as an empty one, because a read returns an
    // empty string for both. "cut at a zero byte" would match by mistake if the bytes were
    // compared as C strings.
    for (const auto& c : cases) {
        std::string path = dir.file("f.bin");
        // Clears the previous row's file, which the rows marked "missing" would otherwise find.
        files.removeFile(path);
        if (c.onDisk != "missing")
            writeFile(path, c.onDisk);
        EXPECT_EQ(files.fileStillHolds(path, c.asked), c.holds) << c.name;
        EXPECT_EQ(files.getStringFromFile(path) == c.asked, c.holds) << c.name; // as a whole read tells
    }
    // A relative name is resolved as for a read.
    files.setSearchPaths({ dir.path() });
    writeFile(dir.file("found.txt"), "found");
    EXPECT_TRUE(files.fileStillHolds("found.txt", "found"));
    EXPECT_FALSE(files.fileStillHolds("found.txt", "other"));
}

TEST(FileUtilsTest, RemembersLookupsOnlyInsideAScope)
{
    test::TempDir dir;
    FileUtils& files = FileUtils::shared();
    files.setBundleRoot(dir.file("bundle"));
    files.setSearchPaths({ dir.file("pack") });
    writeFile(dir.file("bundle/font.ttf"), "bundled");
    {
        // The scope lasts as long as this object, so it needs a name; an unnamed temporary would
        // end within its own statement. Both the hit and the miss looked up next are remembered.
        FileUtils::RememberedLookups outer;
        EXPECT_EQ(files.fullPathForFilename("font.ttf"), dir.file("bundle/font.ttf"));
        EXPECT_EQ(files.fullPathForFilename("late.ttf"), "");
        // Files that appear inside the scope are not looked for again...
        writeFile(dir.file("pack/font.ttf"), "unpacked");
        writeFile(dir.file("pack/late.ttf"), "unpacked");
        {
            // A nested scope uses what the outer one remembers, and its end must not clear it.
            FileUtils::RememberedLookups inner;
            EXPECT_EQ(files.fullPathForFilename("font.ttf"), dir.file("bundle/font.ttf"));
        }
        // ...also after an inner scope ended, and not on another thread.
        EXPECT_EQ(files.fullPathForFilename("late.ttf"), "");
        std::string elsewhere;
        // The new thread has no scope of its own and so asks the disk. The join comes before the
        // result is read, which keeps the two threads from touching the string at once.
        std::thread([&] { elsewhere = files.fullPathForFilename("late.ttf"); }).join();
        EXPECT_EQ(elsewhere, dir.file("pack/late.ttf"));
        // A change of the search paths forgets.
        files.setSearchPaths({ dir.file("pack") });
        EXPECT_EQ(files.fullPathForFilename("font.ttf"), dir.file("pack/font.ttf"));
        EXPECT_EQ(files.fullPathForFilename("late.ttf"), dir.file("pack/late.ttf"));
        files.removeFile(dir.file("pack/late.ttf"));
        // Setting the same root again still forgets. Without that, the path of the file just
        // removed would come back.
        files.setBundleRoot(dir.file("bundle"));
        EXPECT_EQ(files.fullPathForFilename("late.ttf"), "");
        writeFile(dir.file("pack/late.ttf"), "again");
        // The miss from two steps before is still remembered although the file is back, until this
        // third setter clears it.
        files.setSearchResolutionsOrder({});
        EXPECT_EQ(files.fullPathForFilename("late.ttf"), dir.file("pack/late.ttf"));
        files.removeFile(dir.file("pack/late.ttf"));
    }
    // Outside a scope every lookup goes to the disk.
    EXPECT_EQ(files.fullPathForFilename("late.ttf"), "");
    files.removeFile(dir.file("pack/font.ttf"));
    EXPECT_EQ(files.fullPathForFilename("font.ttf"), dir.file("bundle/font.ttf"));
}

TEST(FileUtilsTest, JoinsPathsWithOneSlash)
{
    EXPECT_EQ(joinPath("a", "b"), "a/b");
    EXPECT_EQ(joinPath("a/", "/b"), "a/b");
    // An empty folder adds no slash, since "/b" would turn a relative name into an absolute one.
    EXPECT_EQ(joinPath("", "b"), "b");
}

}
