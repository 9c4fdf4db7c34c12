/*
 * Kills the simulator, or fills its disk, in the middle of a first launch or an onboarding answer,
 * and checks that the stored state holds up. A demo server delivers the pack, the trace file tells
 * how far the run has come, and a kill is aimed by it. Afterwards a relaunch on the same writable
 * folder has to reach the get-started screen with a complete pack, or the stored answer is read
 * directly. Each kill run gets its own writable folder, because the tests depend on starting from
 * a first launch.
 */
#include "tests/support/network_guard.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace raro;
namespace fs = std::filesystem;

namespace {

// Every file of the source pack tree is in the pack folder with its size.
bool packComplete(const std::string& writable, const fs::path& source)
{
    for (const auto& item : fs::recursive_directory_iterator(source)) {
        if (!item.is_regular_file())
            continue;
        // A file at a/b.png in the source is expected at Raro/a/b.png in the writable folder.
        fs::path copy = fs::path(writable) / "Raro" / fs::relative(item.path(), source);
        std::error_code error;
        // With the error code, a missing or unreadable copy does not throw. It ends in false like
        // a copy of the wrong size.
        if (!fs::exists(copy, error) || fs::file_size(copy, error) != item.file_size())
            return false;
    }
    return true;
}

// Where a first launch is, as far as its trace shows: the pack download started ("download") and
// ended ("download_done"); the extraction runs from there until the pack's version is stored.
enum class Phase { Start, Download, Extraction, After };

// The trace only grows, so a late one still holds the earlier events. The marks are therefore
// looked for from the last phase back to the first. A trace without any of them counts as Start.
Phase phaseOf(const std::string& trace)
{
    if (trace.find("\"key\":\"localVesrionNo\"") != std::string::npos)
        return Phase::After;
    if (trace.find("\"ev\":\"download_done\"") != std::string::npos)
        return Phase::Extraction;
    // The closing quote belongs to the pattern, so download_done does not match here.
    if (trace.find("\"ev\":\"download\"") != std::string::npos)
        return Phase::Download;
    return Phase::Start;
}

// Gives each test its own temporary folder and a running demo server, and builds the simulator's
// command line for a given writable folder and flow.
class CrashSafetyTest : public ::testing::Test {
protected:
    // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    CrashSafetyTest() : server(RARO_DEMO_DIR) { EXPECT_TRUE(server.start(0)); }

    // The arguments come back as a plain vector so that tests can append their own, such as a
    // trace or a stop point. The store address is one that fails, whichever server the pack comes
    // from.
    std::vector<std::string> sim(const std::string& writable, const std::string& flow, const std::string& frame,
                                 const devserver::DemoServer& from) const
    {
        return { RARO_SIM_PATH, "--writable", writable, "--server", from.baseUrl(), "--store", test::failingServerUrl(),
                 "--frame", frame, "--flow", flow, "--timeout", "60" };
    }
    std::vector<std::string> sim(const std::string& writable, const std::string& flow, const std::string& frame) const
    {
        return sim(writable, flow, frame, server);
    }

    test::TempDir dir;
    devserver::DemoServer server;
};

// The demo pack with 16 MB more in 32 files, so that the download and the extraction each last
// long enough for a kill to be aimed inside them.
std::string makeLargePack(const test::TempDir& dir)
{
    // This tree stays in place after packing: the tests compare the unpacked files with it. The
    // folder names are fixed, so call this once per temporary folder.
    const fs::path source = dir.file("large-source");
    fs::copy(fs::path(RARO_DEMO_DIR) / "HD" / "pack", source, fs::copy_options::recursive);
    // A fixed seed gives the same filler bytes in every run.
    std::mt19937 random(5);
    std::string filler(512 * 1024, '\0');
    for (int i = 0; i < 32; ++i) {
        // Odd positions are random and even ones hold a letter that changes every 64 bytes, so the
        // data compresses only in part and the zip stays large. In file 0, position 128 gives 128
        // / 64 = 2, the letter c.
        for (std::size_t k = 0; k < filler.size(); ++k)
            filler[k] = k % 2 ? static_cast<char>(random()) : static_cast<char>('a' + (k / 64 + i) % 26);
        test::writeFile((source / ("filler" + std::to_string(i % 6)) / ("f" + std::to_string(i) + ".bin")).string(), filler);
    }
    const std::string server = dir.file("large-server");
    fs::create_directories(server + "/HD");
    fs::copy_file(fs::path(RARO_DEMO_DIR) / "moreapps.zip", server + "/moreapps.zip");
    const Result<void> written = pack::writeZip(server + "/HD/data.zip", pack::entriesOfTree(source.string()));
    EXPECT_TRUE(written) << written.error();
    return server;
}

// Polls the trace (every millisecond, at most 60 s) until it shows the phase or a later one.
Phase waitForPhase(const std::string& trace, Phase phase)
{
    Phase now = Phase::Start;
    // On a timeout the phase returned is an earlier one than asked for. The comparison relies on
    // Phase being declared in the order of the launch.
    for (int i = 0; i < 60000 && (now = phaseOf(test::readFile(trace))) < phase; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return now;
}

// Measures one undisturbed launch, then kills 15 launches after a random delay in each of the two
// phases. Wherever a kill lands, the relaunch has to end on a complete pack with its success flag
// stored. The counts of where the kills landed are printed, not checked.
TEST_F(CrashSafetyTest, KillsAimedAtTheDownloadAndTheExtractionEveryRelaunchEndsOnACompletePack)
{
    constexpr int kKillsPerPhase = 15;
    // So many frames that the app is still running when the kill comes.
    test::writeFile(dir.file("forever.flow"), "frames 100000000\n");
    test::writeFile(dir.file("relaunch.flow"), "wait_screen GetstartedScence 30\nwait_idle 10\n");
    devserver::DemoServer large(makeLargePack(dir));
    ASSERT_TRUE(large.start(0));
    const fs::path source = dir.file("large-source");
    auto launch = [&](const std::string& writable, const std::string& trace) {
        // The kill runs share one trace name. A trace left from the run before would show its
        // phases at once and misplace the kill.
        fs::remove(trace);
        auto arguments = sim(writable, dir.file("forever.flow"), "720x1280", large);
        arguments.push_back("--trace");
        arguments.push_back(trace);
        return test::startProcess(arguments);
    };

    // One launch measures how long each phase lasts here, as the trace shows it.
    double lasts[2] = { 0, 0 };
    {
        const std::string trace = dir.file("measure.jsonl");
        pid_t child = launch(dir.file("measure"), trace);
        ASSERT_GT(child, 0);
        // Exactly this phase, not a later one: if polling missed the start of the download, the
        // measured time would be too short.
        ASSERT_EQ(waitForPhase(trace, Phase::Download), Phase::Download);
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(waitForPhase(trace, Phase::Extraction), Phase::Extraction);
        auto extracting = std::chrono::steady_clock::now();
        ASSERT_EQ(waitForPhase(trace, Phase::After), Phase::After);
        // Index 0 is the download and index 1 the extraction, both in milliseconds. The aims below
        // use the same indexes.
        lasts[0] = std::chrono::duration<double, std::milli>(extracting - start).count();
        lasts[1] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - extracting).count();
        test::killNine(child);
        fs::remove_all(dir.file("measure"));
    }

    // The seed fixes the sequence of random draws. Where the kills land still varies with the
    // machine's speed.
    std::mt19937 random(20261223);
    // The row is the phase aimed at, the column the phase the trace showed after the kill.
    int landed[2][4] = {};
    // In the order of Phase, since a phase's number is the index here. Aim 0 is the download,
    // which is why its name is at aim + 1.
    const char* names[] = { "before the download", "in the download", "in the extraction", "after the extraction" };
    for (int aim : { 0, 1 }) {
        // The measured launch is one sample: aiming short of its end lands more kills inside.
        std::uniform_real_distribution<double> delay(0, 0.7 * lasts[aim]);
        // For a phase measured at 200 ms the delays are drawn between 0 and 140 ms, counted from
        // the moment the trace shows the phase.
        for (int i = 0; i < kKillsPerPhase; ++i) {
            const std::string writable = dir.file("run" + std::to_string(aim) + "-" + std::to_string(i));
            const std::string trace = dir.file("run.jsonl");
            pid_t child = launch(writable, trace);
            ASSERT_GT(child, 0);
            // The result is not needed: a run that got further than aimed is still a valid kill
            // and is counted where it landed.
            waitForPhase(trace, aim == 0 ? Phase::Download : Phase::Extraction);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delay(random)));
            test::killNine(child);
            // Read after the kill, when the process can add nothing more to the trace.
            ++landed[aim][static_cast<int>(phaseOf(test::readFile(trace)))];
            auto relaunch = test::runProcess(sim(writable, dir.file("relaunch.flow"), "720x1280", large));
            EXPECT_EQ(relaunch.exitCode, 0) << names[aim + 1] << " run " << i << ": " << relaunch.err;
            EXPECT_TRUE(packComplete(writable, source)) << names[aim + 1] << " run " << i;
            EXPECT_TRUE(test::storedBool(writable, "isDownloadsuccess")) << names[aim + 1] << " run " << i;
            // Each folder can hold a whole large pack, so it is removed before the next run.
            fs::remove_all(writable);
        }
    }
    std::printf("crash safety: the download lasts %.0f ms and the extraction %.0f ms\n", lasts[0], lasts[1]);
    for (int aim : { 0, 1 }) {
        std::printf("crash safety: %d kill -9 aimed %s landed", kKillsPerPhase, names[aim + 1]);
        for (int phase = 0; phase < 4; ++phase)
            std::printf("%s %d %s", phase ? "," : "", landed[aim][phase], names[phase]);
        std::printf("; every relaunch ended on a complete pack\n");
    }
}

// Killed while the pack streams in, stopped by the trace once 30, 60 and 90 % of it have arrived
// (the workers unpacking behind the download): the relaunch continues the kept temporary file,
// unpacks afresh from its start into a new staging folder and ends on a complete pack, which a
// launch without any server then uses.
TEST_F(CrashSafetyTest, KillsAt30And60And90PercentOfTheStreamedPackEndOnACompletePackThatWorksOffline)
{
    test::writeFile(dir.file("forever.flow"), "frames 100000000\n");
    test::writeFile(dir.file("relaunch.flow"), "wait_screen GetstartedScence 30\nwait_idle 10\n");
    const std::string served = makeLargePack(dir);
    devserver::DemoServer large(served);
    ASSERT_TRUE(large.start(0));
    // The size of the zip as served, not of the unpacked files. Progress and the resumed download
    // are measured against it.
    const auto packBytes = fs::file_size(served + "/HD/data.zip");
    const fs::path source = dir.file("large-source");
    for (int percent : { 30, 60, 90 }) {
        const std::string what = std::to_string(percent) + " %";
        const std::string writable = dir.file("streamed-" + std::to_string(percent));
        auto arguments = sim(writable, dir.file("forever.flow"), "720x1280", large);
        arguments.insert(arguments.end(), { "--trace", writable + ".jsonl", "--stop-at", "pack_progress:percent=" + std::to_string(percent) });
        const pid_t child = test::startProcess(arguments);
        ASSERT_GT(child, 0);
        int status = 0;
        // WUNTRACED makes waitpid report a child that has stopped, not just one that has ended,
        // and WNOHANG returns 0 while it still runs. The loop waits at most 6000 times 10 ms,
        // about a minute.
        for (int i = 0; i < 6000 && waitpid(child, &status, WUNTRACED | WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Fails for a run that ended by itself and also after the timeout, when status is still 0.
        ASSERT_TRUE(WIFSTOPPED(status)) << what << ": the run never got there";
        test::killNine(child);
        // The kill left part of the download and part of the pack in the staging folder, no pack.
        ASSERT_TRUE(fs::exists(writable + "/data.zip.part")) << what;
        // Multiplying both sides avoids a rounded division: for a pack of 1000 bytes stopped at 30
        // %, the temporary file must hold at least 300.
        EXPECT_GE(fs::file_size(writable + "/data.zip.part") * 100, packBytes * static_cast<unsigned>(percent)) << what;
        EXPECT_TRUE(fs::is_directory(writable + "/Raro.new")) << what;
        EXPECT_FALSE(fs::exists(writable + "/Raro")) << what;
        std::size_t staged = 0;
        for (const auto& item : fs::recursive_directory_iterator(writable + "/Raro.new"))
            staged += item.is_regular_file();
        std::printf("crash safety: killed at %d %% received: %.1f of %.1f MB in the temporary file, %zu files in the staging folder\n",
                    percent, fs::file_size(writable + "/data.zip.part") / 1048576.0, packBytes / 1048576.0, staged);
        // The flag may be stored only once the pack is complete, as a launch that found it set
        // could take this half for the whole.
        EXPECT_FALSE(test::storedBool(writable, "isDownloadsuccess")) << what;

        // A trace of its own, so the events counted below come from the relaunch alone.
        const std::string again = writable + "-again.jsonl";
        auto relaunchArguments = sim(writable, dir.file("relaunch.flow"), "720x1280", large);
        relaunchArguments.insert(relaunchArguments.end(), { "--trace", again });
        auto relaunch = test::runProcess(relaunchArguments);
        EXPECT_EQ(relaunch.exitCode, 0) << what << ": " << relaunch.err;
        EXPECT_TRUE(packComplete(writable, source)) << what;
        EXPECT_TRUE(test::storedBool(writable, "isDownloadsuccess")) << what;
        // Neither the staging folder nor the archive, whole or partial, may stay behind after
        // success.
        for (const char* left : { "/Raro.new", "/data.zip", "/data.zip.part" })
            EXPECT_FALSE(fs::exists(writable + left)) << what << ": " << left;
        // It continued what the killed run held, and unpacked every entry while the rest came.
        std::vector<VariantMap> done;
        for (const auto& event : test::readTrace(again, "download_done"))
            if (event.at("url").asString().find("/HD/data.zip") != std::string::npos) // not the more-apps catalogue
                done.push_back(event);
        ASSERT_EQ(done.size(), 1u) << what;
        // Fewer bytes fetched than the pack has means that the download went on from the kept part
        // and did not begin again.
        EXPECT_LT(done[0].at("fetched").asDouble(), static_cast<double>(packBytes)) << what;
        const auto unpacked = test::readTrace(again, "pack_unpacked");
        ASSERT_EQ(unpacked.size(), 1u) << what;
        // Equal counts mean that no file was left to be unpacked after the download had ended.
        EXPECT_EQ(unpacked[0].at("streamed").asInt(), unpacked[0].at("files").asInt()) << what;
        EXPECT_FALSE(unpacked[0].at("again").asBool()) << what;

        // Written out by hand because sim takes a running demo server, and here the server itself
        // has to fail.
        auto offline = test::runProcess({ RARO_SIM_PATH, "--writable", writable, "--server", test::failingServerUrl(), "--flow",
                                          dir.file("relaunch.flow"), "--timeout", "60" });
        EXPECT_EQ(offline.exitCode, 0) << what << ": " << offline.err;
        EXPECT_TRUE(packComplete(writable, source)) << what;
    }
}

// Answers one more onboarding question in each round and kills the app once the trace shows that
// answer's key. The value is then read from the writable folder without a relaunch.
TEST_F(CrashSafetyTest, AnOnboardingAnswerKilledStraightAfterIsThereOnRelaunch)
{
    // The flow holds the taps that follow the shared start, and key and value are what must be
    // stored after the last of them.
    struct Step {
        const char* flow;
        const char* key;
        const char* value;
    };
    // Ends with the gender answer, so the first step needs no taps of its own. The later steps go
    // through the earlier questions again, as each starts in a new folder.
    const std::string start = "wait_screen GetstartedScence 10\ntap btnStart\nwait_screen Gnder 2\ntap btnFemale\n";
    const Step steps[] = {
        { "", "Gender", "Female" },
        { "wait_screen Yage 2\ntap btnOldAge\n", "Age", "Oldage" },
        { "wait_screen Yage 2\ntap btnOldAge\nwait_screen Type 2\ntap btnAdvanced\n", "XP", "Advanced" },
    };
    for (const auto& step : steps) {
        const std::string writable = dir.file(std::string("onboarding-") + step.key);
        // The frames at the end keep the app running, so the answer cannot be stored by an orderly
        // exit.
        test::writeFile(dir.file("answer.flow"), start + step.flow + "frames 100000000\n");
        auto arguments = sim(writable, dir.file("answer.flow"), "720x1280");
        arguments.push_back("--install-pack");
        arguments.push_back(std::string(RARO_DEMO_DIR) + "/HD/pack");
        arguments.push_back("--trace");
        arguments.push_back(dir.file("answer.jsonl"));
        // An old trace must not be there when the polling for the key starts.
        fs::remove(dir.file("answer.jsonl"));
        pid_t child = test::startProcess(arguments);
        ASSERT_GT(child, 0);
        // Killed as soon as the trace shows the answer written.
        const std::string mark = std::string("\"key\":\"") + step.key + "\"";
        // Gives up after 2000 waits of 5 ms, about 10 s. The kill then follows anyway, and the
        // check of the stored value decides.
        for (int i = 0; i < 2000 && test::readFile(dir.file("answer.jsonl")).find(mark) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        test::killNine(child);
        EXPECT_EQ(test::storedString(writable, step.key), step.value) << step.key;
    }
}

// Uses a 3 MB tmpfs as the writable folder, so the first launch runs out of space. It has to show
// its error text on the loading screen, leave the success flag unset and remove the archive. The
// same folder, enlarged, must then let a second launch finish.
TEST_F(CrashSafetyTest, AFullDiskFailsTheExtractionCleanlyAndTheNextLaunchWithSpaceSucceeds)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs as the writable folder";
    const std::string writable = dir.file("small");
    fs::create_directories(writable);
    // Even root may be refused a mount, for example in a container, so this skips the test too.
    if (mount("tmpfs", writable.c_str(), "tmpfs", 0, "size=3m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    test::writeFile(dir.file("first.flow"), "wait_idle\nframes 1\nassert_screen Progressbar\nassert_text Problem in Downloading restart or reinstall again\n");
    auto first = test::runProcess(sim(writable, dir.file("first.flow"), "720x1280"));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_FALSE(test::storedBool(writable, "isDownloadsuccess"));
    EXPECT_FALSE(fs::exists(writable + "/data.zip"));
    // A remount changes the size limit and keeps the files, so the second launch starts from just
    // what the failed one left.
    ASSERT_EQ(mount("tmpfs", writable.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    test::writeFile(dir.file("second.flow"), "wait_screen GetstartedScence 30\nwait_idle 10\n");
    auto second = test::runProcess(sim(writable, dir.file("second.flow"), "720x1280"));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(packComplete(writable, fs::path(RARO_DEMO_DIR) / "HD" / "pack"));
    EXPECT_TRUE(test::storedBool(writable, "isDownloadsuccess"));
    umount(writable.c_str());
}

}
