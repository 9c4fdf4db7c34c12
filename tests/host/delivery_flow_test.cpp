/*
 * Launches the simulator as a child process against a demo server living in the test process, and
 * checks how a content pack gets from one to the other. A test writes a flow script, starts the
 * simulator with a writable folder and a trace path, then judges the launch by its exit code, the
 * trace events, the server's list of requests and the files left on disk. What a launch leaves in
 * the writable folder decides what the next launch downloads, so the order of launches matters,
 * and the folder is removed where a first launch is wanted again.
 */
#include "src/delivery/server_contract.h"
#include "tests/support/deep_inputs.h"
#include "tests/support/test_world.h"
#include "tools/pack/zip_writer.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
namespace fs = std::filesystem;

namespace {

// googletest builds a new fixture for each test, so tests share neither folder nor server.
// Launches inside one test share both: installed files carry over and the request list keeps
// growing.
class DeliveryFlowTest : public ::testing::Test {
protected:
    // Port 0 lets the system pick a free port, and run() takes the address from baseUrl(). A
    // failed start is recorded here but does not stop the test body, since ASSERT macros cannot be
    // used in a constructor.
    DeliveryFlowTest() : server(RARO_DEMO_DIR) { EXPECT_TRUE(server.start(0)); }

    // Successive calls reuse the same writable folder, flow file and trace path, which makes a
    // second call a relaunch. Read the trace of one launch before starting the next. The extra
    // options go after the fixed ones.
    test::ProcessResult run(const std::string& flow, const std::vector<std::string>& extra = {})
    {
        test::writeFile(dir.file("flow.txt"), flow);
        std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", dir.file("w"), "--server", server.baseUrl(),
                                               "--flow", dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") };
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return test::runProcess(arguments);
    }

    // Counts over the whole life of the fixture's server, by exact path, so the number after a
    // relaunch includes the first launch. Requests to the other servers that some tests create are
    // not in it.
    std::size_t countRequests(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path == path;
        return count;
    }

    // Declared before the server, so it is destroyed after it.
    test::TempDir dir;
    devserver::DemoServer server;
};

TEST_F(DeliveryFlowTest, AFirstLaunchDownloadsThePackOfItsClassAndARelaunchDoesNot)
{
    // Pairs a frame size with the pack class expected for it. The class is part of the pack's
    // path, so a count of 1 can be expected in each round although one server serves all three.
    for (const auto& [frame, resolution] : { std::pair<const char*, const char*> { "720x1280", "HD" }, { "1080x1920", "HDR" }, { "480x640", "SD" } }) {
        // Without this the second and third rounds would start with the pack of the round before
        // and would not be first launches.
        fs::remove_all(dir.file("w"));
        // The notice path is the same for every class, so the notices of earlier rounds have to be
        // skipped by position.
        auto before = server.requests().size();
        auto first = run("wait_screen GetstartedScence 20\n", { "--frame", frame });
        ASSERT_EQ(first.exitCode, 0) << first.err;
        std::string packPath = std::string("/vantorweb/Raro/new/ANDROID/") + resolution + "/data.zip";
        EXPECT_EQ(countRequests(packPath), 1u) << frame;
        std::vector<std::string> notices;
        for (std::size_t i = before; i < server.requests().size(); ++i) {
            if (server.requests()[i].path == ServerPath::downloadsNotice)
                notices.push_back(server.requests()[i].body);
        }
        // Comparing the whole list also fails when the notice is missing or sent twice.
        EXPECT_EQ(notices, std::vector<std::string> { "gameId=14" });
        std::map<std::string, Variant> prefs;
        // A key written several times in the launch ends up with its last value, which is the one
        // the checks below are about.
        for (const auto& pref : test::readTrace(dir.file("trace.jsonl"), "pref"))
            prefs[pref.at("key").asString()] = pref.at("value");
        EXPECT_DOUBLE_EQ(prefs["AND_Version"].asDouble(), 3.0);
        EXPECT_EQ(prefs["localVesrionNo"].asString(), "1.0");
        EXPECT_EQ(prefs["isDownloadsuccess"], Variant(true));
        EXPECT_TRUE(fs::exists(dir.file("w/Raro/menu.json")));
        // The archive has to be gone once its files are unpacked.
        EXPECT_FALSE(fs::exists(dir.file("w/data.zip")));

        auto relaunch = run("wait_screen GetstartedScence 10\n", { "--frame", frame });
        ASSERT_EQ(relaunch.exitCode, 0) << relaunch.err;
        // Still 1 after two launches, so the relaunch added no request for the pack.
        EXPECT_EQ(countRequests(packPath), 1u) << frame;
        EXPECT_TRUE(test::readTrace(dir.file("trace.jsonl"), "download").empty());
    }
}

TEST_F(DeliveryFlowTest, ANewerContentVersionDownloadsTheNewPackAndRemovesEveryOldFile)
{
    ASSERT_EQ(run("wait_screen GetstartedScence 20\n").exitCode, 0);
    // The new pack has no such file, so it can disappear only if the old folder is cleared, not
    // merely written over.
    test::writeFile(dir.file("w/Raro/stale.txt"), "left from the old pack");
    server.setAnswer(ServerPath::levelUpdate, { 200, R"({"version":"2.5"})" });
    // Reaching the screen is not the end of this run: wait_idle keeps it going before the files
    // are checked.
    auto relaunch = run("wait_screen GetstartedScence 10\nwait_idle 20\n");
    ASSERT_EQ(relaunch.exitCode, 0) << relaunch.err;
    EXPECT_EQ(countRequests("/vantorweb/Raro/new/ANDROID/HD/data.zip"), 2u);
    EXPECT_FALSE(fs::exists(dir.file("w/Raro/stale.txt")));
    EXPECT_TRUE(fs::exists(dir.file("w/Raro/menu.json")));
}

// Both parts use the same writable folder, so the launch that succeeds starts from whatever the
// launch without a pack left behind.
TEST_F(DeliveryFlowTest, AFailedActivePingShowsTheNoConnectionLabelWhileThePackIsMissingAndDoesNotBlockTheFirstLaunch)
{
    // No pack on the server yet: the label shows and the loading screen stays.
    devserver::DemoServer empty(dir.file("no-pack-here"));
    ASSERT_TRUE(empty.start(0));
    empty.setAnswer(ServerPath::activeUsers, { 500, "" });
    test::writeFile(dir.file("flow.txt"), "wait_idle\nframes 1\nassert_screen Progressbar\ndump " + dir.file("tree.json") + "\n");
    auto missing = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w"), "--server", empty.baseUrl(), "--flow",
                                      dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") });
    ASSERT_EQ(missing.exitCode, 0) << missing.err;
    EXPECT_EQ(missing.out, "User Update Failed Response");
    // A plain text search in the dumped tree, so it depends on "shown" standing directly before
    // "tag" with no spaces between them.
    EXPECT_NE(test::readFile(dir.file("tree.json")).find("\"shown\":true,\"tag\":11"), std::string::npos)
        << test::readFile(dir.file("tree.json"));

    // The pack arrives: the first launch completes although the ping still fails.
    server.setAnswer(ServerPath::activeUsers, { 500, "" });
    auto first = run("wait_screen GetstartedScence 20\n");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // rfind with position 0 can match only at the start, so other output may follow the message.
    // The launch without a pack had to print exactly this text.
    EXPECT_EQ(first.out.rfind("User Update Failed Response", 0), 0u) << first.out;
    std::map<std::string, Variant> prefs;
    for (const auto& pref : test::readTrace(dir.file("trace.jsonl"), "pref"))
        prefs[pref.at("key").asString()] = pref.at("value");
    EXPECT_DOUBLE_EQ(prefs["AND_Version"].asDouble(), 3.0);
    EXPECT_EQ(prefs["isDownloadsuccess"], Variant(true));

    // A relaunch, still with the failing ping, downloads nothing.
    auto relaunch = run("wait_screen GetstartedScence 10\n");
    ASSERT_EQ(relaunch.exitCode, 0) << relaunch.err;
    EXPECT_TRUE(test::readTrace(dir.file("trace.jsonl"), "download").empty());
    // The earlier launch without a pack asked the other server, so the 1 here is the first launch
    // that completed.
    EXPECT_EQ(countRequests("/vantorweb/Raro/new/ANDROID/HD/data.zip"), 1u);
}

TEST_F(DeliveryFlowTest, ADownloadThatFailsSaysSoOnTheLoadingScreen)
{
    // This folder is not created, so the server has no pack to give.
    devserver::DemoServer empty(dir.file("no-pack-here"));
    ASSERT_TRUE(empty.start(0));
    test::writeFile(dir.file("flow.txt"), "wait_idle\nframes 1\nassert_text Problem in Downloading restart or reinstall again\nassert_screen Progressbar\n");
    auto result = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w"), "--server", empty.baseUrl(), "--flow",
                                     dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    auto done = test::readTrace(dir.file("trace.jsonl"), "download_done");
    // Exactly one event means the failed download was not tried again within the run. It also
    // guards the index below.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].at("ok"), Variant(false));
    EXPECT_FALSE(fs::exists(dir.file("w/data.zip")));
}

// Gives the text of the log events that contain the part, in trace order and with repeats kept, so
// callers can check by the size that a message was logged exactly once.
std::vector<std::string> logLinesWith(const std::string& trace, const std::string& part)
{
    std::vector<std::string> lines;
    for (const auto& line : test::readTrace(trace, "log")) {
        if (line.at("text").asString().find(part) != std::string::npos)
            lines.push_back(line.at("text").asString());
    }
    return lines;
}

// The demo pack of class HD with one file replaced.
std::vector<pack::ZipEntry> demoPackWith(const std::string& name, const std::string& contents)
{
    auto entries = pack::entriesOfTree(std::string(RARO_DEMO_DIR) + "/HD/pack");
    // A name that matches no entry leaves the pack as it was, without an error.
    for (auto& entry : entries) {
        if (entry.name == name)
            entry.contents = contents;
    }
    return entries;
}

// Both forms of property list go far past the limit of 256 levels. The launch still has to reach
// the screen and exit with 0, with the refusal told in one log line.
TEST_F(DeliveryFlowTest, ADeeplyNestedPlacementFileIsRefusedAtEveryStartWithoutACrash)
{
    for (const auto& [form, contents] : { std::pair<const char*, std::string> { "XML", test::deepXmlPropertyList(200000) },
                                          { "binary", test::deepBinaryPropertyList(100000) } }) {
        fs::remove_all(dir.file("pack"));
        fs::remove_all(dir.file("w"));
        for (const auto& entry : demoPackWith("PlacementConfig.plist", contents)) {
            // A name that ends in a slash is a folder and has no contents to write.
            if (entry.name.back() != '/')
                test::writeFile(dir.file("pack/" + entry.name), entry.contents);
        }
        // The second launch keeps the writable folder of the first, which shows that the file is
        // refused again and not only when the pack is first installed.
        for (int launch = 0; launch < 2; ++launch) {
            auto result = run("wait_screen GetstartedScence 20\nwait_idle 20\n", { "--install-pack", dir.file("pack") });
            ASSERT_EQ(result.exitCode, 0) << form << result.err;
            EXPECT_EQ(logLinesWith(dir.file("trace.jsonl"), "PlacementConfig.plist is nested deeper than 256 levels").size(), 1u) << form;
        }
    }
}

// The archive itself is sound and arrives whole; it is the version file inside that cannot be
// read. The launch must then count as a failed download, so that the next one asks for the pack
// again.
TEST_F(DeliveryFlowTest, ADownloadedPackWithADeeplyNestedVersionFileFailsAndIsFetchedAgain)
{
    fs::create_directories(dir.file("served/HD"));
    const Result<void> written = pack::writeZip(dir.file("served/HD/data.zip"), demoPackWith("UpdateVersion.plist", test::deepXmlPropertyList(200000)));
    ASSERT_TRUE(written) << written.error();
    devserver::DemoServer deep(dir.file("served"));
    ASSERT_TRUE(deep.start(0));
    const std::string flow = "wait_idle 30\nframes 1\nassert_text Problem in Downloading restart or reinstall again\nassert_screen Progressbar\n";
    test::writeFile(dir.file("flow.txt"), flow);
    std::size_t downloads = 0;
    for (int launch = 0; launch < 2; ++launch) {
        auto result = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w"), "--server", deep.baseUrl(), "--flow",
                                         dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") });
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(logLinesWith(dir.file("trace.jsonl"), "UpdateVersion.plist is nested deeper than 256 levels").size(), 1u);
        // Passes as well when the key is not written at all; what it forbids is a launch that
        // records success.
        for (const auto& pref : test::readTrace(dir.file("trace.jsonl"), "pref")) {
            if (pref.at("key").asString() == "isDownloadsuccess") {
                EXPECT_EQ(pref.at("value"), Variant(false));
            }
        }
        // The server's list covers both launches, so the count restarts from zero and takes in
        // everything: 1 after the first launch, 2 after the second.
        downloads = 0;
        for (const auto& request : deep.requests())
            downloads += request.path == "/vantorweb/Raro/new/ANDROID/HD/data.zip";
        EXPECT_EQ(downloads, static_cast<std::size_t>(launch + 1)); // not ready, so the next start fetches it again
    }
}

}
