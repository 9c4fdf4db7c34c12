/*
 * Drives the raro-sim program from outside: writes a flow, starts the program as a child process,
 * then judges it by its exit code, its standard error, the files it leaves and its trace. runSim
 * is the usual path: it turns a flow text into a SimRun, whose events() picks the trace lines a
 * test looks at. Tests that need a command line runSim cannot give start the process themselves,
 * and the one on time bounds calls the option parser directly. State passes from one run to the
 * next only through the folders of a TempDir, so a test chooses between a first start and a
 * relaunch by the writable folder it names.
 */
#include "engine/services/json_text.h"
#include "host/options.h"
#include "src/delivery/server_contract.h"
#include "tests/support/network_guard.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
using raro::test::runProcess;

namespace {

// What one finished run left behind: the process's exit code and output, and the trace as parsed
// lines in the order they were written. It holds copies, so it stays usable after a later run in
// the same folder has replaced the trace on disk.
struct SimRun {
    test::ProcessResult process;
    std::vector<VariantMap> trace;

    // Filters the trace by the "ev" field and keeps the order, so index 0 of the result is the
    // earliest event of that name. An event that did not happen gives an empty vector, which is
    // why callers check the size before they index.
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
    // The flow and the trace have fixed names inside the folder, so a second run with the same
    // TempDir replaces both. The name flow.txt also shows up in the program's messages, where
    // tests look for text such as "flow.txt:2:".
    test::writeFile(dir.file("flow.txt"), flow);
    std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", writable, "--flow", dir.file("flow.txt"),
                                           "--trace", dir.file("trace.jsonl") };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    SimRun run;
    run.process = runProcess(arguments);
    // Read before returning, while the file still belongs to this run. A run that stops before it
    // writes a trace would leave an earlier run's trace in place here, so a test that expects an
    // empty one needs a fresh TempDir.
    run.trace = test::readTrace(dir.file("trace.jsonl"));
    return run;
}

// A demo server whose pack download is held, so that the loading screen stays however fast the
// network is. A frame waits for it only briefly.
struct HeldPackServer {
    HeldPackServer() : server(RARO_DEMO_DIR)
    {
        // Set before the server starts, so that no request for the pack can be answered normally
        // first.
        server.setFault("/vantorweb/Raro/new/ANDROID/HD/data.zip", devserver::Fault::Hang);
        // Port 0 lets the system pick a free port, so tests can run side by side; baseUrl() is
        // read only afterwards. EXPECT and not ASSERT, because a fatal assertion returns from its
        // function and cannot be used in a constructor.
        EXPECT_TRUE(server.start(0));
    }
    // Options for runSim that point the app at this server and cut the wait for a late answer to
    // 0.2 seconds. The object has to live until the run is over, since the server belongs to the
    // test and not to the child process.
    std::vector<std::string> option() const { return { "--server", server.baseUrl(), "--network-wait", "0.2" }; }
    devserver::DemoServer server;
};

TEST(RaroSimTest, TwoFramesOnAnEmptyFolderShowTheLoadingScreenFirst)
{
    test::TempDir dir;
    HeldPackServer held;
    // Neither "fresh" nor "writable" inside it exists yet, so the run also has to cope with a
    // missing parent folder.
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
    // The held download was waited for in the frame after its start, then no more.
    auto late = run.events("network_late");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].at("frame").asInt(), 1);
    EXPECT_NE(late[0].at("url").asString().find("data.zip"), std::string::npos);
    // The wait is traced as it was given in option(), so the two numbers change together.
    EXPECT_EQ(late[0].at("seconds").asDouble(), 0.2);
}

TEST(RaroSimTest, BackTwiceEndsTheAppAndTheRestOfTheFlowIsSkipped)
{
    test::TempDir dir;
    HeldPackServer held;
    SimRun run = runSim(dir, dir.file("w"), "frames 1\nback\nassert_screen Progressbar\nback\n# the rest is skipped\nassert_screen Nowhere\nframes 1\n",
                        held.option());
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
    // Guards the index below: with fewer than two events, size() - 2 would wrap around to a huge
    // number.
    ASSERT_GE(run.trace.size(), 2u);
    EXPECT_EQ(run.trace[run.trace.size() - 2].at("ev").asString(), "quit");
    // One line on standard error names the first skipped line; the trace says the same.
    EXPECT_EQ(run.process.err, "raro-sim: " + dir.file("flow.txt") + ":6: the app ended itself; line 6 (assert_screen Nowhere) and the rest were skipped\n");
    const VariantMap& end = run.trace.back();
    EXPECT_EQ(end.at("ev").asString(), "flow_end");
    EXPECT_EQ(end.at("status").asString(), "app_ended");
    EXPECT_EQ(end.at("line").asInt(), 6);
    EXPECT_NE(end.at("reason").asString().find("line 6"), std::string::npos);
}

TEST(RaroSimTest, LifecycleBridgeAndDumpAreVisibleFromOutside)
{
    test::TempDir dir;
    HeldPackServer held;
    // The dump comes last, so the tree it writes is the one after the trip to the background and
    // the bridge call. The bridge line carries its parameters as JSON after the method name.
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

    const Result<Variant> tree = parseJsonText(test::readFile(dir.file("tree.json")));
    ASSERT_TRUE(tree) << tree.error();
    const VariantMap& root = tree->mapRef();
    EXPECT_EQ(root.at("class").asString(), "Scene");
    // A box is x, y, width, height, so index 3 is the scene's height in design points.
    EXPECT_EQ(root.at("box").asVector().at(3).asDouble(), 2048);
    ASSERT_EQ(root.at("children").asVector().size(), 1u);
    EXPECT_EQ(root.at("children").asVector()[0].asMap().at("class").asString(), "Progressbar");
    for (const char* field : { "name", "tag", "visible", "shown", "x", "y", "scale_x", "scale_y" })
        EXPECT_TRUE(root.count(field)) << field;
}

TEST(RaroSimTest, ASecondRunWithTheSameFolderIsARelaunch)
{
    test::TempDir dir;
    // Only the folder this run leaves behind matters. It has no --server option, so the built-in
    // server answers it, and the same holds for the second run.
    runSim(dir, dir.file("w"), "frames 1\n");
    // The store file written by the first run is there for the second.
    EXPECT_FALSE(test::readFile(dir.file("w/preferences.sqlite")).empty());
    SimRun second = runSim(dir, dir.file("w"), "frames 1\n");
    EXPECT_EQ(second.process.exitCode, 0);
}

TEST(RaroSimTest, ARelaunchLineStartsTheAppAgainInTheSameRunEvenAfterItEndedItself)
{
    test::TempDir dir;
    HeldPackServer held;
    // The first relaunch comes after two backs have ended the app, the second while the app is
    // still running. A relaunch is thus the step that is not skipped after the app's own end,
    // unlike the assert_screen in the test of the two backs.
    SimRun run = runSim(dir, dir.file("w"), "frames 3\nback\nback\nrelaunch\nframes 2\nassert_screen Progressbar\nrelaunch\nframes 1\n",
                        held.option());
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
    EXPECT_EQ(run.trace.back().at("status").asString(), "completed");
    // One quit for two relaunches: only the pair of backs ends the app by itself, and restarting a
    // running app is not traced as a quit.
    EXPECT_EQ(run.events("quit").size(), 1u);
    ASSERT_EQ(run.events("relaunch").size(), 2u);
    // Three launches, each showing the loading screen first; frames keep counting from the start.
    auto screens = run.events("screen");
    ASSERT_EQ(screens.size(), 3u);
    // Starts at 1 because each launch is compared with the one before it. The frame number must
    // grow strictly, so a counter that began again at a relaunch would be caught.
    for (std::size_t i = 1; i < screens.size(); ++i) {
        EXPECT_EQ(screens[i].at("name").asString(), "Progressbar");
        EXPECT_GT(screens[i].at("frame").asInt(), screens[i - 1].at("frame").asInt());
    }
    // The store written before a relaunch is read after it: the download flag stays false, written once a launch.
    EXPECT_EQ(run.events("pref").size(), 3u);
}

TEST(RaroSimTest, ServerFaultsNeedTheBuiltInServerAndAKnownFault)
{
    test::TempDir dir;
    HeldPackServer held;
    // The line itself is well formed, and only the --server option makes it impossible to carry
    // out, so this is a failed step with exit code 1. The unknown fault below is a mistake in the
    // flow's text and gives 2.
    SimRun other = runSim(dir, dir.file("w"), "server_fault /newparse/ads.php reset\n", held.option());
    EXPECT_EQ(other.process.exitCode, 1);
    EXPECT_NE(other.process.err.find("server_fault needs the built-in server"), std::string::npos) << other.process.err;
    SimRun unknown = runSim(dir, dir.file("w"), "server_fault /newparse/ads.php melt\n");
    EXPECT_EQ(unknown.process.exitCode, 2);
    EXPECT_NE(unknown.process.err.find("FAULT one of none, reset"), std::string::npos) << unknown.process.err;
    // The built-in server answers the next launch's ping with the fault, and the one after normally.
    SimRun faulty = runSim(dir, dir.file("w2"),
                           "wait_screen GetstartedScence\nserver_fault /newparse/andactiveusers.php reset\nrelaunch\nwait_idle\n"
                           "server_fault /newparse/andactiveusers.php none\nrelaunch\nwait_idle\n");
    EXPECT_EQ(faulty.process.exitCode, 0) << faulty.process.err;
    // The status of each active-users ping, in the order of the answers. The fault is changed
    // before each relaunch because the ping belongs to the launch, and wait_idle lets it be
    // answered before the next change. Launch 1 gives 200, launch 2 meets the reset and gets 0 as
    // no HTTP answer arrived, launch 3 gives 200 again.
    std::vector<long long> pings;
    for (const auto& answer : faulty.events("http_done")) {
        if (answer.at("url").asString().find(ServerPath::activeUsers) != std::string::npos)
            pings.push_back(answer.at("status").asInt());
    }
    EXPECT_EQ(pings, (std::vector<long long> { 200, 0, 200 }));
}

// One way for a run to end: the flow and extra options that lead to it, then what must be seen
// from outside. The exit code, the message and the flow_end event are checked together, so that
// they cannot drift apart.
struct ExitCase {
    const char* flow;
    std::vector<std::string> options;
    int exitCode;
    // A part of standard error, not the whole. An empty text is found in any output, so the row
    // that succeeds makes no demand on it.
    const char* message;
    const char* status; // the flow_end event's; nullptr when the command line stops the run before any trace
    // The flow line that flow_end names, counted from 1; not looked at when status is nullptr.
    int line;
};

TEST(RaroSimTest, ExitCodesSayHowTheRunEndedAndTheTraceEndsWithTheSame)
{
    const ExitCase cases[] = {
        { "frames 1\nassert_screen MainMenu\n", {}, 1, "flow.txt:2: the running screen is Progressbar, not MainMenu", "failed", 2 },
        { "frames 1\ntap Nothing Here\n", {}, 1, "no visible node named 'Nothing Here'", "failed", 2 },
        { "wait_screen MainMenu 1\n", {}, 1, "within 1 simulated seconds", "failed", 1 },
        { "wait_screen MainMenu 20\n", {}, 1, "within 20 simulated seconds", "failed", 1 },
        { "screenshot /nonexistent-folder/shot.png\n", {}, 1, "cannot write the screenshot /nonexistent-folder/shot.png", "failed", 1 },
        { "dump /nonexistent-folder/tree.json\n", {}, 1, "cannot write the dump /nonexistent-folder/tree.json", "failed", 1 },
        { "frames 1\nframes one\n", {}, 2, "flow.txt:2:", "failed", 2 },
        { "frames 1\nwait_screen MainMenu 1e300\n", {}, 2, "flow.txt:2: wait_screen seconds must be positive seconds up to 1000000", "failed", 2 },
        { "touch 1e300 0\n", {}, 2, "flow.txt:1: touch takes X Y", "failed", 1 },
        { "show Nowhere\n", {}, 2, "unknown screen 'Nowhere'; the screens are ", "failed", 1 },
        { "frames 100000000\n", { "--timeout", "0.3" }, 3, "flow.txt:1: the time bound of 0.3 s ran out", "timeout", 1 },
        { "frames 1\n# done\n", {}, 0, "", "completed", 1 },
        { "frames 1\n", { "--frame", "720by1280" }, 2, "--frame takes WIDTHxHEIGHT in pixels, for example 720x1280", nullptr, 0 },
        { "frames 1\n", { "--frame", "0x1280" }, 2, "--frame sides go from 1 to 16384 pixels", nullptr, 0 },
        { "frames 1\n", { "--server", "ftp://x" }, 2, "--server", nullptr, 0 },
        { "frames 1\n", { "--bogus", "1" }, 2, "unknown option --bogus", nullptr, 0 },
        { "frames 1\n", { "--timeout", "1e300" }, 2, "--timeout: 1e+300 is out of range", nullptr, 0 },
        { "frames 1\n", { "--stop-at", ":step=aside" }, 2, "--stop-at takes EVENT or EVENT:FIELD=VALUE", nullptr, 0 },
        { "frames 1\n", { "--stop-at", "install:step" }, 2, "--stop-at takes EVENT or EVENT:FIELD=VALUE", nullptr, 0 },
    };
    for (const auto& row : cases) {
        // A new folder for each row: the rows stopped by the command line expect no trace, and in
        // a shared folder they would read the one of the row before.
        test::TempDir dir;
        SimRun run = runSim(dir, dir.file("w"), row.flow, row.options);
        EXPECT_EQ(run.process.exitCode, row.exitCode) << row.flow << run.process.err;
        EXPECT_NE(run.process.err.find(row.message), std::string::npos) << row.message << "\n" << run.process.err;
        if (!row.status) {
            EXPECT_TRUE(run.trace.empty()) << row.flow;
            // Without a trace there is no last event to look at, so the rest of the checks do not
            // apply.
            continue;
        }
        ASSERT_FALSE(run.trace.empty()) << row.flow;
        const VariantMap& end = run.trace.back();
        EXPECT_EQ(end.at("ev").asString(), "flow_end") << row.flow;
        EXPECT_EQ(end.at("status").asString(), row.status) << row.flow;
        EXPECT_EQ(end.at("line").asInt(), row.line) << row.flow;
        // The reason in the trace is the one on standard error.
        const std::string reason = end.at("reason").asString();
        // True in both directions: a successful run gives no reason, and any other run must give
        // one. Without this, the search below would pass on a missing reason, because an empty
        // text is found everywhere.
        EXPECT_EQ(reason.empty(), row.exitCode == 0) << row.flow;
        EXPECT_NE(run.process.err.find(reason), std::string::npos) << reason << "\n" << run.process.err;
    }
}

// What the run report is built from: the run's start, each picture with its path and cause, each
// step's end, and requests paired with their answers by id.
TEST(RaroSimTest, TheTraceNamesEveryPictureEveryStepsEndAndEachAnswer)
{
    test::TempDir dir;
    const std::string own = dir.file("own.png");
    // Five steps, the last of which fails on purpose, so that one run shows a screen's picture, a
    // picture the flow asks for and the picture of a failure. The flow's own picture goes to a
    // path outside the screenshots folder.
    SimRun run = runSim(dir, dir.file("w"), "wait_screen GetstartedScence 10\nscreenshot " + own + "\ntap btnStart\nwait_screen Gnder 2\ntap nosuch\n",
                        { "--screenshots", dir.file("shots") });
    ASSERT_EQ(run.process.exitCode, 1) << run.process.err;
    ASSERT_FALSE(run.trace.empty());
    const VariantMap& start = run.trace.front();
    EXPECT_EQ(start.at("ev").asString(), "run_start");
    EXPECT_EQ(start.at("flow").asString(), dir.file("flow.txt"));
    EXPECT_EQ(start.at("width").asInt(), 720);
    // The time differs from run to run, so only its shape is checked: 20 characters, as in the
    // sample, and a closing Z.
    EXPECT_EQ(start.at("started").asString().size(), std::string("2027-01-02T14:05:09Z").size());
    EXPECT_EQ(start.at("started").asString().back(), 'Z');

    // Each screen's picture follows it and names it; the flow's own picture and the failure's are
    // named with their causes; every picture in the folder is one the trace names.
    std::vector<std::string> shown, pictured, causes;
    std::set<std::string> named;
    for (const auto& event : run.trace) {
        const std::string ev = event.at("ev").asString();
        if (ev == "screen")
            shown.push_back(event.at("name").asString());
        if (ev != "screenshot")
            continue;
        const std::string path = event.at("path").asString();
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
        named.insert(path);
        causes.push_back(event.at("cause").asString());
        // Only a picture taken for a screen is read for its "screen" field; the other causes are
        // just collected by name.
        if (causes.back() == "screen")
            pictured.push_back(event.at("screen").asString());
    }
    // Same names in the same order, so a screen without a picture, or a picture under the wrong
    // name, breaks the match.
    EXPECT_EQ(pictured, shown);
    EXPECT_EQ(causes, (std::vector<std::string> { "screen", "screen", "command", "screen", "flow_end" }));
    EXPECT_TRUE(named.count(own));
    // Numbers go to the pictures in this folder only: three screens take 001 to 003, and the
    // flow's own picture takes none, so the failure's is 004.
    EXPECT_TRUE(named.count(dir.file("shots/004-flow_end.png")));
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("shots")))
        EXPECT_TRUE(named.count(entry.path().string())) << entry.path();
    // The failure's picture is traced before flow_end, which has to stay the last event.
    EXPECT_EQ(run.trace[run.trace.size() - 2].at("ev").asString(), "screenshot");

    // Flow line and outcome of each step. The failing step is reported as done as well, with ok
    // false, so a reader of the trace need not guess where the run stopped.
    std::vector<std::pair<int, bool>> ends;
    for (const auto& done : run.events("step_done")) {
        ends.emplace_back(done.at("line").asInt(), done.at("ok").asBool());
        EXPECT_GE(done.at("ms").asInt(), 0);
    }
    EXPECT_EQ(ends, (std::vector<std::pair<int, bool>> { { 1, true }, { 2, true }, { 3, true }, { 4, true }, { 5, false } }));

    std::map<int, std::string> sent;
    for (const auto& request : run.events("http"))
        EXPECT_TRUE(sent.emplace(request.at("id").asInt(), request.at("url").asString()).second) << "ids are unique";
    const auto answers = run.events("http_done");
    ASSERT_FALSE(answers.empty());
    for (const auto& answer : answers) {
        // Has to come before the lookup below, since operator[] on a map would add an empty
        // address for an unknown id.
        ASSERT_TRUE(sent.count(answer.at("id").asInt()));
        EXPECT_EQ(sent[answer.at("id").asInt()], answer.at("url").asString());
        const std::string body = answer.at("body").asString();
        // An answer may be traced without its body, and then its size has nothing to be compared
        // with. When the body is there, the size must be its length in bytes.
        if (!body.empty()) {
            EXPECT_EQ(static_cast<std::size_t>(answer.at("size").asInt()), body.size());
        }
    }
    for (const auto& download : run.events("download_done")) {
        // A failed download is left out, as no size can be expected of it.
        if (download.at("ok").asBool()) {
            EXPECT_GT(download.at("size").asInt(), 0);
        }
    }

    // Without a screenshots folder, the failure's picture goes beside the trace; a run that
    // passes gets none.
    SimRun failed = runSim(dir, dir.file("w2"), "frames 1\ntap nosuch\n");
    EXPECT_EQ(failed.events("screenshot").size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("trace.jsonl-flow_end.png")));
    // Removed so that the passing run below starts without it; otherwise the check that no picture
    // exists would find this one.
    std::filesystem::remove(dir.file("trace.jsonl-flow_end.png"));
    SimRun passed = runSim(dir, dir.file("w3"), "frames 1\n");
    EXPECT_EQ(passed.process.exitCode, 0);
    EXPECT_TRUE(passed.events("screenshot").empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("trace.jsonl-flow_end.png")));
}

TEST(RaroSimTest, TheScreenListOfAnUnknownScreenNamesEveryScreen)
{
    test::TempDir dir;
    // The list of screens is part of the error for an unknown name, so a wrong name in a flow is
    // enough to get it. The names are spelled just as flows must write them, and tidying one here
    // would break the match.
    SimRun run = runSim(dir, dir.file("w"), "show Nowhere\n");
    for (const char* screen : { "Progressbar", "GetstartedScence", "Gnder", "MainMenu", "MoreApps", "PreviewScreen" })
        EXPECT_NE(run.process.err.find(screen), std::string::npos) << screen << "\n" << run.process.err;
}

// Runs raro-sim from inside a folder, as a shell would; its store is the tests' failing server and
// its Java side the simulated one (the shell hides raro-sim from runProcess, which would give both).
test::ProcessResult runIn(const std::string& folder, const std::string& arguments)
{
    // exec puts raro-sim in the place of the shell, so the exit code is the program's own. The
    // arguments are pasted in unquoted for the shell to split, so none may hold a space, and the
    // folder may hold no single quote.
    return test::runProcess({ "/bin/sh", "-c",
                              "cd '" + folder + "' && exec '" + RARO_SIM_PATH + "' " + arguments + " --java sim --store '" + test::failingServerUrl() + "'" });
}

TEST(RaroSimTest, RelativePathsWorkLikeTheAbsolutePathsTheyName)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("here"));
    // The pack and the resources are copied next to the flow, so that each path on the command
    // line can be a relative one.
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", dir.file("here/pack"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/resources", dir.file("here/res"), std::filesystem::copy_options::recursive);
    test::writeFile(dir.file("here/flow.txt"), "wait_screen GetstartedScence 10\ndump tree.json\nscreenshot shot.png\n");
    // The trace goes into the writable folder, which the run creates.
    auto run = runIn(dir.file("here"), "--writable w --resources res --install-pack pack --flow flow.txt --trace w/t.jsonl --screenshots shots");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Outputs named by the options and outputs named inside the flow are both looked for under
    // "here", the folder the program was started in.
    for (const char* file : { "w/preferences.sqlite", "w/t.jsonl", "shots/002-GetstartedScence.png", "tree.json", "shot.png" })
        EXPECT_TRUE(std::filesystem::exists(dir.file("here/") + file)) << file;
    EXPECT_NE(test::readFile(dir.file("here/w/t.jsonl")).find("\"status\":\"completed\""), std::string::npos);
    // A relative writable folder on an empty start downloads the pack like an absolute one.
    test::writeFile(dir.file("here/first.txt"), "wait_screen GetstartedScence 30\n");
    // No --install-pack this time, so the start screen is reached only after the pack has been
    // downloaded, and the flow allows 30 simulated seconds for that instead of 10.
    auto first = runIn(dir.file("here"), "--writable fresh --flow first.txt");
    EXPECT_EQ(first.exitCode, 0) << first.err;
}

TEST(RaroSimTest, AnOutputThatCannotBeWrittenFailsTheRunNamingTheFile)
{
    // Options that name an output which cannot be written, and the message expected for it, with
    // the path as it was given.
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"), "frames 3\n");
    // A plain file used as if it were a folder: creating anything below it cannot work, whatever
    // rights the user has.
    test::writeFile(dir.file("a-file"), "");
    // A folder where the first screenshot's file would go.
    std::filesystem::create_directories(dir.file("taken/001-Progressbar.png"));
    // The rows stop at different moments. /dev/full can be opened but refuses what is written to
    // it, so the error comes from the write; the a-file rows fail when the file or folder is
    // created; in the last row the folder is fine and only the picture's own name is taken.
    const Case cases[] = {
        { { "--trace", "/dev/full" }, "cannot write the trace /dev/full: No space left on device" },
        { { "--trace", dir.file("a-file/t.jsonl") }, "cannot write the trace " + dir.file("a-file/t.jsonl") + ": Not a directory" },
        { { "--screenshots", dir.file("a-file/shots") }, "cannot create the screenshots folder " + dir.file("a-file/shots") },
        { { "--screenshots", dir.file("taken") }, "cannot write the screenshot " + dir.file("taken/001-Progressbar.png") },
    };
    for (const auto& row : cases) {
        // Not through runSim, which passes a --trace of its own that would clash with the one
        // under test.
        std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt") };
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        auto run = test::runProcess(arguments);
        EXPECT_EQ(run.exitCode, 1) << row.message << "\n" << run.err;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << row.message << "\n" << run.err;
    }
}

TEST(RaroSimTest, APackThatOverlapsTheWritableFolderIsRefusedAndKept)
{
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"), "frames 1\n");
    std::filesystem::create_directories(dir.file("w/Raro"));
    std::filesystem::create_directories(dir.file("outer/pack"));
    // Copying a folder this way puts its contents into the destination, so menu.json ends up
    // directly in w/Raro, where the check at the end looks for it.
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", dir.file("w/Raro"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", dir.file("outer/pack"), std::filesystem::copy_options::recursive);
    struct Case {
        std::string writable, pack;
        const char* refusal;
    };
    const char* inside = " is inside the writable folder ";
    // The third row leads to the same folder as the first by a detour, so comparing the two paths
    // as plain text would miss it.
    const Case cases[] = {
        { dir.file("w"), dir.file("w/Raro"), inside },            // inside the writable folder
        { dir.file("w"), dir.file("w"), inside },                 // the writable folder itself
        { dir.file("w"), dir.file("w/./Raro/../Raro"), inside }, // the same, spelt otherwise
        { dir.file("outer/pack/w"), dir.file("outer/pack"), " holds the writable folder " }, // the writable folder inside the pack
    };
    for (const auto& row : cases) {
        auto run = test::runProcess({ RARO_SIM_PATH, "--writable", row.writable, "--install-pack", row.pack, "--flow", dir.file("flow.txt") });
        EXPECT_EQ(run.exitCode, 2) << row.pack << run.err;
        // Finding the text at position 0 means standard error begins with it, so nothing else may
        // be printed before the refusal.
        EXPECT_EQ(run.err.rfind("raro-sim: --install-pack ", 0), 0u) << run.err;
        // The phrase and the writable folder are joined into one text to search for, which ties
        // the refusal to the right folder.
        EXPECT_NE(run.err.find(row.refusal + row.writable), std::string::npos) << run.err;
    }
    // The refusal must come before any change on disk: the pack is still there, and the writable
    // folder that would lie inside the other pack was not created.
    EXPECT_TRUE(std::filesystem::exists(dir.file("w/Raro/menu.json")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("outer/pack/w")));
}

TEST(RaroSimTest, OnlyAWindowWithoutATimeoutRunsUnbounded)
{
    // No program is started here: these are arguments as main() would receive them, with the
    // program's name first, and only the parsing is looked at.
    const char* writable[] = { "raro-sim", "--writable", "w", "--flow", "/dev/null" };
    struct Case {
        std::vector<const char*> extra;
        // No value means that the run may go on for as long as the window is open.
        std::optional<double> bound;
    };
    const Case cases[] = {
        { {}, sim::kDefaultTimeoutSeconds },
        { { "--timeout", "5" }, 5 },
        { { "--window" }, std::nullopt },
        { { "--window", "--timeout", "7.5" }, 7.5 },
    };
    for (const auto& row : cases) {
        std::vector<const char*> argv(std::begin(writable), std::end(writable));
        argv.insert(argv.end(), row.extra.begin(), row.extra.end());
        sim::Options options;
        // parseOptions returns something only when it objects to the arguments, so an empty result
        // is the success.
        ASSERT_FALSE(sim::parseOptions(static_cast<int>(argv.size()), argv.data(), options).has_value());
        EXPECT_EQ(sim::timeBound(options), row.bound);
        // Relative paths come back absolute.
        EXPECT_EQ(options.writable, (std::filesystem::current_path() / "w").string());
    }
}

}

TEST(RaroSimTest, TraceFramesWritesAFrameEventAfterEveryFrameWithItsWallTime)
{
    test::TempDir dir;
    HeldPackServer held;
    std::vector<std::string> options = held.option();
    // The same flow without the option comes first, to show that frame events are written only on
    // request. Each run has its own writable folder, so both are first starts.
    SimRun plain = runSim(dir, dir.file("plain"), "frames 5\n", options);
    EXPECT_TRUE(plain.events("frame").empty());
    options.push_back("--trace-frames");
    SimRun run = runSim(dir, dir.file("traced"), "frames 5\n", options);
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
    auto frames = run.events("frame");
    ASSERT_EQ(frames.size(), 5u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Frames are counted from 1: the event at index 0 carries number 1, and five frames end at
        // 5. In a run without a relaunch, "number" and "frame" agree.
        EXPECT_EQ(frames[i].at("number").asInt(), static_cast<int>(i) + 1);
        EXPECT_EQ(frames[i].at("number").asInt(), frames[i].at("frame").asInt());
        EXPECT_GT(frames[i].at("wall_ms").asDouble(), 0.0);
        // A wide bound that only rules out a nonsense value; it is no limit on speed, so a loaded
        // machine does not break the test.
        EXPECT_LT(frames[i].at("wall_ms").asDouble(), 60000.0);
    }
    EXPECT_EQ(run.trace.back().at("ev").asString(), "flow_end");
}

TEST(RaroSimTest, DownloadFetchesAFileWithTheAppsDownloaderAndFailsTheStepWhenItFails)
{
    test::TempDir dir;
    devserver::DemoServer server(RARO_DEMO_DIR);
    ASSERT_TRUE(server.start(0));
    const std::string pack = server.baseUrl() + "/vantorweb/Raro/new/ANDROID/HD/data.zip";
    struct Case {
        std::string flow;
        int exitCode;
        std::string message;
    };
    // The file name in the first row holds a space and is not quoted, so FILE is the rest of the
    // line after the URL. A missing file on the server fails the step with 1, while an address
    // that is not HTTP or a missing FILE is an error in the flow's text and gives 2.
    const Case cases[] = {
        { "download " + pack + " " + dir.file("got/data copy.zip") + "\n", 0, "" },
        { "download " + server.baseUrl() + "/no/such/file.zip " + dir.file("missing.zip") + "\n", 1,
          "the download of " + server.baseUrl() + "/no/such/file.zip failed" },
        { "download ftp://127.0.0.1/x " + dir.file("x") + "\n", 2, "download takes URL FILE" },
        { "download " + pack + "\n", 2, "download takes URL FILE" },
    };
    std::filesystem::create_directories(dir.file("got"));
    for (const auto& row : cases) {
        // The pack is installed from disk, so the download in the flow is the one under test and
        // does not depend on the app fetching its own pack.
        SimRun run = runSim(dir, dir.file("w"), row.flow, { "--install-pack", std::string(RARO_DEMO_DIR) + "/HD/pack" });
        EXPECT_EQ(run.process.exitCode, row.exitCode) << row.flow << run.process.err;
        EXPECT_NE(run.process.err.find(row.message), std::string::npos) << row.flow << run.process.err;
    }
    // Compares the whole contents with the file the server hands out, so a download cut short
    // would show.
    EXPECT_EQ(test::readFile(dir.file("got/data copy.zip")), test::readFile(std::string(RARO_DEMO_DIR) + "/HD/data.zip"));
    // A failed download must leave no file behind that could be taken for a finished one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.zip")));
}
