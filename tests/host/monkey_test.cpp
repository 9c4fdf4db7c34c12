/*
 * Checks the simulator's random input runs and the watch that decides when a run has failed. The
 * monkey tests start the simulator as a child process with a fixed seed, then read the trace and
 * the flow file it wrote, and one of them replays that flow. The watch is tested inside the test
 * process, with a tiny scene or single log lines fed to it by hand. Those scenes live in the
 * shared scene runner and event dispatcher, which must be destroyed before another scene is set
 * up.
 */
#include "engine/base/variant.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_runner.h"
#include "host/health_watch.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace raro;
using raro::test::runProcess;

namespace {

// The expectations about screens reached and lines written belong to the events this seed
// produces. After changing it, check them again.
constexpr const char* kSeed = "20270102";

struct MonkeyRun {
    test::ProcessResult process;
    std::vector<VariantMap> trace;
    std::vector<std::string> flow; // the lines the monkey wrote

    // Needs a trace that is not empty. The last event carries the outcome of the run.
    const VariantMap& end() const { return trace.back(); }
};

// Reads the trace and the flow file after the process has ended, so a failed run can be examined
// as well. The --timeout of 500 is the simulator's own bound and is smaller than the 600 handed to
// runProcess.
MonkeyRun runMonkey(const test::TempDir& dir, const std::string& events, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> arguments = { RARO_SIM_PATH,       "--monkey", kSeed, "--events", events, "--writable", dir.file("w"),
                                           "--monkey-flow",     dir.file("monkey.flow"), "--trace", dir.file("trace.jsonl"),
                                           "--timeout",         "500" };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    MonkeyRun run;
    run.process = runProcess(arguments, 600);
    run.trace = test::readTrace(dir.file("trace.jsonl"));
    run.flow = test::linesOf(test::readFile(dir.file("monkey.flow")));
    return run;
}

// A screen visited several times counts once, so the size is the number of different screens.
std::set<std::string> screensOf(const std::vector<VariantMap>& trace)
{
    std::set<std::string> screens;
    for (const auto& event : trace) {
        if (event.at("ev").asString() == "screen")
            screens.insert(event.at("name").asString());
    }
    return screens;
}

// Matches only at the start of a line. Callers end a command with a space, as in "drag ", so that
// a longer word with the same beginning does not match.
bool wroteALine(const std::vector<std::string>& flow, const std::string& start)
{
    for (const auto& line : flow) {
        if (line.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

}

// The run CI makes in every build, the sanitized one among them: a sanitizer report aborts the
// program, which fails the run.
TEST(MonkeyTest, AFixedSeedRunsTwoThousandEventsThroughTheAppWithoutAFault)
{
    test::TempDir dir;
    MonkeyRun run = runMonkey(dir, "2000");
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    // Must come before end(), which reads the last element.
    ASSERT_FALSE(run.trace.empty());
    EXPECT_EQ(run.end().at("ev").asString(), "flow_end");
    EXPECT_EQ(run.end().at("status").asString(), "completed");
    EXPECT_GE(run.flow.size(), 2000u);
    // It went past onboarding into the content, and met the server's faults on the way.
    auto screens = screensOf(run.trace);
    EXPECT_TRUE(screens.count("MainMenu")) << "screens: " << screens.size();
    EXPECT_GE(screens.size(), 6u);
    EXPECT_TRUE(wroteALine(run.flow, "server_fault "));
    EXPECT_TRUE(wroteALine(run.flow, "drag "));
    EXPECT_TRUE(wroteALine(run.flow, "background"));
}

// A known fault switched on: a picture of the installed pack that does not decode. The monkey
// stops at it, and the flow it wrote, replayed from a fresh folder, fails the same way.
TEST(MonkeyTest, AFailureWritesTheFlowThatReplaysIt)
{
    test::TempDir dir;
    // A copy, because the next step spoils a picture and the demo folder is shared with other
    // tests.
    std::filesystem::copy(std::string(RARO_DEMO_DIR) + "/HD/pack", dir.file("pack"), std::filesystem::copy_options::recursive);
    test::writeFile(dir.file("pack/Preview.png"), "not a picture at all");
    MonkeyRun run = runMonkey(dir, "2000", { "--install-pack", dir.file("pack") });
    // 1 is a run that failed; options that are refused give 2, as the last monkey test checks.
    ASSERT_EQ(run.process.exitCode, 1) << run.process.err;
    const std::string reason = run.end().at("reason").asString();
    EXPECT_NE(reason.find("an error line in the log: picture: "), std::string::npos) << reason;
    EXPECT_NE(run.process.err.find("the flow " + dir.file("monkey.flow") + " replays it"), std::string::npos) << run.process.err;
    ASSERT_FALSE(run.flow.empty());
    // The replay runs without the monkey, so the flow itself has to end with the check that fails.
    EXPECT_EQ(run.flow.back(), "assert_healthy");

    // The replay must start as the monkey did, with nothing in the writable folder. The pack
    // folder stays, since the fault is in it.
    std::filesystem::remove_all(dir.file("w"));
    test::ProcessResult replay = runProcess({ RARO_SIM_PATH, "--flow", dir.file("monkey.flow"), "--writable", dir.file("w"),
                                              "--install-pack", dir.file("pack"), "--trace", dir.file("replay.jsonl") });
    ASSERT_EQ(replay.exitCode, 1) << replay.err;
    auto replayed = test::readTrace(dir.file("replay.jsonl"));
    ASSERT_FALSE(replayed.empty());
    EXPECT_EQ(replayed.back().at("status").asString(), "failed");
    // The replay's reason is searched for inside the monkey's, which may have more text around it.
    EXPECT_NE(reason.find(replayed.back().at("reason").asString()), std::string::npos) << replayed.back().at("reason").asString();
    // The same frame number shows that the flow repeats the timing of the run and not just its
    // kind of failure.
    EXPECT_EQ(replayed.back().at("frame").asInt(), run.end().at("frame").asInt());
}

TEST(MonkeyTest, OptionsItCannotTakeAreRefused)
{
    test::TempDir dir;
    test::writeFile(dir.file("f.flow"), "frames 1\n");
    // The text has to occur in the error output. For the last two rows it is just the option's
    // name, so the rest of their wording is free to change.
    struct Case {
        std::vector<std::string> options;
        const char* says;
    } cases[] = {
        { { "--monkey", "1", "--flow", dir.file("f.flow") }, "it takes neither --flow nor --window" },
        { { "--flow", dir.file("f.flow"), "--events", "5" }, "--events requires --monkey" },
        { { "--monkey", "1", "--events", "0" }, "--events" },
        { { "--monkey", "minus" }, "--monkey" },
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", dir.file("w") };
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        test::ProcessResult result = runProcess(arguments);
        EXPECT_EQ(result.exitCode, 2) << c.options[0];
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    }
}

namespace {

// A scene with one node that takes every tap and does nothing with it.
struct DeadButtonScene {
    DeadButtonScene()
    {
        scene = Scene::create();
        button = Node::create();
        scene->addChild(button);
        auto listener = TouchListener::create();
        // Returning true claims the touch. There is no test of the position, so a touch anywhere
        // is taken.
        listener->onTouchBegan = [](Touch&, Event&) { return true; };
        EventDispatcher::shared().addListenerWithSceneGraphPriority(listener, button.get());
        SceneRunner::shared().runWithScene(scene);
        // One frame is run so that the scene is in place before the first tap.
        SceneRunner::shared().stepFrame(1.0f / 60);
    }
    void tap()
    {
        // Both phases are queued before a single frame is stepped, so the tap begins and ends
        // within that frame.
        EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, Vec2(50, 50));
        EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, Vec2(50, 50));
        SceneRunner::shared().stepFrame(1.0f / 60);
    }
    RefPtr<Scene> scene;
    RefPtr<Node> button;
};

}

// A watch sees a frame before the tap, the frame of the tap, and then enough frames to pass the
// limit. The rows differ only in whether something answers on the way, and in what form.
TEST(HealthWatchTest, ATapNothingAnswersForThirtySecondsIsAStuckScreen)
{
    struct Case {
        const char* name;
        // What happens once in the frames after the tap: nothing, a changed picture, a bridge message.
        int answer;
        bool stuck;
    } cases[] = { { "nothing answers", 0, true }, { "the picture changes", 1, false }, { "a message goes to Java", 2, false } };
    for (const auto& c : cases) {
        DeadButtonScene world;
        sim::HealthWatch watch;
        unsigned long frame = 1;
        watch.afterFrame(world.scene.get(), "Dead", false, false, frame);
        world.tap();
        watch.afterFrame(world.scene.get(), "Dead", false, false, ++frame);
        // Runs kStuckFrames + 1 frames, numbered from 3. The answer comes at i = 10, which is
        // frame 13, so fewer than kStuckFrames frames follow it and a wait counted anew from there
        // does not reach the limit.
        for (unsigned long i = 0; i <= sim::HealthWatch::kStuckFrames; ++i) {
            // The message is observed before the frame it belongs to is closed by afterFrame.
            if (i == 10 && c.answer == 2)
                watch.observe("bridge_out", { { "method", "share" } });
            watch.afterFrame(world.scene.get(), "Dead", i == 10 && c.answer == 1, false, ++frame);
        }
        EXPECT_EQ(!watch.failure().empty(), c.stuck) << c.name << ": " << watch.failure();
        if (c.stuck) {
            // The first afterFrame call had frame 1, and the one right after the tap had frame 2,
            // so the message must name 2.
            EXPECT_NE(watch.failure().find("the screen Dead took a tap at frame 2"), std::string::npos) << watch.failure();
        }
        // Both are shared by the whole process. Without this the next row would begin with the old
        // scene still running and its listener still registered.
        SceneRunner::destroyInstance();
        EventDispatcher::destroyInstance();
    }
}

TEST(HealthWatchTest, ErrorLinesAreTheAppsAndItsContentsFaultsNotTheNetworks)
{
    EXPECT_TRUE(sim::HealthWatch::isErrorLine("layout: MenuScreen.csb has no node 'panel'"));
    EXPECT_TRUE(sim::HealthWatch::isErrorLine("picture: Raro/Preview.png is neither PNG nor JPEG"));
    EXPECT_FALSE(sim::HealthWatch::isErrorLine("zip file corrupt"));
    EXPECT_FALSE(sim::HealthWatch::isErrorLine("content pack: extraction failed: a CRC mismatch"));
    // The same watch gets both lines. The download fault must leave it without a failure, and the
    // later error line must then set one, made of a fixed beginning and the full log text.
    sim::HealthWatch watch;
    watch.observe("log", { { "text", "content pack: extraction failed" } });
    EXPECT_EQ(watch.failure(), "");
    watch.observe("log", { { "text", "sprite frame: x.png is not in the frame cache" } });
    EXPECT_EQ(watch.failure(), "an error line in the log: sprite frame: x.png is not in the frame cache");
}
