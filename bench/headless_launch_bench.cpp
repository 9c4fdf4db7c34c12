// The CPU cost of a headless launch. Runs the demo's first launch (flows/demo.flow on an empty
// writable folder against raro-sim's built-in server, no screenshots) with pictures decoded on
// first draw, and in the same run with every picture decoded as it is loaded
// (RARO_DECODE_PICTURES_EAGERLY=1, how the app loaded pictures before); then relaunches that
// folder to the main menu both ways. Each figure is the process's CPU time, user and system, all
// threads: for a first launch the median of 7 rounds, for a relaunch and the bare start the median
// of 5 runs in each of those rounds. Prints the ratio of the two first launches (target at most
// 0.5) and the relaunch's CPU time (target at most 50 ms), with the cost of starting the process
// alone (raro-sim --help: loading its libraries) beside it. Exits 1 when a target is missed.
// raro-sim runs the Java side in C++ (--java sim): a Java machine's start is the desktop's, not the
// app's, whose Java side runs already on a phone.
#include "bench/work_folder.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;
// A relaunch is short and its CPU time varies with what else the machine runs: each round
// relaunches (and starts the bare process) this many times, and the median is over them all.
constexpr int kShortRunsPerRound = 5;
constexpr double kMaxFirstLaunchRatio = 0.5;
constexpr double kMaxRelaunchMilliseconds = 50;

// Runs the program with its output thrown away; the child's CPU time in milliseconds, or -1 when
// it could not run or, where it should succeed, did not.
double cpuMillisecondsOf(const std::vector<std::string>& arguments, bool eager, bool mustSucceed = true)
{
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (eager)
            setenv("RARO_DECODE_PICTURES_EAGERLY", "1", 1);
        else
            unsetenv("RARO_DECODE_PICTURES_EAGERLY");
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || (mustSucceed && WEXITSTATUS(status) != 0))
        return -1;
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main()
{
    namespace fs = std::filesystem;
    const std::string sim = RARO_SIM_PATH, flows = std::string(RARO_SOURCE_DIR) + "/flows/";
    const raro::bench::WorkFolder folder("headless-launch");
    const fs::path& work = folder.path();
    const std::string menuFlow = (work / "menu.flow").string();
    std::ofstream(menuFlow) << "wait_screen MainMenu 30\n";

    std::vector<double> first[2], relaunch[2], start;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
        for (bool eager : { false, true }) {
            const std::string writable = (work / (eager ? "eager" : "lazy")).string();
            fs::remove_all(writable);
            double launch = cpuMillisecondsOf({ sim, "--java", "sim", "--writable", writable, "--flow", flows + "demo.flow", "--ads", flows + "demo-ads.json",
                                                "--installed", "com.stridewell.sleepsounds", "--trace", "/dev/null" },
                                              eager);
            failed = launch < 0;
            first[eager].push_back(launch);
            for (int run = 0; run < kShortRunsPerRound && !failed; ++run) {
                double again = cpuMillisecondsOf({ sim, "--java", "sim", "--writable", writable, "--flow", menuFlow, "--trace", "/dev/null" }, eager);
                failed = again < 0;
                relaunch[eager].push_back(again);
            }
        }
        for (int run = 0; run < kShortRunsPerRound; ++run)
            start.push_back(cpuMillisecondsOf({ sim, "--help" }, false, false));
    }
    if (failed) {
        std::fprintf(stderr, "headless launch bench: raro-sim could not be run (%s)\n", sim.c_str());
        return 1;
    }
    double lazy = median(first[0]), eager = median(first[1]), ratio = lazy / eager;
    double again = median(relaunch[0]), againEager = median(relaunch[1]), floor = median(start);
    std::printf("first launch of the demo, headless, CPU, median of %d: decoding pictures on first draw %.0f ms, decoding every "
                "picture as it loads (the same raro-sim with RARO_DECODE_PICTURES_EAGERLY=1, in this run) %.0f ms: ratio %.2f "
                "(target at most %.1f)\n",
                kRounds, lazy, eager, ratio, kMaxFirstLaunchRatio);
    std::printf("relaunch to the main menu, CPU, median of %d: %.0f ms (target at most %.0f ms; %.0f ms decoding every picture as it "
                "loads), of which %.0f ms start the process (raro-sim --help); after the start %.0f ms\n",
                kRounds * kShortRunsPerRound, again, kMaxRelaunchMilliseconds, againEager, floor, again - floor);
    return ratio <= kMaxFirstLaunchRatio && again <= kMaxRelaunchMilliseconds ? 0 : 1;
}
