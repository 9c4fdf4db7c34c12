// How a run ends and what it says: messages that name the likely cause, interrupts that still end
// the trace, and output folders made as they are needed.
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using namespace raro;
namespace fs = std::filesystem;

namespace {

// Writes the flow into the test's folder and returns the command line that runs it. A second call
// for the same folder overwrites the flow. The order matters to callers: the trace path is at
// index 6, and further options can be added at the end.
std::vector<std::string> simArguments(const test::TempDir& dir, const std::string& flow)
{
    test::writeFile(dir.file("flow.txt"), flow);
    return { RARO_SIM_PATH, "--writable", dir.file("w"), "--flow", dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") };
}

// Each case runs the simulator once in a fresh folder and looks for pieces of its error output, so
// text between the pieces may change freely.
TEST(RunMessagesTest, AFailureNamesTheRunningScreenTheLastFailedTransferAndTheNearestNames)
{
    struct Case {
        const char* flow;
        // Added after the common arguments; most cases need none.
        std::vector<std::string> options;
        // 1 when the flow ran and a step failed, 2 when a mistyped command or option kept it from
        // running.
        int exitCode;
        std::vector<const char*> says;
    };
    // Port 1 on the local machine stands for a server that is down, so the connection is refused.
    // The near misses are small: btnStrat swaps two letters of btnStart, btnSkp drops one of
    // btnSkip. For --quite the message must end right after the name, which shows that no
    // suggestion is made when nothing is close enough.
    const Case cases[] = {
        // A server that is down: the failed request's own error.
        { "wait_screen GetstartedScence 1\n", { "--server", "http://127.0.0.1:1" }, 1,
          { "screen GetstartedScence did not happen within 1 simulated seconds", "; the running screen is Progressbar",
            "the last failed request: http://127.0.0.1:1/", "Failed to connect" } },
        { "frames 5\nassert_screen GetstartedScence\n", { "--server", "http://127.0.0.1:1" }, 1,
          { "the running screen is Progressbar, not GetstartedScence; the last failed ", "Failed to connect" } },
        // A missing node: the nearest shown names first.
        { "wait_screen GetstartedScence 30\ntap btnStrat\n", {}, 1,
          { "no visible node named 'btnStrat' and none reading it (did you mean btnStart?); shown names, nearest first: btnStart, ",
            "the running screen is GetstartedScence" } },
        { "wait_screen GetstartedScence 30\nassert_visible btnSkp\n", {}, 1, { "(did you mean btnSkip?)" } },
        // A typo'd command and option.
        { "tpa btnStart\n", {}, 2, { "flow.txt:1: unknown command 'tpa'; did you mean tap?" } },
        { "wait_scren Gnder\n", {}, 2, { "did you mean wait_screen?" } },
        { "frames 1\n", { "--scrennshots", "shots" }, 2, { "unknown option --scrennshots; did you mean --screenshots?" } },
        { "frames 1\n", { "--quite" }, 2, { "unknown option --quite\n" } },
    };
    for (const auto& row : cases) {
        test::TempDir dir;
        auto arguments = simArguments(dir, row.flow);
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        auto run = test::runProcess(arguments);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.flow << run.err;
        for (const char* text : row.says)
            EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err;
    }
}

// Both runs use the same argument list and so the same writable folder. The first stores the
// onboarding answers, and the second then starts at MainMenu and waits in vain for a first-launch
// screen.
TEST(RunMessagesTest, AFirstLaunchFlowOnAFolderWithOnboardingDoneSaysSo)
{
    test::TempDir dir;
    const char* onboarding = "wait_screen GetstartedScence 30\ntap btnSkip\nframes 30\ntap btnStart\nwait_screen Gnder 2\ntap btnMale\n"
                             "wait_screen Yage 2\ntap btnAdult\nwait_screen Type 2\ntap btnBegineer\nwait_screen MainMenu 2\n";
    auto arguments = simArguments(dir, onboarding);
    auto first = test::runProcess(arguments);
    // Has to stop the test on failure: without a finished onboarding the second run would not meet
    // the stored answers.
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The hint belongs to a failure, so a first launch that succeeds must not print it.
    EXPECT_EQ(first.err.find("onboarding"), std::string::npos) << first.err;
    // The arguments hold only the flow's path, so replacing the file's content is enough to give
    // the second run another flow.
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 2\n");
    auto second = test::runProcess(arguments);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("the running screen is MainMenu; onboarding answers are already stored in " + dir.file("w")
                              + ": use a new --writable folder for a first launch"),
              std::string::npos)
        << second.err;
}

TEST(RunMessagesTest, AnInterruptFinishesTheFrameEndsTheTraceAndExitsWithTheSignal)
{
    for (int signal : { SIGINT, SIGTERM }) {
        test::TempDir dir;
        // The second line asks for far more frames than can pass during the test, so the run can
        // end there only through the signal.
        auto arguments = simArguments(dir, "frames 2\nframes 100000000\n");
        // Once the second line runs.
        auto interrupt = [&](int pid) {
            if (test::readFile(dir.file("trace.jsonl")).find("frames 100000000") == std::string::npos)
                return false;
            kill(pid, signal);
            return true;
        };
        auto run = test::runProcess(arguments, 60, interrupt);
        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        // The program must catch the signal and exit by itself. Its code follows the shell's
        // custom of 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
        EXPECT_FALSE(run.signalled) << name;
        EXPECT_EQ(run.exitCode, 128 + signal) << name << run.err;
        // Compares the whole error output, so no other message may appear beside this one.
        EXPECT_EQ(run.err, "raro-sim: " + dir.file("flow.txt") + ":2: interrupted by " + name + "\n");
        auto trace = test::readTrace(dir.file("trace.jsonl"));
        // Guards the next line, as taking the last element of an empty list is undefined.
        ASSERT_FALSE(trace.empty());
        const VariantMap& end = trace.back();
        EXPECT_EQ(end.at("ev").asString(), "flow_end");
        EXPECT_EQ(end.at("status").asString(), "interrupted");
        EXPECT_EQ(end.at("line").asInt(), 2);
        EXPECT_EQ(end.at("signal").asString(), name);
    }
}

TEST(RunMessagesTest, OutputFoldersAreMadeAndARefusedRunMakesNoWritableFolder)
{
    test::TempDir dir;
    // The trace and the screenshots share a folder that does not exist yet; so does the report.
    auto arguments = simArguments(dir, "frames 3\n");
    // Replaces the value after --trace, which simArguments puts at index 6. Reordering that list
    // would change some other argument here.
    arguments[6] = dir.file("out/t.jsonl");
    arguments.insert(arguments.end(), { "--screenshots", dir.file("out") });
    auto run = test::runProcess(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir.file("out/001-Progressbar.png")));
    // Three nested folders are missing, so the whole path has to be made and not just its last
    // part.
    auto report = test::runProcess({ RARO_REPORT_PATH, dir.file("out/t.jsonl"), dir.file("report/of/run") });
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_TRUE(fs::exists(dir.file("report/of/run/index.html")));

    // A bad option is refused before the writable folder is made.
    test::writeFile(dir.file("ads.json"), "not json");
    // Builds its own command line to name a writable folder that no earlier run has made; the flow
    // file from above is used again.
    auto refused = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("refused"), "--flow", dir.file("flow.txt"), "--ads", dir.file("ads.json") });
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("--ads"), std::string::npos) << refused.err;
    // A refused run leaves nothing behind, so a later run with that folder still counts as a first
    // launch.
    EXPECT_FALSE(fs::exists(dir.file("refused")));
}

}
