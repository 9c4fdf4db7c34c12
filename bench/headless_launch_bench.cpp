// The CPU cost of a headless run, and what screenshots add to it. Each round, on raro-sim's
// built-in server: the demo's first launch (flows/demo.flow on an empty writable folder) without
// screenshots and with --screenshots, wall time and CPU (user and system, all threads); then five
// relaunches of that folder to the main menu; then, as peers, five starts each of raro-sim --help
// (loading its libraries), an empty C++ program and a program that only calls curl_global_init
// (libcurl and OpenSSL starting, which raro-sim needs before its first request). Medians over 7
// rounds (relaunches and starts: over all 35). Targets: a relaunch at most 50 ms of CPU; the demo
// flow with screenshots at most 3 times the wall time of the same flow without. Prints the load
// average at the start and the end. Exits 1 when a target is missed.
// raro-sim runs the Java side in C++ (--java sim): a Java machine's start is the desktop's, not the
// app's, whose Java side runs already on a phone.
#include "bench/processes.h"
#include "bench/work_folder.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;
// A relaunch is short and its CPU time varies with what else the machine runs: each round
// relaunches (and starts each peer) this many times, and the median is over them all.
constexpr int kShortRunsPerRound = 5;
constexpr double kMaxRelaunchMilliseconds = 50;
constexpr double kMaxScreenshotRatio = 3;

struct Cost {
    double wallSeconds { -1 };
    double cpuMilliseconds { -1 };
};

// Runs the program to its end with its output thrown away; -1 in both when it could not run or,
// where it should succeed, did not.
Cost costOf(const std::vector<std::string>& arguments, bool mustSucceed = true)
{
    auto start = std::chrono::steady_clock::now();
    pid_t child = raro::bench::spawn(arguments);
    int status = 0;
    rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || (mustSucceed && WEXITSTATUS(status) != 0))
        return {};
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000; };
    return { std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), ms(usage.ru_utime) + ms(usage.ru_stime) };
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
    const std::string loadAtStart = raro::bench::loadAverage();
    const std::string sim = RARO_SIM_PATH, flows = std::string(RARO_SOURCE_DIR) + "/flows/";
    const raro::bench::WorkFolder folder("headless-launch");
    const fs::path& work = folder.path();
    const std::string menuFlow = (work / "menu.flow").string(), writable = (work / "writable").string();
    std::ofstream(menuFlow) << "wait_screen MainMenu 30\n";
    auto demo = [&](const std::string& into, bool screenshots) {
        fs::remove_all(into);
        std::vector<std::string> arguments { sim, "--java", "sim", "--writable", into, "--flow", flows + "demo.flow", "--ads", flows + "demo-ads.json",
                                             "--installed", "com.stridewell.sleepsounds", "--trace", "/dev/null" };
        if (screenshots) {
            fs::remove_all(work / "shots");
            arguments.insert(arguments.end(), { "--screenshots", (work / "shots").string() });
        }
        return costOf(arguments);
    };

    std::vector<double> plainWall, plainCpu, shotsWall, shotsCpu, relaunch, simStart, emptyStart, curlStart;
    bool failed = false;
    for (int round = 0; round < kRounds && !failed; ++round) {
        Cost shots = demo((work / "shots-writable").string(), true);
        Cost plain = demo(writable, false);
        failed = plain.wallSeconds < 0 || shots.wallSeconds < 0;
        plainWall.push_back(plain.wallSeconds);
        plainCpu.push_back(plain.cpuMilliseconds);
        shotsWall.push_back(shots.wallSeconds);
        shotsCpu.push_back(shots.cpuMilliseconds);
        for (int run = 0; run < kShortRunsPerRound && !failed; ++run) {
            Cost again = costOf({ sim, "--java", "sim", "--writable", writable, "--flow", menuFlow, "--trace", "/dev/null" });
            Cost bare = costOf({ sim, "--help" }, false), empty = costOf({ RARO_EMPTY_PROGRAM }), curl = costOf({ RARO_CURL_INIT_PROGRAM });
            failed = again.cpuMilliseconds < 0 || empty.cpuMilliseconds < 0 || curl.cpuMilliseconds < 0;
            relaunch.push_back(again.cpuMilliseconds);
            simStart.push_back(bare.cpuMilliseconds);
            emptyStart.push_back(empty.cpuMilliseconds);
            curlStart.push_back(curl.cpuMilliseconds);
        }
    }
    if (failed) {
        std::fprintf(stderr, "headless launch bench: raro-sim or a peer could not be run (%s)\n", sim.c_str());
        return 1;
    }
    const double again = median(relaunch), ratio = median(shotsWall) / median(plainWall);
    const int pictures = static_cast<int>(std::distance(fs::directory_iterator(work / "shots"), fs::directory_iterator()));
    std::printf("relaunch to the main menu, CPU, median of %d: %.1f ms (target at most %.0f ms); in the same rounds: raro-sim --help "
                "%.1f ms, an empty C++ program %.1f ms, a program that only calls curl_global_init %.1f ms\n",
                kRounds * kShortRunsPerRound, again, kMaxRelaunchMilliseconds, median(simStart), median(emptyStart), median(curlStart));
    std::printf("demo flow headless, medians of %d: without screenshots %.3f s (CPU %.0f ms), with --screenshots (%d pictures) %.3f s "
                "(CPU %.0f ms): %.2f x (target at most %.0f x)\n",
                kRounds, median(plainWall), median(plainCpu), pictures, median(shotsWall), median(shotsCpu), ratio, kMaxScreenshotRatio);
    std::printf("load average %s at the start, %s at the end\n", loadAtStart.c_str(), raro::bench::loadAverage().c_str());
    return again <= kMaxRelaunchMilliseconds && ratio <= kMaxScreenshotRatio ? 0 : 1;
}
