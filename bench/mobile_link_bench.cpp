// The first launch over a phone's link (bench/mobile_link.h: a 300 ms round trip, 2 % of the
// packets lost each way): raro-sim from its start until the get-started pages show, download and
// unpacking of the demo's HD pack included, beside `curl -s -o` of the same pack from the same
// server over the same link, rounds taken in turn, medians and every round. Root only: without it,
// or without the link's tools, it says why and exits 0.
// raro-sim runs the Java side in C++ (--java sim): a Java machine's start is the desktop's, not the
// app's, whose Java side runs already on a phone.
#include "bench/mobile_link.h"
#include "bench/processes.h"
#include "bench/work_folder.h"
#include "tools/devserver/demo_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;

std::string commandLine(const std::vector<std::string>& command)
{
    std::string text;
    for (const auto& part : command)
        text += (text.empty() ? "" : " ") + part;
    return text + " >/dev/null 2>&1";
}

std::string listed(const std::vector<double>& values)
{
    std::string text;
    char figure[32];
    for (double value : values) {
        std::snprintf(figure, sizeof figure, "%s%.2f", text.empty() ? "" : " ", value);
        text += figure;
    }
    return text;
}

}

int main()
{
    const std::string unavailable = raro::bench::MobileLink::unavailable();
    if (!unavailable.empty()) {
        std::printf("mobile link bench: skipped: %s\n", unavailable.c_str());
        return 0;
    }
    const raro::bench::WorkFolder folder("mobile-link");
    const fs::path& work = folder.path();
    raro::bench::MobileLink link((work / "link").string(), {});
    if (!link.ok()) {
        std::fprintf(stderr, "mobile link bench: %s\n", link.error().c_str());
        return 1;
    }
    raro::devserver::DemoServer server(RARO_DEMO_DIR);
    bool started = false;
    std::thread([&] { started = link.enterServerSide() && server.start(0, raro::bench::MobileLink::kServerAddress); }).join();
    if (!started) {
        std::fprintf(stderr, "mobile link bench: cannot start the demo server on the link's server side\n");
        return 1;
    }
    const fs::path flow = work / "first.flow";
    std::ofstream(flow) << "wait_screen GetstartedScence 240\n";
    const std::string writable = (work / "writable").string(), peer = (work / "peer.zip").string();
    const std::string ours = commandLine(link.onClient({ RARO_SIM_PATH, "--java", "sim", "--writable", writable, "--server", server.baseUrl(), "--frame", "720x1280",
                                                         "--flow", flow.string(), "--timeout", "270" }));
    const std::string theirs = commandLine(link.onClient({ "/usr/bin/curl", "-s", "-f", "-o", peer, server.baseUrl() + "/vantorweb/Raro/new/ANDROID/HD/data.zip" }));
    std::vector<double> ourTimes, theirTimes;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(writable);
        ourTimes.push_back(raro::bench::timed(ours));
        fs::remove(peer);
        theirTimes.push_back(raro::bench::timed(theirs));
        if (ourTimes.back() < 0 || theirTimes.back() < 0) {
            std::fprintf(stderr, "mobile link bench: a run failed\n");
            return 1;
        }
    }
    const auto packBytes = fs::file_size(fs::path(RARO_DEMO_DIR) / "HD" / "data.zip");
    server.stop();
    std::printf("first launch over a 300 ms, 2 %% loss link, the %.2f MB HD pack, median of %d rounds; %u cores, load average %s\n",
                static_cast<double>(packBytes) / (1 << 20), kRounds, std::thread::hardware_concurrency(), raro::bench::loadAverage().c_str());
    std::printf("  raro-sim to the get-started pages %.2f s (%s), curl of the pack %.2f s (%s)\n", raro::bench::median(ourTimes), listed(ourTimes).c_str(),
                raro::bench::median(theirTimes), listed(theirTimes).c_str());
    return 0;
}
