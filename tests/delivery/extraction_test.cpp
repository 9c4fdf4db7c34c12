/*
 * Builds zip archives of many shapes, good, damaged and hostile, installs each as a content pack
 * and checks the files on disk, the success flag, the stored version and the log. Most tests run
 * twice, once with the finished archive handed over whole and once with its bytes fed piece by
 * piece into a temporary file that is unpacked while it grows. A test writes an archive to the
 * fixture's zip path, starts an event recorder where it needs the log, calls install() and then
 * inspects the pack folder. The downloader singleton, the stored preferences and the zip error
 * flag outlive a single install, so tests that loop over cases reset what they judge by before
 * each round. The last tests check the stream class and two static helpers directly.
 */
#include "engine/scene/scene_runner.h"
#include "engine/services/archive_extractor.h"
#include "engine/services/http_client.h"
#include "engine/services/json_text.h"
#include "engine/services/key_value_store.h"
#include "engine/services/zip_stream.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "tests/support/test_world.h"
#include "tests/support/zip_bytes.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace raro;
using namespace raro::app;
namespace fs = std::filesystem;

namespace {

// Nearly every pack here carries this as UpdateVersion.plist, because an archive without a usable
// version file is refused. Its single android entry makes "2.0" the version that a successful
// install must store.
const char* kVersionFile = R"(<plist version="1.0"><dict><key>results</key><array><dict><key>Platform</key><string>android</string>
<key>Version</key><string>2.0</string></dict></array></dict></plist>)";

// How the archive reaches the install: whole, as readZipandExtract takes it, or arriving in pieces
// into the download's temporary file while workers unpack it (what a pack download does).
enum class Arrival { Whole, InPieces };

// The parameter picks only the route the archive takes; the assertions are shared, so both routes
// must end in the same state on disk and in the preferences. Where the routes may differ, as in
// the number of log lines for a link, the test asks GetParam() itself.
class ExtractionTest : public ::testing::TestWithParam<Arrival> {
public:
    // Public doorway to the protected zipPath(), needed by expectToolsArchiveInstalls, which is a
    // free function and not a member of the fixture.
    std::string zipPathFor() const { return zipPath(); }

    // Installs the archive at zipPath() the way the parameter says, until its outcome is in.
    void install() const
    {
        httpDownloader* downloader = httpDownloader::getInstance();
        if (GetParam() == Arrival::Whole) {
            // No frames are stepped on this route: the tests check the outcome as soon as the call
            // returns, so the whole extraction has to happen inside it.
            downloader->readZipandExtract();
            return;
        }
        // The bytes are taken into memory before the file is removed. Until arrive() renames the
        // finished copy, nothing may stand at the final path, just as during a real download.
        const std::string bytes = test::readFile(zipPath());
        fs::remove(zipPath());
        arrive({ bytes });
    }

    // The test plays the download: each copy's bytes go to the temporary file in pieces of odd
    // sizes, each announced as the download announces them; a later copy begins the file again
    // (as a download does when the server's copy changed). Then the file is renamed into place.
    void arrive(const std::vector<std::string>& copies) const
    {
        httpDownloader* downloader = httpDownloader::getInstance();
        const std::string part = zipPath() + ".part";
        // The temporary file exists, empty, before the downloader is told to follow it, so there
        // is something to open before the first byte has arrived.
        test::writeFile(part, "");
        auto watch = std::make_shared<DownloadWatch>();
        downloader->followPackDownload(zipPath(), watch);
        for (std::size_t copy = 0; copy < copies.size(); ++copy) {
            if (copy > 0) {
                // The restart is announced before the file is cut to nothing. In the other order a
                // worker could read at an offset of the old copy that no longer exists, or take
                // new bytes for old ones.
                watch->rewriting();
                fs::resize_file(part, 0);
            }
            // Append mode fits both rounds: the file is empty at the start of each copy, either
            // fresh or just cut to zero, so the offset at matches the position in the file.
            std::FILE* file = std::fopen(part.c_str(), "ab");
            const std::string& bytes = copies[copy];
            // The piece sizes run 1, 4, 13, 40, 121, 364, 1093, 3280, 1643 and so on, so cuts fall
            // inside headers, names and data alike. The remainder plus one keeps a size between 1
            // and 4099, never zero, which would loop forever. The step adds the piece just written
            // before working out the next one.
            for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 4099 + 1) {
                piece = std::min(piece, bytes.size() - at);
                std::fwrite(bytes.data() + at, 1, piece, file);
                // The bytes must leave the stdio buffer before setHeld() announces them; a reader
                // with its own descriptor would otherwise look for bytes that are not in the file
                // yet.
                std::fflush(file);
                watch->setHeld(static_cast<long long>(at + piece));
                // Frames run only at some offsets, the first at 0, so main-thread work falls at
                // uneven points of the arrival and several pieces can pile up between two frames.
                if (at % 7 == 0)
                    SceneRunner::shared().stepFrame(1.0f / 60);
            }
            std::fclose(file);
        }
        // The rename comes before packDownloaded(), so the complete archive is at its final path
        // when the downloader is told it is there and may need to read it whole.
        fs::rename(part, zipPath());
        downloader->packDownloaded();
        // Work finishes across frames here. The limit of 100 turns an install that never ends into
        // a failed expectation instead of a hung test run.
        for (int i = 0; i < 100 && downloader->packUnderWay(); ++i)
            SceneRunner::shared().stepFrame(1.0f / 60);
        EXPECT_FALSE(downloader->packUnderWay());
    }

protected:
    std::string zipPath() const { return world.dir().file("data.zip"); }
    std::string packFolder() const { return Utility::getCachepath(); }

    void writePack(const std::vector<pack::ZipEntry>& entries) const
    {
        // A failed ASSERT in a helper returns from the helper alone; the test that called
        // writePack() carries on, already marked as failed.
        const Result<void> written = pack::writeZip(zipPath(), entries);
        ASSERT_TRUE(written) << written.error();
    }

    // The stored flag that says a usable pack is installed. Tests set it beforehand to choose what
    // they prove: true shows that a failure leaves it alone, false shows that a success raises it.
    bool ready() const { return Utility::getboolDefaults(PrefKey::isDownloadsuccess); }

    // GoogleTest builds a new fixture for each test and parameter, so each starts with its own
    // writable folder. Cases looped over inside one test share it.
    test::WritableWorld world;
};

TEST_P(ExtractionTest, AGoodPackReplacesTheOldOneAndRecordsItsVersion)
{
    // Two leftovers, one at the top and one in a folder that the new pack also has, show that the
    // old pack is replaced as a whole and not merged folder by folder.
    test::writeFile(packFolder() + "old-only.txt", "from the last pack");
    test::writeFile(packFolder() + "Male/Adult/old.json", "[]");
    // README has no dot, and httpDownloader::isDirectory() would call such a name a directory.
    // Extraction must still write it as a file with its contents.
    writePack({ { "Male/", "" }, { "Male/Adult/", "" }, { "Male/Adult/Begineers/Beauty.json", "[1]" }, { "menu.json", "[]" },
                { "README", "a file without a dot" }, { "UpdateVersion.plist", kVersionFile } });
    install();
    EXPECT_TRUE(ready());
    EXPECT_FALSE(Utility::isZipError);
    EXPECT_EQ(Utility::getstringDefaults(PrefKey::localVesrionNo), "2.0");
    EXPECT_EQ(test::readFile(packFolder() + "Male/Adult/Begineers/Beauty.json"), "[1]");
    EXPECT_EQ(test::readFile(packFolder() + "README"), "a file without a dot");
    EXPECT_FALSE(fs::exists(packFolder() + "old-only.txt"));
    EXPECT_FALSE(fs::exists(packFolder() + "Male/Adult/old.json"));
    EXPECT_FALSE(fs::exists(zipPath()));
}

TEST_P(ExtractionTest, FilesWhoseFoldersComeLaterOrNeverStillExtract)
{
    // The file a/b/c.png comes before the entries for a/ and a/b/, and x/ has no entry at all.
    // Missing parents therefore have to be made for the file, and a folder entry that comes later
    // must accept the folder already there.
    writePack({ { "a/b/c.png", "c" }, { "a/", "" }, { "a/b/", "" }, { "x/y/z.json", "z" }, { "UpdateVersion.plist", kVersionFile } });
    install();
    EXPECT_TRUE(ready());
    EXPECT_EQ(test::readFile(packFolder() + "a/b/c.png"), "c");
    EXPECT_EQ(test::readFile(packFolder() + "x/y/z.json"), "z");
}

TEST_P(ExtractionTest, TraversalNamesAndLinksWriteNothingOutsideThePackFolder)
{
    // These cover climbing out with dots, absolute paths, and the backslash and drive-letter forms
    // of the same tricks. The Windows forms are refused on this platform too, so the verdict does
    // not depend on where the code runs.
    const std::vector<std::string> hostile = { "../x", "a/../../x", "/abs", "..\\x", "C:\\x", "C:x", "a\\..\\..\\x" };
    for (const auto& name : hostile)
        EXPECT_FALSE(isSafeEntryName(name)) << name;
    // Two dots inside a longer part are harmless, since only a part that is exactly ".." climbs. A
    // leading "./" is accepted as well, which archives made from the current folder often have.
    EXPECT_TRUE(isSafeEntryName("a/b..c/d.png"));
    EXPECT_TRUE(isSafeEntryName("./a.png"));

    std::vector<pack::ZipEntry> entries;
    for (const auto& name : hostile)
        entries.push_back({ name, "escaped" });
    // The body of a link entry is its target. If the link were created, it would point outside the
    // pack folder.
    entries.push_back({ "link", "../../outside-target" });
    entries.push_back({ "UpdateVersion.plist", kVersionFile });
    writePack(entries);
    // Make "link" a symbolic link entry.
    int code = 0;
    zip_t* archive = zip_open(zipPath().c_str(), 0, &code);
    ASSERT_NE(archive, nullptr);
    zip_int64_t link = zip_name_locate(archive, "link", 0);
    ASSERT_GE(link, 0);
    // For entries marked as Unix, the upper 16 bits of the external attributes hold the file mode.
    // Octal 0120000 is the symbolic link type and 0777 its permissions, hence the shift by 16.
    // This lives in the central directory and not in the local header.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(link), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
    ASSERT_EQ(zip_close(archive), 0);

    test::EventRecorder events;
    install();
    // Refused entries are skipped one by one and do not fail the pack, so the version file still
    // installs and the flag goes up.
    EXPECT_TRUE(ready());
    std::vector<std::string> inWritable;
    // The whole writable folder is walked, not just the pack, so a stray file is found wherever it
    // landed. A result of 0 from rfind with position 0 means the path begins with that text.
    for (const auto& item : fs::recursive_directory_iterator(world.dir().path()))
        inWritable.push_back(fs::relative(item.path(), world.dir().path()).generic_string());
    for (const auto& path : inWritable) {
        EXPECT_TRUE(path.rfind("Raro", 0) == 0 || path.rfind("preferences", 0) == 0 || path == "bundle") << path;
        EXPECT_NE(path, "Raro/link");
    }
    // From inside the pack folder, both "../x" and "a/../../x" would land on this path.
    EXPECT_FALSE(fs::exists(world.dir().file("x")));
    EXPECT_FALSE(fs::exists("/abs"));
    // Arriving in pieces, the link was unpacked as a file before the central directory said what
    // it is: that is not confirmed, and the pack is unpacked again from the whole archive.
    const bool inPieces = GetParam() == Arrival::InPieces;
    // One line for each of the seven hostile names and one for the link make 8 when the archive is
    // whole. In pieces there is one more, 9, for the second unpacking.
    EXPECT_EQ(events.named("log").size(), hostile.size() + 1 + (inPieces ? 1 : 0)) << test::logText(events);
    EXPECT_EQ(test::logged(events, "it is unpacked again from the whole archive"), inPieces);
}

TEST_P(ExtractionTest, ABrokenArchiveNeverReplacesTheOldPackNorClearsItsFlag)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
        // True when the damage keeps the archive from being opened at all; false when it opens and
        // the fault shows only while an entry is read.
        bool unopened; // "zip file corrupt"
    };
    // A zip's directory stands at its end, so cutting the file in half loses it and the archive
    // cannot be opened.
    auto truncate = [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); };
    // The payload entry is stored without compression, so its text can be found in the archive
    // bytes. Changing one letter keeps all sizes and offsets valid, which leaves the CRC as the
    // only thing that disagrees.
    auto flipStoredByte = [](const std::string& path) {
        std::string bytes = test::readFile(path);
        auto at = bytes.find("PAYLOAD-PAYLOAD");
        bytes[at] = 'X';
        test::writeFile(path, bytes);
    };
    const Case cases[] = {
        { "truncated", truncate, true },
        { "crc", flipStoredByte, false },
        { "not a zip", [](const std::string& path) { test::writeFile(path, "<html>not found</html>"); }, true },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        // The flag starts as true, as after an earlier good install, so ready() afterwards proves
        // that the failed install did not clear it.
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
        test::writeFile(packFolder() + "old.json", "old");
        test::writeFile(zipPath(), test::zipBytes({ { "UpdateVersion.plist", kVersionFile, true }, { "big.txt", std::string(300000, 'a'), true },
                                                    { "payload.txt", "PAYLOAD-PAYLOAD-PAYLOAD" } }));
        row.damage(zipPath());
        test::EventRecorder events;
        install();
        EXPECT_TRUE(ready()) << row.what;
        EXPECT_TRUE(Utility::isZipError) << row.what;
        EXPECT_EQ(test::logged(events, "zip file corrupt"), row.unopened) << row.what;
        // The old file survives and nothing of the new pack appears, not even entries that were
        // sound. Neither the "Raro.new" folder nor the bad archive may be left behind either.
        EXPECT_EQ(test::readFile(packFolder() + "old.json"), "old") << row.what;
        EXPECT_FALSE(fs::exists(packFolder() + "payload.txt")) << row.what;
        EXPECT_FALSE(fs::exists(world.dir().file("Raro.new"))) << row.what;
        EXPECT_FALSE(fs::exists(zipPath())) << row.what;
    }
}

TEST_P(ExtractionTest, EveryWritersLayoutInstallsCompletely)
{
    const std::string picture(70000, 'p'), text = "{\"a\":1}";
    auto plain = [](std::string name, std::string data) { return test::ZipBytesEntry { std::move(name), std::move(data) }; };
    auto deflated = [](std::string name, std::string data) { return test::ZipBytesEntry { std::move(name), std::move(data), true }; };
    // Takes the entry by value and returns the changed copy, so the helpers can be nested, as in
    // streamed(big(deflated(...))), to combine layouts.
    auto streamed = [](test::ZipBytesEntry entry) {
        entry.descriptor = true;
        return entry;
    };
    auto big = [](test::ZipBytesEntry entry) {
        entry.zip64 = true;
        return entry;
    };
    struct Case {
        const char* writer;
        std::string archive;
    };
    const Case cases[] = {
        { "streaming writer: descriptors, zeros in the local headers, deflated and stored",
          test::zipBytes({ streamed(deflated("pics/a.png", picture)), streamed(plain("pics/b.json", text)), streamed(deflated("UpdateVersion.plist", kVersionFile)) }) },
        { "zip64 entries and end record",
          test::zipBytes({ big(deflated("pics/a.png", picture)), big(plain("pics/b.json", text)), big(plain("UpdateVersion.plist", kVersionFile)) }, true) },
        { "zip64 with descriptors", test::zipBytes({ streamed(big(deflated("pics/a.png", picture))), streamed(big(plain("pics/b.json", text))),
                                                     streamed(big(plain("UpdateVersion.plist", kVersionFile))) }, true) },
        { "no folder entries", test::zipBytes({ plain("pics/a.png", picture), deflated("pics/b.json", text), plain("UpdateVersion.plist", kVersionFile) }) },
        { "folder entries after their files",
          test::zipBytes({ deflated("pics/a.png", picture), plain("pics/b.json", text), plain("pics/", ""), plain("UpdateVersion.plist", kVersionFile) }) },
        { "folders written with backslashes",
          test::zipBytes({ plain("pics\\", ""), deflated("pics\\a.png", picture), plain("pics\\b.json", text), plain("UpdateVersion.plist", kVersionFile) }) },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        // The flag is lowered before each layout, so ready() can be true only because this round's
        // install raised it.
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, false);
        test::writeFile(zipPath(), row.archive);
        install();
        EXPECT_TRUE(ready()) << row.writer;
        EXPECT_FALSE(Utility::isZipError) << row.writer;
        // Both paths are read with forward slashes in every case, so the layout with backslashes
        // must have produced a real pics folder and not files with a backslash in their names.
        EXPECT_EQ(test::readFile(packFolder() + "pics/a.png"), picture) << row.writer;
        EXPECT_EQ(test::readFile(packFolder() + "pics/b.json"), text) << row.writer;
        EXPECT_EQ(Utility::getstringDefaults(PrefKey::localVesrionNo), "2.0") << row.writer;
    }
}

// Archives written by the tools themselves, from a folder of files and sub-folders.
void expectToolsArchiveInstalls(ExtractionTest& fixture, const std::string& tool, const std::string& command)
{
    // A shell exit code other than zero means the tool was not found. GTEST_SKIP leaves only this
    // helper, which is enough because each caller does nothing after it.
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs bsdtar, Info-ZIP's zip and 7-Zip)";
    test::TempDir source;
    test::writeFile(source.file("UpdateVersion.plist"), kVersionFile);
    test::writeFile(source.file("Male/Adult/Begineers/Beauty.json"), "[1,2,3]");
    // Two long runs of different letters, 205000 bytes in all, make a file well beyond small
    // buffer sizes, while empty.txt covers an entry with no data.
    test::writeFile(source.file("pics/big.png"), std::string(200000, 'q') + std::string(5000, 'r'));
    test::writeFile(source.file("empty.txt"), "");
    const std::string zip = fixture.zipPathFor();
    // The tool runs inside the source folder so that entry names are relative to it. The
    // redirection also happens after the cd, so zip has to be an absolute path.
    auto run = test::runProcess({ "/bin/sh", "-c", "cd '" + source.path() + "' && " + command + " > '" + zip + "'" });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    test::EventRecorder events;
    fixture.install();
    EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isDownloadsuccess)) << tool;
    EXPECT_FALSE(Utility::isZipError) << tool;
    // The contents are compared inside EXPECT_TRUE and not with EXPECT_EQ, so a mismatch in the
    // large file prints its name and not 200000 letters.
    for (const char* name : { "UpdateVersion.plist", "Male/Adult/Begineers/Beauty.json", "pics/big.png", "empty.txt" })
        EXPECT_TRUE(test::readFile(Utility::getCachepath() + name) == test::readFile(source.file(name))) << tool << ": " << name;
    // An ordinary tool's archive must pass without a single log line; a skipped entry or a second
    // unpacking would show up here.
    EXPECT_TRUE(events.named("log").empty()) << tool << ": " << test::logText(events);
}

TEST_P(ExtractionTest, BsdtarsArchiveInstalls)
{
    expectToolsArchiveInstalls(*this, "bsdtar", "bsdtar --format zip -cf - .");
}

TEST_P(ExtractionTest, InfoZipWritingToAPipeInstalls)
{
    expectToolsArchiveInstalls(*this, "zip", "zip -q -r - .");
}

TEST_P(ExtractionTest, SevenZipsArchiveInstalls)
{
    // With -so the archive goes to standard output, so x.zip is just the name the command line
    // asks for. Messages are discarded to keep them out of the test output.
    expectToolsArchiveInstalls(*this, "7z", "7z a -tzip -so -bd x.zip . 2>/dev/null");
}

TEST_P(ExtractionTest, OfEntriesWithOneNameTheLastIsWrittenAndTheLogSaysSo)
{
    // The third value in an entry asks for deflate. Each duplicated name mixes the two methods in
    // opposite orders, since a small stored entry and a deflated one may finish at different times
    // while the later entry must still win.
    test::writeFile(zipPath(), test::zipBytes({ { "a.txt", "first" }, { "b/c.txt", "one", true }, { "a.txt", "second", true },
                                                { "b/c.txt", "two" }, { "UpdateVersion.plist", kVersionFile } }));
    test::EventRecorder events;
    install();
    EXPECT_TRUE(ready());
    EXPECT_EQ(test::readFile(packFolder() + "a.txt"), "second");
    EXPECT_EQ(test::readFile(packFolder() + "b/c.txt"), "two");
    EXPECT_TRUE(test::logged(events, "archive: the entry 'a.txt' is replaced by a later entry of the same name"));
    EXPECT_TRUE(test::logged(events, "archive: the entry 'b/c.txt' is replaced by a later entry of the same name"));
}

TEST_P(ExtractionTest, ANameTheFileSystemCannotHoldIsSkippedWithItsLineAndTheRestInstalls)
{
    // The part is 304 bytes long with its ".png", over the limit of 255. The log shortens the
    // name: "pics/" and 195 letters make the 200 characters expected in the line.
    const std::string longPart(300, 'n');
    struct Case {
        const char* what;
        std::vector<test::ZipBytesEntry> entries;
        std::string line;        // the skipped entry's log line
        std::string absent;      // what must not be on disk afterwards
    };
    // In the cases for 'd' and 'g.png\' the name is rightly on disk, as the folder or file that
    // came first, so absent stays empty there. The NUL case passes the length 10 because a plain C
    // string would end after "n.png", and that cut-off name is exactly what must not appear.
    const Case cases[] = {
        { "a name part too long", { { "pics/" + longPart + ".png", "x" } },
          "archive: skipped the entry 'pics/" + longPart.substr(0, 195) + "' (a name part longer than 255 bytes)", "pics/" + longPart + ".png" },
        { "a file where an earlier entry made a folder", { { "d/", "" }, { "d/inner.png", "i" }, { "d", "file" } },
          "archive: skipped the entry 'd' (a file where an earlier entry needs a folder)", "" },
        { "a folder where an earlier entry wrote a file", { { "f", "file" }, { "f/inner.png", "i" } },
          "archive: skipped the entry 'f/inner.png' (needs a folder where the earlier entry 'f' is a file)", "f/inner.png" },
        { "a folder entry where an earlier entry wrote a file", { { "g.png", "file" }, { "g.png\\", "" } },
          "archive: skipped the entry 'g.png\\' (needs a folder where the earlier entry 'g.png' is a file)", "" },
        { "a NUL inside the name", { { std::string("n.png\0.txt", 10), "n" } }, "archive: skipped the entry 'n.png?.txt' (a NUL byte in the name)", "n.png" },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        auto entries = row.entries;
        entries.push_back({ "menu.json", "[]", true });
        entries.push_back({ "UpdateVersion.plist", kVersionFile });
        test::writeFile(zipPath(), test::zipBytes(entries));
        test::EventRecorder events;
        install();
        EXPECT_TRUE(ready()) << row.what;
        EXPECT_FALSE(Utility::isZipError) << row.what;
        EXPECT_EQ(test::readFile(packFolder() + "menu.json"), "[]") << row.what;
        EXPECT_TRUE(test::logged(events, row.line)) << row.what << ": " << test::logText(events);
        // Exactly one line: the skipped entry is reported once, and neither menu.json nor the
        // version file causes another.
        EXPECT_EQ(events.named("log").size(), 1u) << row.what << ": " << test::logText(events);
        if (!row.absent.empty()) {
            // symlink_status looks at the name itself, so even a link pointing nowhere would count
            // as present.
            EXPECT_FALSE(fs::exists(fs::symlink_status(packFolder() + row.absent))) << row.what;
        }
    }
}

TEST_P(ExtractionTest, AnEntryThatLiesAboutItsBytesFailsTheWholeExtractionAndLeavesNoPartOfIt)
{
    const std::string body(100000, 'b');
    // Builds an entry of 100000 real bytes whose headers may claim something else. An empty
    // optional keeps the true value, so each case lies about one thing only.
    auto lying = [&](bool deflated, std::optional<std::uint64_t> size, std::optional<std::uint32_t> crc) {
        test::ZipBytesEntry entry { "lies.bin", body, deflated };
        entry.declaredSize = size;
        entry.declaredCrc = crc;
        return entry;
    };
    struct Case {
        const char* what;
        test::ZipBytesEntry entry;
        std::string line;
    };
    // Too small a size is noticed as soon as the data passes 1000 bytes, so that message has no
    // real total. Too large a size shows only when the data ends, and then both 100000 and 200000
    // can be named.
    const Case cases[] = {
        { "stored, declares fewer bytes", lying(false, 1000, std::nullopt), "holds more than its declared 1000 bytes" },
        { "deflated, declares fewer bytes", lying(true, 1000, std::nullopt), "holds more than its declared 1000 bytes" },
        { "deflated, declares more bytes", lying(true, 200000, std::nullopt), "holds 100000 bytes, not its declared 200000" },
        { "stored, another CRC", lying(false, std::nullopt, 12345), "fails its CRC check" },
        { "deflated, another CRC", lying(true, std::nullopt, 12345), "fails its CRC check" },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        test::writeFile(zipPath(), test::zipBytes({ { "UpdateVersion.plist", kVersionFile }, row.entry, { "after.txt", "a" } }));
        test::EventRecorder events;
        install();
        // The flag was never raised in this test, so this shows that a failed extraction does not
        // raise it.
        EXPECT_FALSE(ready()) << row.what;
        EXPECT_TRUE(Utility::isZipError) << row.what;
        EXPECT_TRUE(test::logged(events, "content pack: extraction failed: the entry 'lies.bin' " + row.line)) << row.what << ": " << test::logText(events);
        EXPECT_FALSE(fs::exists(packFolder() + "lies.bin")) << row.what;
    }
}

TEST_P(ExtractionTest, AnArchiveRefusedWholeLeavesTheOldPackAndItsFlag)
{
    // Four real bytes that claim 2 to the power of 50. A size of that order does not fit the
    // 32-bit fields of a plain zip header, so the entry needs the zip64 form.
    test::ZipBytesEntry huge { "huge.bin", "tiny", false };
    huge.zip64 = true;
    huge.declaredSize = 1ull << 50;
    const std::string body(50000, 'z');
    test::ZipBytesEntry shared { "copy.bin", body };
    // Points the entry at the body of entry 0, so two directory entries cover the same bytes.
    // Accepting that would let a small archive unpack to many times its size.
    shared.sharesBodyOf = 0;
    test::ZipBytesEntry locked { "locked.bin", "x" };
    struct Case {
        const char* what;
        std::string archive;
        std::string line;
    };
    std::string encrypted = test::zipBytes({ locked, { "UpdateVersion.plist", kVersionFile } });
    encrypted[6] = 1; // the encryption bit of the local header
    // The central directory repeats the flags, at offset 8 of its record and not 6. The first
    // signature found belongs to locked.bin because it is the first entry, so both of its headers
    // now agree.
    encrypted[encrypted.find(std::string("\x50\x4b\x01\x02", 4)) + 8] = 1;
    // The expected total for the huge entry is its claim plus the length of the version file, so
    // sizes are summed over the archive. The line stops at "and" because what follows depends on
    // the free space of the machine.
    const Case cases[] = {
        { "declares more than the volume holds", test::zipBytes({ huge, { "UpdateVersion.plist", kVersionFile } }, true),
          "archive: refused: it unpacks to " + std::to_string((1ull << 50) + std::strlen(kVersionFile)) + " bytes and " },
        { "entries sharing one body", test::zipBytes({ { "body.bin", body }, shared, { "UpdateVersion.plist", kVersionFile } }),
          "archive: refused: the entries 'body.bin' and 'copy.bin' overlap" },
        { "an encrypted entry", encrypted, "archive: refused: the entry 'locked.bin' is encrypted" },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
        test::writeFile(packFolder() + "old.json", "old");
        test::writeFile(zipPath(), row.archive);
        test::EventRecorder events;
        install();
        // A refusal happens before the installed pack is touched, so the flag and the old file
        // stay, while the error flag reports the failed attempt and the archive is removed.
        EXPECT_TRUE(ready()) << row.what;
        EXPECT_TRUE(Utility::isZipError) << row.what;
        EXPECT_EQ(test::readFile(packFolder() + "old.json"), "old") << row.what;
        EXPECT_TRUE(test::logged(events, row.line)) << row.what << ": " << test::logText(events);
        EXPECT_FALSE(fs::exists(zipPath())) << row.what;
    }
}

TEST_P(ExtractionTest, AFullDiskFailsTheExtractionAndLeavesNoPartialFile)
{
    // The file-size limit stands in for a full disk: writes past it fail with EFBIG.
    test::writeFile(zipPath(), test::zipBytes({ { "UpdateVersion.plist", kVersionFile }, { "small.txt", "s" },
                                                { "large.bin", std::string(3u << 20, 'L'), true } }));
    // The log text leaves the lambda through a file, and the flags are read inside it, so the
    // checks below do not rely on memory that the limited run has changed.
    test::TempDir report;
    EXPECT_TRUE(test::passesWithFileSizeLimit(1u << 20, [&] {
        test::EventRecorder events;
        install();
        test::writeFile(report.file("log"), test::logText(events));
        return Utility::isZipError && !Utility::getboolDefaults(PrefKey::isDownloadsuccess);
    }));
    EXPECT_NE(test::readFile(report.file("log")).find("content pack: extraction failed: the entry 'large.bin' cannot be written: File too large"),
              std::string::npos)
        << test::readFile(report.file("log"));
    EXPECT_FALSE(fs::exists(packFolder() + "large.bin"));
    EXPECT_FALSE(fs::exists(zipPath()));
}

TEST_P(ExtractionTest, TheVersionFileSelectsItsPlatformAndAResultsThatIsNoArrayReadsAsEmpty)
{
    auto plist = [](const std::string& results) {
        return "<plist version=\"1.0\"><dict>" + results + "</dict></plist>";
    };
    auto entry = [](const char* platform, const char* version) {
        return std::string("<dict><key>Platform</key><string>") + platform + "</string><key>Version</key><string>" + version + "</string></dict>";
    };
    // ready also decides the error flag, which must be its opposite in each case. A version of
    // "before" means that the stored version was not touched, while an empty one means that it was
    // overwritten with nothing.
    struct Case {
        const char* what;
        std::string file;
        bool ready;
        const char* version;
    };
    // Platform names match in any letter case. An android entry wins even with an "all" entry
    // after it, giving 6 and not 8; without one, the last "all" gives 7 and not 5. A results value
    // of the wrong type still installs with an empty version, but a missing or empty one refuses
    // the pack.
    const Case cases[] = {
        { "android wins over all", plist("<key>results</key><array>" + entry("ALL", "5") + entry("Android", "6") + entry("all", "8") + "</array>"), true, "6" },
        { "the last all", plist("<key>results</key><array>" + entry("ALL", "5") + entry("all", "7") + "</array>"), true, "7" },
        { "no platform of ours", plist("<key>results</key><array>" + entry("ios", "9") + "</array>"), true, "" },
        { "results a string", plist("<key>results</key><string>6</string>"), true, "" },
        { "results a dictionary", plist("<key>results</key>" + entry("android", "6")), true, "" },
        { "results a number", plist("<key>results</key><integer>6</integer>"), true, "" },
        { "no results", plist("<key>other</key><string>6</string>"), false, "before" },
        { "empty results", plist("<key>results</key><array/>"), false, "before" },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, false);
        Utility::stringDefaults(PrefKey::localVesrionNo, "before");
        writePack({ { "menu.json", "[]" }, { "UpdateVersion.plist", row.file } });
        install();
        EXPECT_EQ(ready(), row.ready) << row.what;
        EXPECT_EQ(Utility::isZipError, !row.ready) << row.what;
        EXPECT_EQ(Utility::getstringDefaults(PrefKey::localVesrionNo), row.version) << row.what;
    }
}

TEST_P(ExtractionTest, ALinkOrAFileInThePackFoldersPlaceIsRemovedItselfAndNothingOutsideIsTouched)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& raro, const test::TempDir& outside)> make;
        const char* line;
    };
    const Case cases[] = {
        { "a link to a folder outside", [](const std::string& raro, const test::TempDir& outside) { fs::create_symlink(outside.path(), raro); },
          "install: removed the link at" },
        { "a link to a file outside", [](const std::string& raro, const test::TempDir& outside) { fs::create_symlink(outside.file("keep.txt"), raro); },
          "install: removed the link at" },
        { "a link to nowhere", [](const std::string& raro, const test::TempDir& outside) { fs::create_symlink(outside.file("none"), raro); },
          "install: removed the link at" },
        { "a regular file", [](const std::string& raro, const test::TempDir&) { test::writeFile(raro, "not a folder"); },
          "install: removed the file at" },
    };
    for (const auto& row : cases) {
        test::TempDir outside;
        // The pack below also holds a keep.txt. If the install wrote through the link, this file
        // would read "from the pack" instead of "keep".
        test::writeFile(outside.file("keep.txt"), "keep");
        test::writeFile(outside.file("inner/keep.json"), "keep");
        const std::string raro = world.dir().file("Raro");
        // The place must be free before make() runs, since creating a link fails where something
        // already exists. By the second case the pack folder of the previous round stands there.
        fs::remove_all(raro);
        row.make(raro, outside);
        writePack({ { "menu.json", "[]" }, { "keep.txt", "from the pack" }, { "UpdateVersion.plist", kVersionFile } });
        test::EventRecorder events;
        install();
        EXPECT_TRUE(ready()) << row.what;
        // symlink_status does not follow links, so a link to a folder would fail here. Only a real
        // folder in the link's place passes.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(raro))) << row.what;
        EXPECT_EQ(test::readFile(packFolder() + "keep.txt"), "from the pack") << row.what;
        EXPECT_EQ(test::readFile(outside.file("keep.txt")), "keep") << row.what;
        EXPECT_EQ(test::readFile(outside.file("inner/keep.json")), "keep") << row.what;
        EXPECT_FALSE(fs::exists(outside.file("menu.json"))) << row.what;
        EXPECT_TRUE(test::logged(events, row.line)) << row.what << ": " << test::logText(events);
    }
}

TEST_P(ExtractionTest, AnEmptyArchiveOrAMissingVersionFileFailsTheExtractionAndLeavesNoneOfItsFiles)
{
    // An archive with no entries has no version file either, so it must fail like the second pack
    // here, which has a file but no version.
    writePack({});
    install();
    EXPECT_FALSE(ready());
    EXPECT_TRUE(Utility::isZipError);

    Utility::isZipError = false;
    writePack({ { "menu.json", "[]" } });
    test::EventRecorder events;
    install();
    EXPECT_FALSE(ready());
    EXPECT_TRUE(Utility::isZipError);
    EXPECT_TRUE(test::logged(events, "content pack: refused: its \"UpdateVersion.plist\" is missing or lists no results")) << test::logText(events);
    EXPECT_FALSE(fs::exists(packFolder() + "menu.json"));
    EXPECT_FALSE(fs::exists(world.dir().file("Raro.new")));
}

// What only an archive arriving in pieces meets: local headers that the central directory, at the
// end, contradicts, entries the stream cannot follow, and a download that begins its file again.
class StreamedExtractionTest : public ExtractionTest {
protected:
    // The archive's bytes with the local header of its first entry changed at offset by bytes.
    static std::string withLocalHeaderBytes(std::string archive, std::size_t offset, const std::string& bytes)
    {
        // The offsets count from the start of the archive, so they are right only if the first
        // entry's local header stands there. The replacement has the same length as what it
        // covers, which keeps every later offset valid.
        EXPECT_EQ(archive.compare(0, 4, "PK\x03\x04"), 0);
        archive.replace(offset, bytes.size(), bytes);
        return archive;
    }
    // Positions within a zip local header: the CRC field begins at byte 14, and the name follows
    // the 30 fixed bytes.
    static constexpr std::size_t kLocalCrc = 14, kLocalName = 30;
};

TEST_P(StreamedExtractionTest, APackArrivingInPiecesIsUnpackedWhileItArrivesAndConfirmedAtItsEnd)
{
    std::vector<pack::ZipEntry> entries { { "Male/", "" }, { "UpdateVersion.plist", kVersionFile } };
    // Each picture has its own length, from 30000 to 30011, and its own letter, from a to l, so
    // data written to the wrong file or cut short cannot go unnoticed.
    for (int i = 0; i < 12; ++i)
        entries.push_back({ "pics/" + std::to_string(i) + ".png", std::string(30000 + i, static_cast<char>('a' + i)) });
    writePack(entries);
    test::EventRecorder events;
    install();
    EXPECT_TRUE(ready());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(test::readFile(packFolder() + "pics/" + std::to_string(i) + ".png"), std::string(30000 + i, static_cast<char>('a' + i)));
    ASSERT_EQ(events.named("pack_unpacked").size(), 1u);
    const VariantMap unpacked = events.named("pack_unpacked")[0].fields;
    // Twelve pictures and the version file make 13; the folder entry "Male/" is not counted. As
    // many were streamed as there are files, so none had to be taken from the finished archive.
    EXPECT_EQ(unpacked.at("files").asInt(), 13);
    EXPECT_EQ(unpacked.at("streamed").asInt(), 13);
    EXPECT_FALSE(unpacked.at("again").asBool());
    EXPECT_EQ(unpacked.count("stopped"), 0u) << toJsonText(Variant(unpacked));
}

TEST_P(StreamedExtractionTest, WhatTheCentralDirectoryDoesNotConfirmIsNeitherKeptNorInstalled)
{
    const std::string version { "UpdateVersion.plist" };
    const std::string good = test::zipBytes({ { "a.txt", "the data" }, { version, kVersionFile } });
    struct Case {
        const char* what;
        std::string archive;
        bool installs;
        const char* line;
    };
    // A CRC that the data has, in the local header only: the stream writes the entry, the central
    // directory's CRC refuses it, and so does the whole-file extraction.
    std::string otherCrc = test::zipBytes({ { "a.txt", "the data", false }, { version, kVersionFile } });
    {
        test::ZipBytesEntry lying("a.txt", "the data");
        // The false CRC goes into both headers of this entry. The correct four bytes are then
        // copied into the local header from the good archive, which leaves the central directory
        // as the only one in the wrong.
        lying.declaredCrc = 0x12345678u;
        otherCrc = test::zipBytes({ lying, { version, kVersionFile } });
        otherCrc = withLocalHeaderBytes(otherCrc, kLocalCrc, good.substr(kLocalCrc, 4));
    }
    // When only a local header is wrong, the central directory is still right, so the pack
    // installs from the whole archive. When the central directory is wrong, no second reading can
    // help. An empty line means that no particular log text is required.
    const Case cases[] = {
        { "a local name the central directory does not give", withLocalHeaderBytes(good, kLocalName, "z"), true,
          "it is unpacked again from the whole archive" },
        { "a local CRC the data does not have", withLocalHeaderBytes(good, kLocalCrc, "\x01\x02\x03\x04"), true, "" },
        { "a local CRC the central directory contradicts", otherCrc, false, "fails its CRC check" },
    };
    for (const auto& row : cases) {
        Utility::isZipError = false;
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, false);
        // The cases share one pack folder, so an a.txt from an earlier round would hide a failed
        // install or break the case that expects none.
        fs::remove_all(packFolder());
        test::EventRecorder events;
        arrive({ row.archive });
        EXPECT_EQ(ready(), row.installs) << row.what << ": " << test::logText(events);
        EXPECT_EQ(Utility::isZipError, !row.installs) << row.what;
        EXPECT_FALSE(fs::exists(packFolder() + "z.txt")) << row.what;
        EXPECT_EQ(fs::exists(packFolder() + "a.txt"), row.installs) << row.what;
        if (row.installs) {
            EXPECT_EQ(test::readFile(packFolder() + "a.txt"), "the data") << row.what;
        }
        EXPECT_FALSE(fs::exists(world.dir().file("Raro.new"))) << row.what;
        if (*row.line) {
            EXPECT_TRUE(test::logged(events, row.line)) << row.what << ": " << test::logText(events);
        }
    }
}

TEST_P(StreamedExtractionTest, EntriesTheStreamCannotFollowAndACopyBegunAgainAreUnpackedFromTheWholeArchive)
{
    test::ZipBytesEntry described("b.txt", std::string(5000, 'b'), true);
    // The entry's sizes come after its deflated data, so they are unknown when its header arrives
    // and the stream stops there.
    described.descriptor = true;
    test::writeFile(zipPath(), test::zipBytes({ { "a.txt", "first" }, described, { "c.txt", "third" }, { "UpdateVersion.plist", kVersionFile } }));
    test::EventRecorder events;
    install();
    EXPECT_TRUE(ready());
    EXPECT_EQ(test::readFile(packFolder() + "b.txt"), std::string(5000, 'b'));
    EXPECT_EQ(test::readFile(packFolder() + "c.txt"), "third");
    ASSERT_EQ(events.named("pack_unpacked").size(), 1u);
    // Only a.txt was streamed. The stream does not resume at c.txt, though that entry's own header
    // is complete, so everything from b.txt onwards comes from the finished archive.
    EXPECT_EQ(events.named("pack_unpacked")[0].fields.at("streamed").asInt(), 1);
    EXPECT_EQ(events.named("pack_unpacked")[0].fields.at("stopped").asString(), "an entry whose sizes follow its data");

    // Half of an older copy, then the file begun again with the server's new copy.
    const std::string older = test::zipBytes({ { "old.txt", std::string(20000, 'o') }, { "a.txt", "older" } });
    const std::string newer = test::zipBytes({ { "a.txt", "newer" }, { "UpdateVersion.plist", kVersionFile } });
    test::EventRecorder again;
    // old.txt is stored, so half of the archive, a little over 10000 bytes, ends inside its 20000
    // bytes. The stream is then in the middle of an entry when the file begins again, and nothing
    // of the older copy may reach the pack.
    arrive({ older.substr(0, older.size() / 2), newer });
    EXPECT_TRUE(ready());
    EXPECT_EQ(test::readFile(packFolder() + "a.txt"), "newer");
    EXPECT_FALSE(fs::exists(packFolder() + "old.txt"));
    ASSERT_EQ(again.named("pack_unpacked").size(), 1u);
    EXPECT_TRUE(again.named("pack_unpacked")[0].fields.at("again").asBool()) << toJsonText(Variant(again.named("pack_unpacked")[0].fields));
}

// Removing a large download frees its cached pages in the call that lets go of its last
// descriptor: that is to be the removal itself, on a worker, not the stream's end on the main thread.
TEST(ZipStreamTest, TheStreamLetsGoOfTheDownloadOnceItsWorkersHaveEnded)
{
    test::TempDir dir;
    const std::string part = dir.file("data.zip.part");
    const std::string bytes = test::zipBytes({ { "a.txt", "the data" }, { "b.txt", std::string(3000, 'b'), true } });
    test::writeFile(part, bytes);
    fs::create_directories(dir.file("out"));
    auto watch = std::make_shared<DownloadWatch>();
    // All bytes are announced before the stream is made, so it never has to wait for an arrival.
    watch->setHeld(static_cast<long long>(bytes.size()));
    // On Linux each entry in this folder is a link to the file that a descriptor has open.
    // Descriptors can vanish during the walk, and the error code turns a failed read into a path
    // that does not match instead of an exception.
    auto heldOpen = [&] {
        for (const auto& link : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (fs::read_symlink(link.path(), error) == part)
                return true;
        }
        return false;
    };
    ZipStream stream(part, watch, dir.file("out"), InspectOptions(), 2);
    // Shows that the check does find the open file; without this, the last expectation would also
    // pass if the paths never matched.
    EXPECT_TRUE(heldOpen());
    stream.downloadEnded();
    const StreamedEntries streamed = stream.finish();
    EXPECT_TRUE(streamed.reachedEnd);
    EXPECT_EQ(streamed.files.size(), 2u);
    // The stream is still in scope, so the descriptor must have been closed by the end of finish()
    // and not by the destructor.
    EXPECT_FALSE(heldOpen());
}

INSTANTIATE_TEST_SUITE_P(Arrivals, StreamedExtractionTest, ::testing::Values(Arrival::InPieces),
                         [](const ::testing::TestParamInfo<Arrival>&) { return "InPieces"; });

// The generator puts a readable word into the test names where the parameter's index would
// otherwise stand. Such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Arrivals, ExtractionTest, ::testing::Values(Arrival::Whole, Arrival::InPieces),
                         [](const ::testing::TestParamInfo<Arrival>& info) { return info.param == Arrival::Whole ? "Whole" : "InPieces"; });

// The shape of the text alone decides, with no look at the disk: a dot in the last part makes it a
// file. So "a.b/c" is a directory despite its earlier dot, and so are an empty path and one ending
// in a slash.
TEST(PathShapeTest, IsDirectoryKeepsItsMeaning)
{
    EXPECT_TRUE(httpDownloader::isDirectory(""));
    EXPECT_TRUE(httpDownloader::isDirectory("abc"));
    EXPECT_TRUE(httpDownloader::isDirectory("a.b/c"));
    EXPECT_TRUE(httpDownloader::isDirectory("Raro/images/"));
    EXPECT_FALSE(httpDownloader::isDirectory("a/b.c"));
}

TEST(FormValueTest, ValuesArePercentEncodedAndPlainValuesStayAsTheyAre)
{
    EXPECT_EQ(httpDownloader::formValue("14"), "14");
    EXPECT_EQ(httpDownloader::formValue("2.1.5"), "2.1.5");
    // An ampersand or equals sign left as it is would end the value and start a second form field,
    // here gameId. A space becomes %20 and a real plus sign %2B, because form decoding reads a
    // bare plus as a space.
    EXPECT_EQ(httpDownloader::formValue("1.0&gameId=99"), "1.0%26gameId%3D99");
    EXPECT_EQ(httpDownloader::formValue("a b+c"), "a%20b%2Bc");
}

}
