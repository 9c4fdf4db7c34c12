#include "engine/services/json_text.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace raro;
using raro::test::runProcess;

namespace {

struct SimRun {
    test::ProcessResult process;
    std::vector<VariantMap> trace;

    std::vector<VariantMap> events(const std::string& name) const
    {
        std::vector<VariantMap> out;
        for (const auto& line : trace) {
            if (line.at("ev").asString() == name)
                out.push_back(line);
        }
        return out;
    }
};

// Runs raro-sim on the flow with the writable folder; extra options go after the required ones.
SimRun runSim(const test::TempDir& dir, const std::string& writable, const std::string& flow,
              const std::vector<std::string>& extra = {})
{
    test::writeFile(dir.file("flow.txt"), flow);
    std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", writable, "--flow", dir.file("flow.txt"),
                                           "--trace", dir.file("trace.jsonl") };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    SimRun run;
    run.process = runProcess(arguments);
    std::istringstream lines(test::readFile(dir.file("trace.jsonl")));
    for (std::string line; std::getline(lines, line);) {
        Variant parsed;
        std::string error;
        EXPECT_TRUE(parseJsonText(line, parsed, error)) << line;
        run.trace.push_back(parsed.asMap());
    }
    return run;
}

// A demo server whose pack download is held, so that the loading screen stays however fast the
// network is.
struct HeldPackServer {
    HeldPackServer() : server(RARO_DEMO_DIR)
    {
        server.setFault("/vantorweb/Raro/new/ANDROID/HD/data.zip", "hang");
        EXPECT_TRUE(server.start(0));
    }
    std::vector<std::string> option() const { return { "--server", server.baseUrl() }; }
    devserver::DemoServer server;
};

TEST(RaroSimTest, TwoFramesOnAnEmptyFolderShowTheLoadingScreenFirst)
{
    test::TempDir dir;
    HeldPackServer held;
    SimRun run = runSim(dir, dir.file("fresh/writable"), "frames 2\n", held.option());
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_EQ(run.process.out, ""); // standard output carries only what the app prints
    auto screens = run.events("screen");
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens[0].at("name").asString(), "Progressbar");
    EXPECT_EQ(screens[0].at("frame").asInt(), 1);
    auto prefs = run.events("pref");
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_EQ(prefs[0].at("key").asString(), "isDownloadsuccess");
    EXPECT_EQ(prefs[0].at("value"), Variant(false));
}

TEST(RaroSimTest, BackTwiceEndsTheAppAndTheRestOfTheFlowIsSkipped)
{
    test::TempDir dir;
    HeldPackServer held;
    SimRun run = runSim(dir, dir.file("w"), "frames 1\nback\nassert_screen Progressbar\nback\nassert_screen Nowhere\n", held.option());
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.trace.back().at("ev").asString(), "quit");
}

TEST(RaroSimTest, LifecycleBridgeAndDumpAreVisibleFromOutside)
{
    test::TempDir dir;
    HeldPackServer held;
    SimRun run = runSim(dir, dir.file("w"),
                        "frames 1\nbackground\nforeground\nbridge isGameInstalledStatus {\"isInstalled\":true,\"packageName\":\"a.b\"}\n"
                        "dump " + dir.file("tree.json") + "\n",
                        held.option());
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
    auto hooks = run.events("lifecycle");
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[0].at("hook").asString(), "background");
    EXPECT_EQ(hooks[1].at("hook").asString(), "foreground");
    auto in = run.events("bridge_in");
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].at("method").asString(), "isGameInstalledStatus");
    EXPECT_EQ(in[0].at("params").asMap().at("packageName").asString(), "a.b");

    Variant tree;
    std::string error;
    ASSERT_TRUE(parseJsonText(test::readFile(dir.file("tree.json")), tree, error)) << error;
    const VariantMap& root = tree.mapRef();
    EXPECT_EQ(root.at("class").asString(), "Scene");
    EXPECT_EQ(root.at("box").asVector().at(3).asDouble(), 2048);
    ASSERT_EQ(root.at("children").asVector().size(), 1u);
    EXPECT_EQ(root.at("children").asVector()[0].asMap().at("class").asString(), "Progressbar");
    for (const char* field : { "name", "tag", "visible", "shown", "x", "y", "scale_x", "scale_y" })
        EXPECT_TRUE(root.count(field)) << field;
}

TEST(RaroSimTest, ASecondRunWithTheSameFolderIsARelaunch)
{
    test::TempDir dir;
    runSim(dir, dir.file("w"), "frames 1\n");
    // The store file written by the first run is there for the second.
    EXPECT_FALSE(test::readFile(dir.file("w/preferences.sqlite")).empty());
    SimRun second = runSim(dir, dir.file("w"), "frames 1\n");
    EXPECT_EQ(second.process.exitCode, 0);
}

struct ExitCase {
    const char* flow;
    std::vector<std::string> options;
    int exitCode;
    const char* message;
};

TEST(RaroSimTest, ExitCodesSayHowTheRunEnded)
{
    const ExitCase cases[] = {
        { "frames 1\nassert_screen MainMenu\n", {}, 1, "flow.txt:2:" },
        { "frames 1\ntap Nothing Here\n", {}, 1, "no visible node named 'Nothing Here'" },
        { "wait_screen MainMenu 1\n", {}, 1, "within 1 simulated seconds" },
        { "screenshot /nonexistent-folder/shot.png\n", {}, 1, "cannot write the screenshot" },
        { "frames 1\nframes one\n", {}, 2, "flow.txt:2:" },
        { "frames 1\n", { "--frame", "720by1280" }, 2, "--frame" },
        { "frames 1\n", { "--server", "ftp://x" }, 2, "--server" },
        { "frames 1\n", { "--bogus", "1" }, 2, "unknown option --bogus" },
        { "frames 100000000\n", { "--timeout", "0.3" }, 3, "time bound" },
    };
    for (const auto& row : cases) {
        test::TempDir dir;
        SimRun run = runSim(dir, dir.file("w"), row.flow, row.options);
        EXPECT_EQ(run.process.exitCode, row.exitCode) << row.flow << run.process.err;
        EXPECT_NE(run.process.err.find(row.message), std::string::npos) << run.process.err;
    }
}

}
