// A content update over an installed pack, run by raro-sim: archives that fail late, a full disk,
// too little space for both packs, kills aimed by the trace at each step of the install, and the
// order in which the install reaches the disk. After each, an offline relaunch shows the old pack's
// screens, or the new pack's once the swap was complete.
#include "src/delivery/server_contract.h"
#include "tests/support/network_guard.h"
#include "tests/support/test_world.h"
#include "tests/support/zip_bytes.h"
#include "tools/devserver/demo_server.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace raro;
namespace fs = std::filesystem;
namespace ServerPath = raro::app::ServerContract::Path;

namespace {

const std::string kOldPack = std::string(RARO_DEMO_DIR) + "/HD/pack";
// The old pack lists this Beauty sub-category; the new one has another in its place.
const char* const kOldMark = "Posture";
const char* const kNewMark = "Balance";
const char* const kOldVersion = "1.0";
const char* const kNewVersion = "9.0";

std::string versionFile(const std::string& results)
{
    return "<plist version=\"1.0\"><dict><key>results</key>" + results + "</dict></plist>";
}

using Entries = std::vector<test::ZipBytesEntry>;

// The new pack: the demo pack with one sub-category renamed and version 9.0, deflated entry by
// entry; change alters it before it is written.
std::string newPackArchive(const std::function<void(Entries&)>& change = {})
{
    Entries entries;
    for (auto& file : pack::entriesOfTree(kOldPack)) {
        if (file.name.back() == '/')
            continue;
        if (file.name == "menu.json")
            file.contents.replace(file.contents.find(kOldMark), std::string(kOldMark).size(), kNewMark);
        if (file.name == "UpdateVersion.plist")
            file.contents = versionFile(std::string("<array><dict><key>Platform</key><string>all</string><key>Version</key><string>") + kNewVersion
                                        + "</string></dict></array>");
        entries.emplace_back(file.name, file.contents, true);
    }
    if (change)
        change(entries);
    return test::zipBytes(entries);
}

// Entries of filler, so that the extraction lasts long enough for a kill to land inside it.
void addFiller(Entries& entries)
{
    std::string filler(512 * 1024, '\0');
    for (int i = 0; i < 32; ++i) {
        unsigned state = 77u + static_cast<unsigned>(i);
        for (std::size_t k = 0; k < filler.size(); ++k) {
            state = state * 1103515245u + 12345u;
            filler[k] = k % 2 ? static_cast<char>(state >> 16) : static_cast<char>('a' + (k / 64 + i) % 26);
        }
        entries.emplace_back("filler" + std::to_string(i % 6) + "/f" + std::to_string(i) + ".bin", filler, true);
    }
}

std::vector<std::string> eventsOf(const std::string& trace, const std::string& event, const std::string& field)
{
    std::vector<std::string> values;
    for (const auto& line : test::readTrace(trace, event))
        values.push_back(line.count(field) ? line.at(field).asString() : "");
    return values;
}

bool contains(const std::vector<std::string>& values, const std::string& value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::size_t filesUnder(const std::string& folder)
{
    std::size_t count = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        count += it->is_regular_file(error);
    return count;
}

class PackUpdateTest : public ::testing::Test {
protected:
    PackUpdateTest() : server(dir.file("served"))
    {
        fs::create_directories(dir.file("served/HD"));
        fs::copy_file(std::string(RARO_DEMO_DIR) + "/moreapps.zip", dir.file("served/moreapps.zip"));
        server.setAnswer(ServerPath::levelUpdate, { 200, std::string("{\"version\":\"") + kNewVersion + "\"}" });
        EXPECT_TRUE(server.start(0));
        test::writeFile(dir.file("update.flow"), "wait_screen GetstartedScence 30\nwait_idle 60\n");
        test::writeFile(dir.file("forever.flow"), "frames 100000000\n");
        for (const char* mark : { kOldMark, kNewMark })
            test::writeFile(dir.file(std::string(mark) + ".flow"), std::string("wait_screen GetstartedScence 30\nshow MainMenu\ntap btn_Beauty\n")
                                                                       + "wait_screen Beauty 5\nassert_visible " + mark + "\n");
    }

    void serve(const std::string& archive) const { test::writeFile(dir.file("served/HD/data.zip"), archive); }

    // A launch over the old pack installed as a completed download leaves it; the content check
    // finds version 9.0 on the server and downloads the new pack.
    std::vector<std::string> update(const std::string& writable, const std::string& flow, const std::string& trace) const
    {
        return { RARO_SIM_PATH, "--writable", writable, "--install-pack", kOldPack, "--server", server.baseUrl(), "--store", test::failingServerUrl(),
                 "--flow", flow, "--trace", trace, "--timeout", "90" };
    }

    // A launch without a network, which must show the pack that mark names and hold it whole.
    void expectOfflineRelaunchShows(const std::string& writable, const char* mark, const std::string& what) const
    {
        auto relaunch = test::runProcess({ RARO_SIM_PATH, "--writable", writable, "--server", test::failingServerUrl(), "--flow",
                                           dir.file(std::string(mark) + ".flow"), "--timeout", "60" });
        EXPECT_EQ(relaunch.exitCode, 0) << what << ": " << relaunch.err;
        EXPECT_TRUE(test::storedBool(writable, "isDownloadsuccess")) << what;
        EXPECT_EQ(test::storedString(writable, "localVesrionNo"), mark == kOldMark ? kOldVersion : kNewVersion) << what;
        EXPECT_FALSE(fs::exists(writable + "/Raro.new")) << what;
        EXPECT_FALSE(fs::exists(writable + "/Raro.old")) << what;
    }

    test::TempDir dir;
    devserver::DemoServer server;
};

TEST_F(PackUpdateTest, AnUpdateThatFailsLateKeepsTheInstalledPackForAnOfflineRelaunch)
{
    const std::string refusedVersion = "content pack: refused: its \"UpdateVersion.plist\" is missing or lists no results";
    struct Case {
        const char* what;
        std::function<void(Entries&)> change;
        std::string line; // the install's log line; none for the good pack
        bool fullDisk;
    };
    auto entry = [](Entries& entries, const std::string& name) -> test::ZipBytesEntry& {
        return *std::find_if(entries.begin(), entries.end(), [&](const auto& held) { return held.name == name; });
    };
    const Case cases[] = {
        { "the good pack", {}, "", false },
        { "no version file", [](Entries& entries) { entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& held) {
                                                                     return held.name == "UpdateVersion.plist"; }), entries.end()); },
          refusedVersion, false },
        { "a version file that lists nothing", [&](Entries& entries) { entry(entries, "UpdateVersion.plist").data = versionFile("<array/>"); },
          refusedVersion, false },
        { "one entry with a wrong CRC", [&](Entries& entries) { entry(entries, "menu.json").declaredCrc = 12345; },
          "content pack: extraction failed: the entry 'menu.json' fails its CRC check", false },
        // Deflated to next to nothing, so the download stays far below the limit the entry meets.
        { "a full disk halfway", [](Entries& entries) { entries.insert(entries.begin() + 40, test::ZipBytesEntry("zeros.bin", std::string(6 << 20, '\0'), true)); },
          "content pack: extraction failed: the entry 'zeros.bin' cannot be written: File too large", true },
    };
    for (const auto& row : cases) {
        const std::string writable = dir.file(std::string("w-") + std::to_string(&row - cases));
        const std::string trace = writable + ".jsonl";
        serve(newPackArchive(row.change));
        std::vector<std::string> arguments = update(writable, dir.file("update.flow"), trace);
        if (row.fullDisk) {
            // No file may grow past 4 MiB (SIGXFSZ ignored, so a write past it fails with EFBIG).
            arguments.insert(arguments.begin(), { "/bin/bash", "-c", "trap '' XFSZ; ulimit -f 4096; exec \"$0\" \"$@\"" });
        }
        auto run = test::runProcess(arguments, 120);
        EXPECT_EQ(run.exitCode, 0) << row.what << ": " << run.err;
        const auto logged = eventsOf(trace, "log", "text");
        const auto steps = eventsOf(trace, "install", "step");
        if (row.line.empty()) {
            EXPECT_TRUE(contains(steps, "done")) << row.what;
        } else {
            EXPECT_TRUE(contains(logged, row.line)) << row.what;
            EXPECT_TRUE(contains(steps, "abandoned")) << row.what;
            EXPECT_FALSE(contains(steps, "aside")) << row.what;
        }
        expectOfflineRelaunchShows(writable, row.line.empty() ? kNewMark : kOldMark, row.what);
    }
}

// Stopped by the trace at each step, then killed; the middle is reached from the start by the
// files written so far.
TEST_F(PackUpdateTest, KillsAimedAtEachStepOfTheInstallLeaveTheOldPackOrTheNewOne)
{
    serve(newPackArchive(addFiller));
    const std::size_t packFiles = pack::entriesOfTree(kOldPack).size() + 32;
    struct Aim {
        const char* what;
        const char* step;  // the install event it is stopped at
        bool middle;       // let go on and killed halfway through the files
        const char* shows; // the pack the relaunch shows
        // What the folders hold at the kill: Raro, Raro.new, Raro.old.
        bool folder, staging, aside;
    };
    const Aim aims[] = {
        { "at the start of the extraction", "staging", false, kOldMark, true, true, false },
        { "in the middle of the extraction", "staging", true, kOldMark, true, true, false },
        { "at the end of the extraction", "staged", false, kOldMark, true, true, false },
        { "between the two renames", "aside", false, kNewMark, false, true, true },
        { "after the swap, before the flags", "swapped", false, kNewMark, true, false, true },
    };
    for (const Aim& aim : aims) {
        const std::string writable = dir.file(std::string("kill-") + aim.step + (aim.middle ? "-middle" : ""));
        const std::string trace = writable + ".jsonl";
        auto arguments = update(writable, dir.file("forever.flow"), trace);
        arguments.insert(arguments.end(), { "--stop-at", std::string("install:step=") + aim.step });
        const int child = test::startProcess(arguments);
        ASSERT_GT(child, 0);
        int status = 0;
        for (int i = 0; i < 9000 && waitpid(child, &status, WUNTRACED | WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(WIFSTOPPED(status)) << aim.what << ": the run never reached the step";
        std::size_t written = 0;
        if (aim.middle) {
            kill(child, SIGCONT);
            for (int i = 0; i < 100000 && (written = filesUnder(writable + "/Raro.new")) < packFiles / 2; ++i)
                std::this_thread::yield();
        }
        test::killNine(child);
        if (aim.middle) {
            EXPECT_FALSE(contains(eventsOf(trace, "install", "step"), "staged")) << aim.what << ": the extraction had ended";
            EXPECT_GT(written, 0u) << aim.what;
            EXPECT_LT(filesUnder(writable + "/Raro.new"), packFiles) << aim.what;
        }
        EXPECT_EQ(fs::is_directory(writable + "/Raro"), aim.folder) << aim.what;
        EXPECT_EQ(fs::is_directory(writable + "/Raro.new"), aim.staging) << aim.what;
        EXPECT_EQ(fs::is_directory(writable + "/Raro.old"), aim.aside) << aim.what;
        expectOfflineRelaunchShows(writable, aim.shows, aim.what);
    }
}

TEST_F(PackUpdateTest, AnUpdateThatFitsOnlyInPlaceOfTheInstalledPackWaitsAndTheNextLaunchWithSpaceInstallsIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs as the writable folder";
    const std::string writable = dir.file("small");
    fs::create_directories(writable);
    if (mount("tmpfs", writable.c_str(), "tmpfs", 0, "size=48m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // An installed pack of 20 MiB more, and a new one that unpacks to 24 MiB more while its
    // download is small: after the download about 24 MiB are free, enough in the old pack's place
    // and not beside it.
    const std::string oldPack = dir.file("old-pack");
    fs::copy(kOldPack, oldPack, fs::copy_options::recursive);
    test::writeFile(oldPack + "/old-bulk.bin", std::string(20 << 20, 'o'));
    serve(newPackArchive([](Entries& entries) { entries.emplace_back("new-bulk.bin", std::string(24 << 20, '\0'), true); }));
    auto arguments = update(writable, dir.file("update.flow"), dir.file("refused.jsonl"));
    *std::find(arguments.begin(), arguments.end(), kOldPack) = oldPack;
    auto refused = test::runProcess(arguments, 120);
    EXPECT_EQ(refused.exitCode, 0) << refused.err;
    const auto logged = eventsOf(dir.file("refused.jsonl"), "log", "text");
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
        return line.find("it fits only in place of the installed pack, which stays; tried again at the next launch") != std::string::npos;
    })) << refused.err;
    EXPECT_TRUE(fs::exists(writable + "/Raro/old-bulk.bin"));
    expectOfflineRelaunchShows(writable, kOldMark, "refused for space");

    ASSERT_EQ(mount("tmpfs", writable.c_str(), "tmpfs", MS_REMOUNT, "size=128m"), 0);
    auto again = test::runProcess({ RARO_SIM_PATH, "--writable", writable, "--server", server.baseUrl(), "--store", test::failingServerUrl(),
                                    "--flow", dir.file("update.flow"), "--timeout", "90" }, 120);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_FALSE(fs::exists(writable + "/Raro/old-bulk.bin"));
    expectOfflineRelaunchShows(writable, kNewMark, "with space");
    umount(writable.c_str());
}

// strace shows what reaches the disk in which order: every file and folder of the new pack is
// flushed before the first rename, the renames go old aside then new in place, the folder that
// holds them is flushed after them, and only then is the old pack removed.
TEST_F(PackUpdateTest, TheNewPackIsOnDiskBeforeTheRenamesAndTheRenamesBeforeTheOldPackGoes)
{
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is missing or cannot trace here (scripts/setup.sh installs it)";
    serve(newPackArchive());
    const std::string writable = dir.file("traced");
    const std::string calls = dir.file("calls.txt");
    auto arguments = update(writable, dir.file("update.flow"), dir.file("traced.jsonl"));
    arguments.insert(arguments.begin(), { "/usr/bin/env", test::asanOptionsWithoutLeakCheck(), "strace", "-f", "-qq", "-y", "-e",
                                          "trace=fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,rmdir", "-o", calls });
    auto run = test::runProcess(arguments, 180);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = test::linesOf(test::readFile(calls));
    auto firstAt = [&](const std::function<bool(const std::string&)>& match, std::size_t from = 0) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (match(lines[i]))
                return i;
        return lines.size();
    };
    auto has = [](const std::string& line, std::initializer_list<std::string> parts) {
        return std::all_of(parts.begin(), parts.end(), [&](const std::string& part) { return line.find(part) != std::string::npos; });
    };
    const std::string raro = writable + "/Raro", staged = writable + "/Raro.new", aside = writable + "/Raro.old";
    const std::size_t moveAside = firstAt([&](const std::string& line) { return has(line, { "rename", "\"" + raro + "\"", "\"" + aside + "\"" }); });
    const std::size_t moveIn = firstAt([&](const std::string& line) { return has(line, { "rename", "\"" + staged + "\"", "\"" + raro + "\"" }); });
    ASSERT_LT(moveAside, lines.size()) << test::readFile(calls);
    ASSERT_LT(moveIn, lines.size());
    EXPECT_LT(moveAside, moveIn);
    // Every file and folder of the pack, flushed under its staging name before the swap.
    for (const auto& item : pack::entriesOfTree(kOldPack)) {
        std::string stagedPath = staged + "/" + item.name;
        if (stagedPath.back() == '/')
            stagedPath.pop_back();
        EXPECT_LT(firstAt([&](const std::string& line) { return has(line, { "fsync(", "<" + stagedPath + ">" }); }), moveAside) << stagedPath;
    }
    EXPECT_LT(firstAt([&](const std::string& line) { return has(line, { "fsync(", "<" + staged + ">" }); }), moveAside);
    const std::size_t parentFlushed = firstAt([&](const std::string& line) { return has(line, { "fsync(", "<" + writable + ">" }); }, moveIn);
    EXPECT_LT(parentFlushed, lines.size());
    const std::size_t oldRemoved = firstAt([&](const std::string& line) {
        return (has(line, { "unlink" }) || has(line, { "rmdir" })) && has(line, { aside });
    });
    EXPECT_LT(parentFlushed, oldRemoved);
    EXPECT_LT(oldRemoved, lines.size());
}

}
