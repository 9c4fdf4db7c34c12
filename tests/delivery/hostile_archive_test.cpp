#include "engine/services/archive_extractor.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/promo/more_apps_handler.h"
#include "tests/support/test_world.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace raro;
using namespace raro::app;
namespace fs = std::filesystem;

namespace {

// AddressSanitizer keeps freed memory in quarantine, so a process's peak says nothing about our
// use there: the bound is checked in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakIsOurs = false;
#else
constexpr bool kPeakIsOurs = true;
#endif

const std::string kVersion = R"(<plist version="1.0"><dict><key>results</key><array><dict><key>Platform</key><string>all</string>
<key>Version</key><string>1.0</string></dict></array></dict></plist>)";

// A zip written byte by byte, stored entries only, so that names and offsets can be anything:
// NUL bytes in names, duplicate names, central entries that share one body.
struct RawEntry {
    std::string name;
    std::string data;
    int sharesBodyOf { -1 }; // index of an earlier entry whose local header this one points at
};

void put16(std::string& out, unsigned value) { out += static_cast<char>(value & 0xff); out += static_cast<char>((value >> 8) & 0xff); }
void put32(std::string& out, unsigned long value) { put16(out, value & 0xffff); put16(out, (value >> 16) & 0xffff); }

std::string rawZip(const std::vector<RawEntry>& entries)
{
    std::string out, central;
    std::vector<unsigned long> offsets;
    for (const auto& entry : entries) {
        unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
        unsigned long offset = entry.sharesBodyOf >= 0 ? offsets[static_cast<std::size_t>(entry.sharesBodyOf)] : out.size();
        offsets.push_back(offset);
        if (entry.sharesBodyOf < 0) {
            put32(out, 0x04034b50); put16(out, 20); put16(out, 0); put16(out, 0); put16(out, 0); put16(out, 0);
            put32(out, crc); put32(out, entry.data.size()); put32(out, entry.data.size());
            put16(out, static_cast<unsigned>(entry.name.size())); put16(out, 0);
            out += entry.name + entry.data;
        }
        put32(central, 0x02014b50); put16(central, 20); put16(central, 20); put16(central, 0); put16(central, 0);
        put16(central, 0); put16(central, 0); put32(central, crc); put32(central, entry.data.size()); put32(central, entry.data.size());
        put16(central, static_cast<unsigned>(entry.name.size())); put16(central, 0); put16(central, 0); put16(central, 0); put16(central, 0);
        put32(central, 0); put32(central, offset);
        central += entry.name;
    }
    unsigned long centralAt = out.size();
    out += central;
    put32(out, 0x06054b50); put16(out, 0); put16(out, 0); put16(out, static_cast<unsigned>(entries.size()));
    put16(out, static_cast<unsigned>(entries.size())); put32(out, central.size()); put32(out, centralAt); put16(out, 0);
    return out;
}

struct Outcome {
    bool ready;
    bool zipError;
    double seconds;
    double peakMegabytes;
};

// Extracts the pack at writable + "data.zip" in a child process and reports what it left.
Outcome extractInChild(const test::WritableWorld& world)
{
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        httpDownloader::getInstance()->readZipandExtract();
        _exit((Utility::getboolDefaults(PrefKey::isDownloadsuccess) ? 1 : 0) | (Utility::isZipError ? 2 : 0));
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    (void)world;
    Outcome outcome;
    outcome.ready = WIFEXITED(status) && (WEXITSTATUS(status) & 1);
    outcome.zipError = WIFEXITED(status) && (WEXITSTATUS(status) & 2);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return outcome;
}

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

TEST(HostileArchiveTest, EveryHostileArchiveLeavesThePackNotReadyOrCompleteAndNothingOutside)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& zipPath)> make;
        bool ready; // only a complete pack may be reported ready; libzip's consistency check refuses
                    // duplicate names and entries that share a body, as a corrupt zip
    };
    const std::string longName(5000, 'n');
    const std::vector<Case> cases = {
        { "traversal spellings", [](const std::string& p) {
              test::writeFile(p, rawZip({ { "../x", "1" }, { "a/../../x", "2" }, { "/abs-x", "3" }, { "..\\x", "4" }, { "C:\\x", "5" },
                                          { "C:/x", "6" }, { "UpdateVersion.plist", kVersion } })); }, true },
          { "NUL in a name", [](const std::string& p) { test::writeFile(p, rawZip({ { std::string("ok.txt\0/../../x", 15), "7" }, { "UpdateVersion.plist", kVersion } })); }, true },
          { "over-long name", [&](const std::string& p) { test::writeFile(p, rawZip({ { longName, "8" }, { "UpdateVersion.plist", kVersion } })); }, false },
          { "duplicate names", [](const std::string& p) { test::writeFile(p, rawZip({ { "a.txt", "first" }, { "a.txt", "second" }, { "UpdateVersion.plist", kVersion } })); }, false },
          { "entries sharing one body", [](const std::string& p) {
                test::writeFile(p, rawZip({ { "body.bin", std::string(100000, 'z') }, { "copy1.bin", std::string(100000, 'z'), 0 },
                                            { "copy2.bin", std::string(100000, 'z'), 0 }, { "UpdateVersion.plist", kVersion } })); }, false },
          { "truncated central directory", [](const std::string& p) {
                std::string bytes = rawZip({ { "a.txt", "abc" }, { "UpdateVersion.plist", kVersion } });
                test::writeFile(p, bytes.substr(0, bytes.size() - 30)); }, false },
          { "CRC mismatch", [](const std::string& p) {
                std::string bytes = rawZip({ { "UpdateVersion.plist", kVersion }, { "a.txt", "payload-payload" } });
                bytes[bytes.find("payload-payload")] = 'X';
                test::writeFile(p, bytes); }, false },
          { "declared size differs", [](const std::string& p) {
                std::string bytes = rawZip({ { "UpdateVersion.plist", kVersion }, { "a.txt", "twelve bytes" } });
                bytes[bytes.rfind(std::string("\x50\x4b\x01\x02", 4)) + 24] = 5; // the central entry of a.txt says 5 bytes
                test::writeFile(p, bytes); }, false },
          { "empty archive", [](const std::string& p) { test::writeFile(p, rawZip({})); }, false },
          { "not a zip", [](const std::string& p) { test::writeFile(p, "<html>502 Bad Gateway</html>"); }, false },
    };
    for (const auto& row : cases) {
        test::WritableWorld world;
        row.make(world.dir().file("data.zip"));
        Outcome outcome = extractInChild(world);
        EXPECT_EQ(outcome.ready, row.ready) << row.what;
        EXPECT_EQ(outcome.zipError, !row.ready) << row.what;
        EXPECT_TRUE(outside(world).empty()) << row.what << ": " << (outside(world).empty() ? "" : outside(world)[0]);
        EXPECT_FALSE(fs::exists("/abs-x"));
    }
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
              const std::string zeros(256u << 20, '\0');
              zip_file_add(archive, "zeros.bin", zip_source_buffer(archive, zeros.data(), zeros.size(), 0), 0);
              const std::string version = kVersion;
              zip_file_add(archive, "UpdateVersion.plist", zip_source_buffer(archive, version.data(), version.size(), 0), 0);
              zip_close(archive); } },
        { "20,000 tiny entries", [](const std::string& p) {
              std::vector<pack::ZipEntry> entries;
              for (int i = 0; i < 20000; ++i)
                  entries.push_back({ "d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".txt", "x" });
              entries.push_back({ "UpdateVersion.plist", kVersion });
              std::string error;
              pack::writeZip(p, entries, error); } },
    };
    for (const auto& row : cases) {
        test::WritableWorld world;
        // Made in a child of its own, so the test process never holds the archive's contents and
        // the extracting child's peak is its own.
        pid_t maker = fork();
        if (maker == 0) {
            row.make(world.dir().file("data.zip"));
            _exit(0);
        }
        waitpid(maker, nullptr, 0);
        Outcome outcome = extractInChild(world);
        EXPECT_TRUE(outcome.ready) << row.what;
        if (kPeakIsOurs) {
            EXPECT_LE(outcome.peakMegabytes, 64) << row.what; // the child's peak, whatever the archive holds
        }
        std::printf("%s: ready, %.2f s, peak %.1f MB\n", row.what, outcome.seconds, outcome.peakMegabytes);
    }
}

TEST(HostileArchiveTest, ThePicturesArchiveFollowsTheSameRules)
{
    test::WritableWorld world;
    test::writeFile(world.dir().file(MoreAppsHandler::kPicturesArchive),
                    rawZip({ { "ok.png", "p" }, { "../../x.png", "x" }, { "C:\\y.png", "y" }, { "/abs-pic.png", "z" } }));
    MoreAppsHandler::readZipandExtract();
    EXPECT_EQ(test::readFile(Utility::getCachepath() + "MoreApps/ok.png"), "p");
    EXPECT_TRUE(outside(world).empty());
    EXPECT_FALSE(fs::exists("/abs-pic.png"));
}

}
