// The whole app's download against curl and wget, all from nginx on loopback in one run. The bench
// starts nginx (Debian's nginx-light) with a configuration of its own on 127.0.0.1 and serves a
// 200 MB file and a 1-byte file. Each program runs whole, as a process: raro-sim with the demo pack
// installed (it starts, launches the app, which talks to its built-in server, and runs the flow
// `download URL FILE`: the app's own downloader while frames run), `curl -s -o` and `wget -q -O`.
// The time of the 1-byte file (process start, the app's launch, connecting) is subtracted from the
// time of the 200 MB file on both sides, round by round; medians of 5 rounds taken in turn. Then
// raro-sim is killed (SIGKILL) once half of the file is on disk and run again: the bytes nginx sent
// in all beyond the file, as a share of it (from nginx's own log). Also the peak memory of raro-sim
// downloading the 200 MB. Goals: raro-sim at most 1.0 x curl; at most 5 % fetched again. Prints the
// load average at the start and the end. Exits 1 when a goal is missed or a run fails.
#include "bench/nginx.h"
#include "bench/processes.h"
#include "bench/work_folder.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using raro::bench::median;
using raro::bench::Nginx;
using raro::bench::spawn;

namespace {

constexpr double kGoalRatio = 1.0;
constexpr double kGoalRefetched = 0.05;
constexpr std::size_t kBytes = 200u << 20;
constexpr int kRounds = 5;

struct Run {
    double seconds { -1 };
    double peakMegabytes { 0 };
};

// Runs the program to its end: its wall time and peak memory; seconds -1 when it failed.
Run runWhole(const std::vector<std::string>& arguments)
{
    Clock::time_point start = Clock::now();
    pid_t child = spawn(arguments);
    int status = 0;
    struct rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return {};
    Run run;
    run.seconds = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    run.peakMegabytes = usage.ru_maxrss / 1024.0;
    return run;
}

struct Programs {
    fs::path work;
    std::string sim, pack;

    std::vector<std::string> raroSim(const std::string& url, const std::string& out, const std::string& name) const
    {
        const std::string flow = (work / (name + ".flow")).string();
        std::ofstream(flow) << "download " << url << " " << out << "\n";
        fs::remove_all(work / ("w-" + name));
        return { sim, "--writable", (work / ("w-" + name)).string(), "--install-pack", pack, "--flow", flow };
    }
};

// The time for the big file less the time for the 1-byte one, for one program; -1 when a run
// failed or the file is not all there.
double netSeconds(const std::vector<std::string>& big, const std::vector<std::string>& small, const fs::path& out, Run* bigRun = nullptr)
{
    fs::remove(out);
    Run whole = runWhole(big);
    if (whole.seconds < 0 || !fs::exists(out) || fs::file_size(out) != kBytes)
        return -1;
    Run fixed = runWhole(small);
    if (fixed.seconds < 0)
        return -1;
    if (bigRun)
        *bigRun = whole;
    return whole.seconds - fixed.seconds;
}

// Kills raro-sim once half of the file is on disk, runs it again, and returns the share of the file
// nginx sent beyond it (-1 when the round fails).
double refetchedAfterAKill(const Programs& programs, const Nginx& nginx, const fs::path& out)
{
    fs::remove(out);
    const std::size_t before = nginx.bytesSent("big.bin");
    auto arguments = programs.raroSim(nginx.url("big.bin"), out.string(), "killed");
    pid_t child = spawn(arguments);
    const fs::path part = out.string() + ".part";
    std::error_code error;
    for (int i = 0; i < 100000; ++i) {
        if (fs::exists(part, error) && fs::file_size(part, error) >= kBytes / 2)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::size_t kept = fs::exists(part, error) ? fs::file_size(part, error) : 0;
    // The same folder again: a relaunch that finds the temporary file.
    const std::string flow = (programs.work / "killed.flow").string();
    Run again = runWhole({ programs.sim, "--writable", (programs.work / "w-killed").string(), "--flow", flow });
    if (again.seconds < 0 || !fs::exists(out) || fs::file_size(out) != kBytes)
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // nginx logs once the connection is done
    const std::size_t sent = nginx.bytesSent("big.bin") - before;
    std::printf("resumption: killed with %.1f MB of %.0f MB on disk; nginx sent %.1f MB in all\n", kept / 1048576.0, kBytes / 1048576.0,
                sent / 1048576.0);
    return (static_cast<double>(sent) - static_cast<double>(kBytes)) / static_cast<double>(kBytes);
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

}

int main()
{
    const std::string loadAtStart = raro::bench::loadAverage();
    if (!Nginx::installed()) {
        std::fprintf(stderr, "download bench: nginx is not installed (Debian package nginx-light)\n");
        return 1;
    }
    const raro::bench::WorkFolder folder("download");
    const fs::path& work = folder.path();
    fs::create_directories(work / "www");
    {
        std::ofstream out(work / "www/big.bin", std::ios::binary);
        std::mt19937_64 random(11);
        std::vector<uint64_t> block(1 << 17);
        for (std::size_t written = 0; written < kBytes; written += block.size() * 8) {
            for (auto& word : block)
                word = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
        std::ofstream(work / "www/one.bin", std::ios::binary) << "1";
    }
    Nginx nginx(work, raro::bench::freePort());
    if (!nginx.ready()) {
        std::fprintf(stderr, "download bench: nginx did not start (see %s)\n", (work / "error.log").c_str());
        return 1;
    }
    const Programs programs { work, RARO_SIM_PATH, RARO_DEMO_PACK };
    const fs::path out = work / "out.bin", small = work / "small.bin";
    const std::string big = nginx.url("big.bin"), one = nginx.url("one.bin");
    std::vector<double> ours, curl, wget;
    Run oursBig;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(netSeconds(programs.raroSim(big, out.string(), "big"), programs.raroSim(one, small.string(), "one"), out, &oursBig));
        curl.push_back(netSeconds({ "/usr/bin/curl", "-s", "-o", out.string(), big }, { "/usr/bin/curl", "-s", "-o", small.string(), one }, out));
        wget.push_back(netSeconds({ "/usr/bin/wget", "-q", "-O", out.string(), big }, { "/usr/bin/wget", "-q", "-O", small.string(), one }, out));
        for (const auto* series : { &ours, &curl, &wget }) {
            if (series->back() < 0) {
                std::fprintf(stderr, "download bench: a download failed (are curl and wget installed?)\n");
                return 1;
            }
        }
    }
    const double refetched = refetchedAfterAKill(programs, nginx, out);
    if (refetched < 0) {
        std::fprintf(stderr, "download bench: the resumed download failed\n");
        return 1;
    }
    const double mOurs = median(ours), mCurl = median(curl), mWget = median(wget), ratio = mOurs / mCurl;
    std::printf("download of 200 MB from nginx on loopback, whole programs, the time of a 1-byte file subtracted, medians of %d rounds:\n",
                kRounds);
    std::printf("  raro-sim (download URL FILE)  %.3f s, %.2f x curl (goal <= %.1f: %s)\n", mOurs, ratio, kGoalRatio, verdict(ratio <= kGoalRatio));
    std::printf("  curl -s -o                    %.3f s\n", mCurl);
    std::printf("  wget -q -O                    %.3f s, %.2f x curl\n", mWget, mWget / mCurl);
    std::printf("fetched again after a kill at 50 %%: %.2f %% of the file (goal <= %.0f %%: %s)\n", refetched * 100, kGoalRefetched * 100,
                verdict(refetched <= kGoalRefetched));
    std::printf("peak memory of raro-sim downloading 200 MB: %.1f MB\n", oursBig.peakMegabytes);
    std::printf("load average %s at the start, %s at the end\n", loadAtStart.c_str(), raro::bench::loadAverage().c_str());
    return ratio <= kGoalRatio && refetched <= kGoalRefetched ? 0 : 1;
}
