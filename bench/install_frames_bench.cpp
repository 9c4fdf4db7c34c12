// The window while the pack arrives and is put in place. Starts Xvfb on a free display and nginx
// (bench/nginx.h) serving the demo pack with 100 MB more, runs raro-sim --window --trace-frames at
// 720x1280 on a fresh writable folder until the get-started pages show, and reads the frames from
// its trace: the longest from the pack's `download_done` to the get-started screen (the install's
// last part: the check against the central directory, the flush, the swap) and the longest while
// the pack downloads and is unpacked. Goal: no frame over 50 ms from `download_done` on. Prints the
// load average at the start and the end; exits 1 when the goal is missed or the run fails.
// raro-sim runs the Java side in C++ (--java sim).
#include "bench/large_pack.h"
#include "bench/nginx.h"
#include "bench/processes.h"
#include "bench/work_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr double kGoalMs = 50;

// The number a trace line gives a field, or -1.
double numberOf(const std::string& line, const std::string& field)
{
    const std::size_t at = line.find("\"" + field + "\":");
    return at == std::string::npos ? -1 : std::atof(line.c_str() + at + field.size() + 3);
}

}

int main()
{
    const std::string loadAtStart = raro::bench::loadAverage();
    if (!raro::bench::Nginx::installed()) {
        std::fprintf(stderr, "install frames bench: nginx is not installed (Debian package nginx-light)\n");
        return 1;
    }
    raro::bench::VirtualDisplay display("720x1280x24");
    if (display.name().empty()) {
        std::fprintf(stderr, "install frames bench: Xvfb did not start (Debian package xvfb)\n");
        return 1;
    }
    const raro::bench::WorkFolder folder("install-frames");
    const fs::path& work = folder.path();
    if (const raro::Result<void> written = raro::bench::writeLargePack(work, 100, work / "www" / raro::bench::kHdPackPath); !written) {
        std::fprintf(stderr, "install frames bench: %s\n", written.error().c_str());
        return 1;
    }
    raro::bench::Nginx nginx(work, raro::bench::freePort(), raro::bench::kFormAnswers);
    if (!nginx.ready()) {
        std::fprintf(stderr, "install frames bench: nginx did not start (see %s)\n", (work / "error.log").c_str());
        return 1;
    }
    const fs::path flow = work / "first.flow", trace = work / "trace.jsonl";
    std::ofstream(flow) << "wait_screen GetstartedScence 120\n";
    const pid_t child = raro::bench::spawn({ RARO_SIM_PATH, "--java", "sim", "--window", "--trace-frames", "--trace", trace.string(), "--writable",
                                             (work / "writable").string(), "--server", nginx.baseUrl(), "--store", nginx.baseUrl(), "--frame",
                                             "720x1280", "--flow", flow.string(), "--timeout", "180" },
                                           { "DISPLAY=" + display.name() });
    // A window stays open after its flow: the run is ended once the trace shows the pages.
    const bool shown = child > 0 && raro::bench::waitFor([&] {
        std::ifstream in(trace);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("\"name\":\"GetstartedScence\"") != std::string::npos;
    }, 120);
    raro::bench::stop(child);
    if (!shown) {
        std::fprintf(stderr, "install frames bench: the get-started pages never showed\n");
        return 1;
    }
    // From the pack's download to its end, and from its end to the get-started screen.
    enum class Phase { Before, Downloading, Installing, After } phase = Phase::Before;
    double longest[2] = { 0, 0 };
    int frames[2] = { 0, 0 };
    double screenFrame = -1;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line) && phase != Phase::After;) {
        const bool pack = line.find("/HD/data.zip") != std::string::npos;
        if (phase == Phase::Before && pack && line.find("\"ev\":\"download\"") != std::string::npos)
            phase = Phase::Downloading;
        else if (phase == Phase::Downloading && pack && line.find("\"ev\":\"download_done\"") != std::string::npos)
            phase = Phase::Installing;
        else if (phase == Phase::Installing && line.find("\"ev\":\"screen\"") != std::string::npos && line.find("GetstartedScence") != std::string::npos)
            screenFrame = numberOf(line, "frame"); // that frame, which builds the pages, still counts
        else if ((phase == Phase::Downloading || phase == Phase::Installing) && line.find("\"ev\":\"frame\"") != std::string::npos) {
            if (screenFrame >= 0 && numberOf(line, "frame") > screenFrame) {
                phase = Phase::After;
                break;
            }
            const int at = phase == Phase::Downloading ? 0 : 1;
            longest[at] = std::max(longest[at], numberOf(line, "wall_ms"));
            ++frames[at];
        }
    }
    if (phase != Phase::After && screenFrame >= 0)
        phase = Phase::After; // the trace ended with the pages' frame
    if (phase != Phase::After) {
        std::fprintf(stderr, "install frames bench: the trace does not show the download, its end and the get-started pages\n");
        return 1;
    }
    const bool met = longest[1] <= kGoalMs;
    std::printf("raro-sim --window at 720x1280 under Xvfb, first launch with a %.0f MB pack from nginx:\n",
                static_cast<double>(fs::file_size(work / "www" / raro::bench::kHdPackPath)) / (1 << 20));
    std::printf("  from download_done to the get-started pages: %d frames, the longest %.1f ms (goal <= %.0f: %s)\n", frames[1], longest[1], kGoalMs,
                met ? "met" : "MISSED");
    std::printf("  while the pack downloads and is unpacked: %d frames, the longest %.1f ms\n", frames[0], longest[0]);
    std::printf("load average %s at the start, %s at the end\n", loadAtStart.c_str(), raro::bench::loadAverage().c_str());
    return met ? 0 : 1;
}
