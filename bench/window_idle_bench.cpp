// What a window showing a still screen costs. Starts Xvfb on a free display, runs raro-sim
// --window at 720x1280 on the get-started page (the demo pack installed, so nothing downloads),
// and once the page is shown measures the process's CPU time (all threads) over 10 s of real
// time. Does the same in the same run with every frame redrawn and shown
// (RARO_REDRAW_EVERY_FRAME=1, how the window worked before). Prints both as a share of one core;
// the target is at most 10 %. Exits 1 when it is missed or the run cannot be made.
// raro-sim runs the Java side in C++ (--java sim): a Java machine's start is the desktop's, not the
// app's, whose Java side runs already on a phone.
#include "bench/processes.h"
#include "bench/work_folder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using raro::bench::spawn;
using raro::bench::stop;
using raro::bench::waitFor;
constexpr double kMaxIdleShare = 10;       // per cent of one core
constexpr int kMeasuredSeconds = 10;

// User and system clock ticks of a running process, all threads; -1 when it is gone.
long cpuTicks(pid_t process)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    long user = 0, system = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            user = std::stol(field);
        if (index == 15)
            system = std::stol(field);
    }
    return user + system;
}

bool fileContains(const std::string& path, const std::string& text)
{
    std::ifstream in(path);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return contents.find(text) != std::string::npos;
}

// The share of one core, in per cent, that the idle window took; -1 when it could not be run.
double idleShare(const fs::path& work, const std::string& display, bool redrawEveryFrame)
{
    const std::string writable = (work / "writable").string(), trace = (work / "trace.jsonl").string();
    fs::remove_all(writable);
    fs::remove(trace);
    const std::string flow = (work / "idle.flow").string();
    std::ofstream(flow) << "wait_screen GetstartedScence 10\nframes 3600\n";
    std::vector<std::string> environment { "DISPLAY=" + display };
    if (redrawEveryFrame)
        environment.push_back("RARO_REDRAW_EVERY_FRAME=1");
    pid_t sim = spawn({ RARO_SIM_PATH, "--java", "sim", "--writable", writable, "--install-pack", RARO_DEMO_PACK, "--frame", "720x1280", "--window",
                        "--flow", flow, "--trace", trace },
                      environment);
    bool shown = waitFor([&] { return fileContains(trace, "\"name\":\"GetstartedScence\""); }, 20);
    double share = -1;
    if (shown) {
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the page's first frames
        long before = cpuTicks(sim);
        std::this_thread::sleep_for(std::chrono::seconds(kMeasuredSeconds));
        long after = cpuTicks(sim);
        if (before >= 0 && after >= before)
            share = 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK) * kMeasuredSeconds);
    }
    stop(sim);
    return share;
}

}

int main()
{
    if (!fs::exists("/usr/bin/Xvfb")) {
        std::fprintf(stderr, "window idle bench: Xvfb is not installed (Debian package xvfb)\n");
        return 1;
    }
    const std::string load = raro::bench::loadAverage();
    raro::bench::VirtualDisplay screen("1280x1024x24");
    const std::string& display = screen.name();
    if (display.empty()) {
        std::fprintf(stderr, "window idle bench: Xvfb did not start\n");
        return 1;
    }
    const raro::bench::WorkFolder folder("window");
    const fs::path& work = folder.path();
    double still = idleShare(work, display, false);
    double redrawn = idleShare(work, display, true);
    if (still < 0 || redrawn < 0) {
        std::fprintf(stderr, "window idle bench: raro-sim did not reach the get-started page in its window\n");
        return 1;
    }
    std::printf("idle window on the get-started page, 720x1280 under Xvfb, CPU over %d s: %.1f %% of one core (target at most %.0f %%); "
                "redrawing and showing every frame: %.1f %%; load average %s at the start, %s at the end\n",
                kMeasuredSeconds, still, kMaxIdleShare, redrawn, load.c_str(), raro::bench::loadAverage().c_str());
    return still <= kMaxIdleShare ? 0 : 1;
}
