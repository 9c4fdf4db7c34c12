/*
 * Unpacks damaged or misleading zip files with the app's own extraction code and checks what is
 * left on disk and in the log. The content pack tests run each extraction in a forked child, which
 * reports back through its exit status, its resource usage and, where a path is given, a log file,
 * because nothing it changes in memory reaches the parent. The first two tests run each archive
 * with one worker and with four and require equal folder trees. The pictures archive tests run in
 * the test process itself. Each run gets a fresh writable world, so no files carry over.
 */
#include "engine/services/archive_extractor.h"
#include "engine/services/key_value_store.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/promo/more_apps_handler.h"
#include "tests/support/test_world.h"
#include "tests/support/zip_bytes.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <malloc.h>
#include <filesystem>
#include <map>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace raro;
using namespace raro::app;
namespace fs = std::filesystem;

namespace {

// AddressSanitizer keeps freed memory in quarantine, and an emulated process's peak is the
// emulator's too, so a process's peak says nothing about our use there: the bound is checked in
// the plain native builds. GCC names ASan with a macro, clang with __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define RARO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Nested instead of joined to the line above with &&: a preprocessor without __has_feature could
// not parse the call, even behind a false defined().
#define RARO_UNDER_ASAN 1
#endif
#endif
#if defined(RARO_UNDER_ASAN) || defined(RARO_EMULATED)
// Turns off only the memory bound of the streaming test. The extraction still runs in these builds
// and must still end ready.
constexpr bool kPeakIsOurs = false;
#else
constexpr bool kPeakIsOurs = true;
#endif

// Every archive below that is expected to install carries this as UpdateVersion.plist.
const std::string kVersion = R"(<plist version="1.0"><dict><key>results</key><array><dict><key>Platform</key><string>all</string>
<key>Version</key><string>1.0</string></dict></array></dict></plist>)";

// All that the parent learns of a child's run apart from the log: two flags from the exit status,
// the wall time around fork and wait, and the peak resident memory the kernel counted for that
// child.
struct Outcome {
    bool ready;
    bool zipError;
    double seconds;
    double peakMegabytes;
};

// Extracts the pack at writable + "data.zip" in a child process with that many workers and
// reports what it left; the log lines go to logPath.
Outcome extractInChild(unsigned workers, const std::string& logPath = "")
{
    // Taken before the trim and the fork, so the reported seconds include both.
    auto start = std::chrono::steady_clock::now();
    // The child starts with this process's pages resident: the heap earlier tests of the run freed
    // goes back first, so the child's peak is the extraction's, not theirs.
    malloc_trim(0);
    // Only the calling thread lives on in a forked child. A lock held by another thread at that
    // moment would stay locked there for good, and the extraction could hang on it.
    pid_t child = test::forkWhenOtherThreadsSleep();
    if (child == 0) {
        KeyValueStore::destroyInstance(); // opened again in this child's writable folder
        setExtractionWorkers(workers);
        // Has to exist before the extraction starts, or the lines logged early would be missing
        // from the report.
        test::EventRecorder events;
        httpDownloader::getInstance()->readZipandExtract();
        if (!logPath.empty())
            test::writeFile(logPath, test::logText(events));
        // _exit skips the destructors and exit handlers, which belong to the parent's test run,
        // and keeps the child from going on with the remaining tests. Bit 0 is the ready flag and
        // bit 1 the zip error: a refused archive over a kept pack gives 1 | 2 = 3.
        _exit((Utility::getboolDefaults(PrefKey::isDownloadsuccess) ? 1 : 0) | (Utility::isZipError ? 2 : 0));
    }
    int status = 0;
    struct rusage usage {};
    // wait4 and not waitpid, because it also returns the usage of exactly this child. getrusage
    // with RUSAGE_CHILDREN would give the largest peak of all children waited for so far.
    wait4(child, &status, 0, &usage);
    Outcome outcome;
    // A child killed by a signal has no exit status, so both flags read false and a crash shows up
    // as not ready.
    outcome.ready = WIFEXITED(status) && (WEXITSTATUS(status) & 1);
    outcome.zipError = WIFEXITED(status) && (WEXITSTATUS(status) & 2);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linux counts ru_maxrss in kilobytes: 65536 becomes 64.0.
    outcome.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return outcome;
}

// Every file under folder with its contents, links not followed.
std::map<std::string, std::string> treeOf(const std::string& folder)
{
    // Keyed by relative path, so the order in which the file system lists entries does not matter
    // when two trees are compared. Folders and links are recorded by a marker, so an extra empty
    // folder also makes trees differ. A folder that does not exist gives an empty map.
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        tree[fs::relative(it->path(), folder).generic_string()] = it->is_symlink() ? "<link>" : it->is_directory() ? "<folder>" : test::readFile(it->path().string());
    return tree;
}

// Lists what lies in the world's folder but belongs to neither the pack, the preferences nor the
// archive. The names match by prefix, so "Raro.new" and "Raro.old" pass as "Raro" and callers must
// check for them by name.
std::vector<std::string> outside(const test::WritableWorld& world)
{
    std::vector<std::string> strays;
    for (const auto& item : fs::recursive_directory_iterator(world.dir().path())) {
        std::string path = fs::relative(item.path(), world.dir().path()).generic_string();
        if (path.rfind("Raro", 0) != 0 && path.rfind("preferences", 0) != 0 && path != "data.zip")
            strays.push_back(path);
    }
    return strays;
}

// Every row starts from an installed old pack with its flag set and ends in one of two states: the
// new pack complete, or the old one untouched. The row says which, and both worker counts must
// agree.
TEST(HostileArchiveTest, EveryHostileArchiveIsSkippedOrRefusedWithItsLineAndLeavesNothingPartialOrOutside)
{
    struct Case {
        const char* what;
        std::function<std::string()> make;
        bool installs;        // replaces the old pack; any other keeps it and its flag
        std::string line;     // in the log
        std::vector<std::string> absent; // in the pack folder afterwards
    };
    const test::ZipBytesEntry version("UpdateVersion.plist", kVersion);
    // Far above the 255 bytes that the expected log line gives as the limit for one part of a
    // name.
    const std::string longName(5000, 'n');
    // Both copies refer to entry 0, body.bin. The version entry is there as well, which leaves the
    // overlap as the only thing wrong with this archive.
    auto sharing = [&] {
        test::ZipBytesEntry copy("copy1.bin", std::string(100000, 'z'));
        copy.sharesBodyOf = 0;
        test::ZipBytesEntry again("copy2.bin", std::string(100000, 'z'));
        again.sharesBodyOf = 0;
        return test::zipBytes({ { "body.bin", std::string(100000, 'z') }, copy, again, version });
    };
    // The text is 12 bytes long and the entry declares 5, so the mismatch can show only while the
    // data is being read.
    auto lyingSize = [&] {
        test::ZipBytesEntry entry("a.txt", "twelve bytes");
        entry.declaredSize = 5;
        return test::zipBytes({ version, entry });
    };
    // An empty line means that nothing at all may be logged. The first row looks for the log line
    // of just one of its six names; where the files land is left to the checks on the file system.
    const std::vector<Case> cases = {
        { "traversal spellings", [&] { return test::zipBytes({ { "../x", "1" }, { "a/../../x", "2" }, { "/abs-x", "3" }, { "..\\x", "4" }, { "C:\\x", "5" },
                                                               { "C:/x", "6" }, version }); },
          true, "archive: skipped the entry 'a/../../x' (outside the folder)", {} },
        // A NUL cannot stand in a file name: the whole name is refused, not cut at the NUL.
        { "NUL in a name", [&] { return test::zipBytes({ { std::string("ok.txt\0/../../x", 15), "7" }, version }); },
          true, "archive: skipped the entry 'ok.txt?/../../x' (a NUL byte in the name)", { "ok.txt" } },
        { "over-long name", [&] { return test::zipBytes({ { longName, "8" }, version }); },
          true, "(a name part longer than 255 bytes)", {} },
        { "duplicate names: the last is written", [&] { return test::zipBytes({ { "a.txt", "first" }, { "a.txt", "second" }, version }); },
          true, "archive: the entry 'a.txt' is replaced by a later entry of the same name", {} },
        { "entries sharing one body", sharing, false, "archive: refused: the entries 'body.bin' and 'copy1.bin' overlap", { "body.bin" } },
        { "truncated central directory", [&] {
              // Without a comment, the end record of a zip takes 22 bytes, so cutting 30 removes
              // it and the tail of the directory before it, while the entries' data stays whole.
              std::string bytes = test::zipBytes({ { "a.txt", "abc" }, version });
              return bytes.substr(0, bytes.size() - 30); },
          false, "zip file corrupt", { "a.txt" } },
        { "CRC mismatch", [&] {
              // Changed after the archive is built, so the recorded CRC still belongs to the old
              // text. One letter replaces another, which keeps sizes and offsets right. The search
              // needs the body stored uncompressed; otherwise the text would not be found.
              std::string bytes = test::zipBytes({ version, { "a.txt", "payload-payload" } });
              bytes[bytes.find("payload-payload")] = 'X';
              return bytes; },
          false, "content pack: extraction failed: the entry 'a.txt' fails its CRC check", { "a.txt" } },
        { "declared size differs", lyingSize, false, "content pack: extraction failed: the entry 'a.txt' holds more than its declared 5 bytes", { "a.txt" } },
        { "empty archive", [] { return test::zipBytes({}); }, false, "", {} },
        { "not a zip", [] { return std::string("<html>502 Bad Gateway</html>"); }, false, "zip file corrupt", {} },
    };
    for (const auto& row : cases) {
        std::map<std::string, std::string> trees[2];
        for (unsigned workers : { 1u, 4u }) {
            const std::string what = std::string(row.what) + " (" + std::to_string(workers) + " workers)";
            test::WritableWorld world;
            test::TempDir report;
            KeyValueStore::destroyInstance(); // the store of this world, not of the last one
            // The child drops its copy of the store and opens it again, so this flag has to come
            // back from the writable folder.
            Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
            test::writeFile(Utility::getCachepath() + "old/pack.json", "old");
            test::writeFile(world.dir().file("data.zip"), row.make());
            Outcome outcome = extractInChild(workers, report.file("log"));
            const std::string log = test::readFile(report.file("log"));
            // Expected in both kinds of row: a refused archive leaves the flag set above. It is
            // zipError that tells refusal from installation.
            EXPECT_TRUE(outcome.ready) << what;
            EXPECT_EQ(outcome.zipError, !row.installs) << what;
            EXPECT_NE(log.find(row.line), std::string::npos) << what << ": " << log;
            // Searching for an empty string succeeds in any log, so the check above proves nothing
            // for such a row.
            if (row.line.empty()) {
                EXPECT_EQ(log, "") << what;
            }
            // Gone after an installation, since the new pack replaces the old folder and is not
            // merged into it.
            EXPECT_EQ(fs::exists(Utility::getCachepath() + "old/pack.json"), !row.installs) << what;
            EXPECT_FALSE(fs::exists(world.dir().file("Raro.new"))) << what;
            EXPECT_FALSE(fs::exists(world.dir().file("Raro.old"))) << what;
            // symlink_status looks at the path itself, so even a dangling link left under that
            // name counts as existing.
            for (const auto& path : row.absent)
                EXPECT_FALSE(fs::exists(fs::symlink_status(Utility::getCachepath() + path))) << what << ": " << path;
            EXPECT_FALSE(fs::exists(world.dir().file("data.zip"))) << what;
            EXPECT_TRUE(outside(world).empty()) << what << ": " << (outside(world).empty() ? "" : outside(world)[0]);
            // Lies at the root of the file system, where outside() does not look.
            EXPECT_FALSE(fs::exists("/abs-x"));
            trees[workers == 1 ? 0 : 1] = treeOf(Utility::getCachepath());
        }
        // The old pack or the new one, the same whichever path wrote it.
        EXPECT_TRUE(trees[0] == trees[1]) << row.what << ": the parallel extraction wrote something else";
    }
}

TEST(HostileArchiveTest, TheParallelExtractionWritesExactlyWhatTheSingleThreadedOneDoes)
{
    // Many entries of every size and both methods, folders in any order, duplicates and skips.
    std::vector<test::ZipBytesEntry> entries;
    // The fixed seed makes the archive the same on every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int i = 0; i < 400; ++i) {
        // Ten of the 400 entries, those with i divisible by 40, may reach almost 2,000,000 bytes;
        // the others stay below 20,000. Large and small entries thus compete for the workers.
        std::string data(static_cast<std::size_t>(random() % (i % 40 == 0 ? 2000000 : 20000)), '\0');
        for (auto& c : data)
            c = static_cast<char>(random() % 7 == 0 ? random() : 'a' + i % 26);
        test::ZipBytesEntry entry("d" + std::to_string(i % 13) + "/e" + std::to_string(i % 7) + "/f" + std::to_string(i % 350) + ".bin", data, i % 3 != 0);
        // The remainders by 3 and by 5 vary independently, so each method occurs with and without
        // a descriptor: i = 15 and 3 for one, i = 5 and 1 for the other.
        entry.descriptor = i % 5 == 0;
        entries.push_back(entry);
        if (i % 50 == 0)
            entries.push_back({ "d" + std::to_string(i % 13) + "/", "" });
    }
    entries.push_back({ "../escape.bin", "x" });
    entries.push_back({ "UpdateVersion.plist", kVersion });
    const std::string archive = test::zipBytes(entries);
    std::map<std::string, std::string> trees[2];
    std::string logs[2];
    for (unsigned workers : { 1u, 4u }) {
        test::WritableWorld world;
        test::TempDir report;
        test::writeFile(world.dir().file("data.zip"), archive);
        Outcome outcome = extractInChild(workers, report.file("log"));
        // Nothing sets the flag beforehand here, unlike in the test above, so ready means that
        // this archive was installed.
        EXPECT_TRUE(outcome.ready) << workers;
        trees[workers == 1 ? 0 : 1] = treeOf(Utility::getCachepath());
        logs[workers == 1 ? 0 : 1] = test::readFile(report.file("log"));
    }
    EXPECT_EQ(trees[0].size(), trees[1].size());
    EXPECT_TRUE(trees[0] == trees[1]);
    // Compares the order of the lines too, so the workers must not let their timing show in the
    // log.
    EXPECT_EQ(logs[0], logs[1]);
    // Two empty trees would also be equal. With 400 file entries, a count above 300 shows that the
    // pack really was unpacked.
    EXPECT_GT(trees[0].size(), 300u);
}

TEST(HostileArchiveTest, AHugeEntryAndManyTinyOnesStreamInBoundedMemory)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    };
    const std::vector<Case> cases = {
        { "256 MiB of zeros", [](const std::string& p) {
              int code = 0;
              zip_t* archive = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
              // libzip does not copy this buffer and reads it only in zip_close, so the string
              // must live until then. It holds 268,435,456 bytes.
              const std::string zeros(256u << 20, '\0');
              zip_file_add(archive, "zeros.bin", zip_source_buffer(archive, zeros.data(), zeros.size(), 0), 0);
              const std::string version = kVersion;
              zip_file_add(archive, "UpdateVersion.plist", zip_source_buffer(archive, version.data(), version.size(), 0), 0);
              zip_close(archive); } },
        { "20,000 tiny entries", [](const std::string& p) {
              // Spreads the files over 100 folders of 200 each: i = 12345 becomes d45/f12345.txt.
              std::vector<pack::ZipEntry> entries;
              for (int i = 0; i < 20000; ++i)
                  entries.push_back({ "d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".txt", "x" });
              entries.push_back({ "UpdateVersion.plist", kVersion });
              // A failed write shows as an archive that is not ready.
              (void)pack::writeZip(p, entries); } },
    };
    for (const auto& row : cases) {
        test::WritableWorld world;
        // Made in a child of its own, so the test process never holds the archive's contents and
        // the extracting child's peak is its own.
        pid_t maker = test::forkWhenOtherThreadsSleep();
        if (maker == 0) {
            row.make(world.dir().file("data.zip"));
            _exit(0);
        }
        // The status is not read: a maker that died leaves no usable archive, and the ready check
        // below fails.
        waitpid(maker, nullptr, 0);
        Outcome outcome = extractInChild(0);
        EXPECT_TRUE(outcome.ready) << row.what;
        // The bound is a quarter of the zeros entry, so an extraction that held that entry whole
        // in memory would exceed it.
        if (kPeakIsOurs) {
            EXPECT_LE(outcome.peakMegabytes, 64) << row.what; // the child's peak, whatever the archive holds
        }
        std::printf("%s: ready, %.2f s, peak %.1f MB\n", row.what, outcome.seconds, outcome.peakMegabytes);
    }
}

TEST(HostileArchiveTest, ThePicturesArchiveFollowsTheSameRules)
{
    // The pictures go to MoreApps inside the pack folder, so "../../x.png" would land beside the
    // pack folder, where outside() sees it. The good picture comes first and must still be
    // written.
    test::WritableWorld world;
    test::writeFile(world.dir().file(MoreAppsHandler::kPicturesArchive),
                    test::zipBytes({ { "ok.png", "p" }, { "../../x.png", "x" }, { "C:\\y.png", "y" }, { "/abs-pic.png", "z" } }));
    MoreAppsHandler::readZipandExtract();
    EXPECT_EQ(test::readFile(Utility::getCachepath() + "MoreApps/ok.png"), "p");
    EXPECT_TRUE(outside(world).empty());
    EXPECT_FALSE(fs::exists("/abs-pic.png"));
}

TEST(HostileArchiveTest, ThePicturesArchiveWritesTopLevelPicturesOnlyAndSkipsWhatCannotBeOpened)
{
    test::WritableWorld world;
    // Must be gone afterwards: the exact comparison below leaves no room for pictures of an
    // earlier archive.
    test::writeFile(Utility::getCachepath() + "MoreApps/old.png", "old");
    test::writeFile(world.dir().file(MoreAppsHandler::kPicturesArchive),
                    test::zipBytes({ { "a.png/", "" }, { "a.png", "A", true }, { "sub/b.png", "B" }, { "sub/", "" }, { "z.png", "Z" } }));
    test::EventRecorder events;
    MoreAppsHandler::readZipandExtract();
    // If the folder entry "a.png/" were created, the file a.png after it could not be written.
    // z.png stands last to show that the skipped entries do not end the run.
    EXPECT_EQ(treeOf(Utility::getCachepath() + "MoreApps"), (std::map<std::string, std::string> { { "a.png", "A" }, { "z.png", "Z" } }));
    EXPECT_TRUE(test::logged(events, "archive: skipped the entry 'a.png/' (a folder)"));
    EXPECT_TRUE(test::logged(events, "archive: skipped the entry 'sub/b.png' (inside a folder)"));
    EXPECT_FALSE(fs::exists(world.dir().file(MoreAppsHandler::kPicturesArchive)));
}

TEST(HostileArchiveTest, ThePicturesGoNowhereWhenThePackFolderIsALink)
{
    test::WritableWorld world;
    test::TempDir elsewhere;
    // The link's target lies outside the world, so anything written through the link would turn up
    // there.
    fs::create_symlink(elsewhere.path(), world.dir().file("Raro"));
    test::writeFile(world.dir().file(MoreAppsHandler::kPicturesArchive), test::zipBytes({ { "a.png", "A" } }));
    test::EventRecorder events;
    MoreAppsHandler::readZipandExtract();
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_TRUE(test::logged(events, "is not a folder of the app's own; nothing is unpacked below it")) << test::logText(events);
}

}
