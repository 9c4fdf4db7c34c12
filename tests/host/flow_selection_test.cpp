// Flows select nodes by the text a person sees, and their asserts can wait.
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

using namespace raro;

namespace {

// The outcome of one finished simulator run together with its whole trace, in the order of the
// file.
struct SimRun {
    test::ProcessResult process;
    std::vector<VariantMap> trace;
};

// Names no server, unlike the delivery tests. The writable folder lies inside the caller's folder,
// so a new TempDir gives a first launch. The trace is read before returning, so checks on the
// result need no file.
SimRun runFlow(const test::TempDir& dir, const std::string& flow, const std::vector<std::string>& extra = {})
{
    test::writeFile(dir.file("flow.txt"), flow);
    std::vector<std::string> arguments = { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--trace",
                                           dir.file("trace.jsonl") };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    SimRun run;
    run.process = test::runProcess(arguments);
    run.trace = test::readTrace(dir.file("trace.jsonl"));
    return run;
}

// Copies the events of one kind and keeps their order, so index 0 is the first one that happened.
std::vector<VariantMap> named(const SimRun& run, const std::string& event)
{
    std::vector<VariantMap> out;
    for (const auto& line : run.trace)
        if (line.at("ev").asString() == event)
            out.push_back(line);
    return out;
}

// The two taps take different ways to a node. "btnSkip" is a node's name, while its caption reads
// "Next"; "Start" is a caption, while its node is named "btnStart". The "by" field of the trace
// tells which way was taken.
TEST(FlowSelectionTest, TapByTextTakesTheButtonWhoseCaptionReadsItAndTheTraceSaysWhich)
{
    // The first onboarding page's buttons are btnSkip, captioned "Next", and btnStart, "Start".
    test::TempDir dir;
    SimRun run = runFlow(dir, "wait_screen GetstartedScence 30\ntap btnSkip\ntap Start\nwait_screen Gnder 2\n");
    ASSERT_EQ(run.process.exitCode, 0) << run.process.err;
    auto targets = named(run, "tap_target");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].at("by").asString(), "name");
    EXPECT_EQ(targets[0].at("name").asString(), "btnSkip");
    EXPECT_EQ(targets[1].at("by").asString(), "text");
    EXPECT_EQ(targets[1].at("selector").asString(), "Start");
    EXPECT_EQ(targets[1].at("name").asString(), "btnStart");
    EXPECT_EQ(targets[1].at("class").asString(), "Button");
}

TEST(FlowSelectionTest, AssertsWaitUpToTheirSecondsAndAssertNotVisibleWaitsForANodeToGo)
{
    // The message is looked for as a part of the error output. The same assert stands with and
    // without seconds: "assert_visible btnStart 30" waits until the button appears, while
    // "assert_visible btnStart" is judged at once and fails with exit code 1.
    struct Case {
        const char* flow;
        int exitCode;
        const char* message;
    };
    // The pack downloads in the first frames, so onboarding appears only after some frames.
    const Case cases[] = {
        { "assert_visible btnStart 30\nassert_text Start\nassert_screen GetstartedScence\n", 0, "" },
        { "assert_text Start 30\ntap Start\nassert_not_visible btnStart 1\nassert_screen Gnder 1\n", 0, "" },
        { "assert_visible btnStart\n", 1, "no visible node named 'btnStart'" },
        { "assert_screen GetstartedScence 30\nassert_not_visible btnStart 0.5\n", 1,
          "a node named 'btnStart' is visible after 0.5 simulated seconds; the running screen is GetstartedScence" },
        { "assert_screen Gnder 0.25\n", 1, "the running screen is GetstartedScence, not Gnder after 0.25 simulated seconds" },
    };
    for (const auto& row : cases) {
        // A new folder for each row makes each a first launch, so the wait for onboarding is not
        // shortened by a pack that an earlier row installed.
        test::TempDir dir;
        SimRun run = runFlow(dir, row.flow);
        EXPECT_EQ(run.process.exitCode, row.exitCode) << row.flow << run.process.err;
        EXPECT_NE(run.process.err.find(row.message), std::string::npos) << row.flow << run.process.err;
    }
}

TEST(FlowSelectionTest, ATextThatEndsInANumberIsFoundWholeWhenItIsShown)
{
    // A last word that is a number is seconds only when the whole text is not shown at once.
    test::TempDir dir;
    // In the first assert the whole of "Try again in 2" is on the screen, so the 2 belongs to the
    // text. In the second, "Try again in 2 1" is not, so the 1 is taken as seconds and the rest is
    // searched for.
    SimRun run = runFlow(dir, "wait_screen GetstartedScence 30\npopup createInternetConnectionErrorPopup Try again in 2\n"
                           "assert_text Try again in 2\nassert_text Try again in 2 1\n");
    EXPECT_EQ(run.process.exitCode, 0) << run.process.err;
}

}
