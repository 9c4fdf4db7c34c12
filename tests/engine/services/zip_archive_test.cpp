/*
 * Checks how ZIP archives are opened and read, and how unusable files are refused. Small archives
 * are built in memory, written to a temporary folder and opened by path through ZipArchive::open.
 * One test reads an entry back through a ZipEntryReader. The other patches single fields of a good
 * archive with put16 and put32, at offsets counted from its end record and central directory, and
 * compares the error text exactly.
 */
#include "engine/services/zip_archive.h"

#include "tests/support/test_world.h"
#include "tests/support/zip_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

using namespace raro;

namespace {

// Size of a ZIP end record that carries no archive comment. It is then the last thing in the file,
// so it starts at size minus 22.
constexpr std::size_t kEndRecordBytes = 22;

// ZIP numbers are little-endian: 1 is stored as 01 00. The bytes are overwritten in place and the
// string never grows, so at + 1 must lie inside it.
void put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value & 0xff);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    put16(bytes, at, static_cast<std::uint16_t>(value & 0xffff));
    put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t get32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // Runs from the highest byte down to the lowest: 2C 01 00 00 gives 300. The cast to unsigned
    // char keeps bytes from 0x80 up from being sign-extended into the upper bits.
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

TEST(ZipArchiveTest, AnOpenedArchiveMovesWithItsFile)
{
    test::TempDir dir;
    test::writeFile(dir.file("a.zip"), test::zipBytes({ { "a.txt", "hello" } }));
    Result<ZipArchive> opened = ZipArchive::open(dir.file("a.zip"));
    ASSERT_TRUE(opened) << opened.error();
    // Everything below goes through the moved-to object, so the entry can be read only if the open
    // file came along with the move.
    const ZipArchive archive = std::move(*opened);
    ASSERT_EQ(archive.entryCount(), 1u);
    EXPECT_EQ(archive.entry(0).name, "a.txt");
    std::string read;
    std::string reason;
    ZipEntryReader reader;
    const auto keep = [&](const char* data, std::size_t size) {
        read.append(data, size);
        return true;
    };
    EXPECT_EQ(reader.read(archive, 0, keep, reason), ZipEntryReader::Outcome::Done) << reason;
    EXPECT_EQ(read, "hello");
}

// Each way a file fails to be a readable archive, with the reason the pack check prints.
TEST(ZipArchiveTest, AFileThatIsNoReadableArchiveIsRefusedWithItsReason)
{
    test::TempDir dir;
    const std::string good = test::zipBytes({ { "a.txt", "hello" } });
    const std::size_t end = good.size() - kEndRecordBytes;
    // The end record holds the central directory's offset at byte 16.
    const std::size_t central = get32(good, end + 16);
    struct Case {
        const char* what;
        std::function<void(std::string&)> spoil;
        std::string reason;
    };
    const Case cases[] = {
        { "empty", [](std::string& bytes) { bytes.clear(); }, "no end of central directory" },
        { "cut short", [](std::string& bytes) { bytes.pop_back(); }, "no end of central directory" },
        { "one part of several", [&](std::string& bytes) { put16(bytes, end + 4, 1); }, "archives split over several files are not read" },
        { "directory moved", [&](std::string& bytes) { put32(bytes, end + 16, static_cast<std::uint32_t>(central + 1)); },
          "the central directory does not end where the end record starts" },
        { "count past the directory", [&](std::string& bytes) {
              // Both counts, for this disk and in total, are raised together so that they still
              // agree with each other and only the directory is too short for them.
              put16(bytes, end + 8, 2);
              put16(bytes, end + 10, 2);
          },
          "more entries declared than the central directory holds" },
        { "entry signature", [&](std::string& bytes) { bytes[central] = 'X'; }, "a broken central directory entry" },
        { "local header elsewhere", [&](std::string& bytes) { put32(bytes, central + 42, 1); }, "an entry without its local header" },
        { "data past the directory", [&](std::string& bytes) { put32(bytes, central + 20, 1000); }, "an entry's data runs into the central directory" },
    };
    for (const Case& row : cases) {
        // A fresh copy per row: the captured offsets fit the good archive, and one row's damage
        // must not reach the next.
        std::string bytes = good;
        row.spoil(bytes);
        test::writeFile(dir.file("spoilt.zip"), bytes);
        const Result<ZipArchive> archive = ZipArchive::open(dir.file("spoilt.zip"));
        EXPECT_FALSE(archive) << row.what;
        EXPECT_EQ(archive.error(), row.reason) << row.what;
    }
    // A missing file and a folder are both refused with the path in the message.
    for (const std::string& path : { dir.file("absent.zip"), dir.path() })
        EXPECT_EQ(ZipArchive::open(path).error(), "cannot open " + path);
}

}
