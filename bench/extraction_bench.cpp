// Extraction of a generated archive of 100 MB in 5,000 entries (stored and deflated) by our
// extractor against bsdtar (the strongest peer) and Info-ZIP's unzip, in the same run, each into an
// empty folder, the median of several rounds taken in turn. Ours runs in a process that does
// nothing but the extraction (this program run again with --extract), which reports its own peak
// resident memory (VmHWM, the high-water mark of its address space since exec, so nothing of the
// bench's own memory counts); it is measured for that archive and for one of 400 MB in 20,000
// entries.
// Every contender runs on all cores, and then again pinned to 4 and to 2 of them (ours with as
// many workers as cores), since the goals are stated for 4 and 2 cores: at most half of bsdtar's
// time on 4 cores, at most its time on 2, a peak of at most 64 MB.
// Prints the cores, the workers, the times, the ratios and the peaks against the goals; exits 1
// when a goal is missed.
#include "bench/work_folder.h"
#include "engine/services/archive_extractor.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kGoalRatioFourWorkers = 0.5;
constexpr double kGoalRatioTwoWorkers = 1.0;
constexpr double kGoalPeakMegabytes = 64;
constexpr int kRounds = 5;

// entries files of about totalBytes / entries bytes each; every other one stored, the rest
// deflated; the contents half random, half repetitive, so both methods do real work.
bool makeArchive(const std::string& path, std::size_t entries, std::size_t totalBytes)
{
    fs::remove(path);
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    std::mt19937 random(7);
    std::size_t each = totalBytes / entries;
    std::vector<std::string> contents(16);
    for (auto& text : contents) {
        text.resize(each);
        for (std::size_t i = 0; i < each; ++i)
            text[i] = i % 2 ? static_cast<char>(random() & 0xff) : static_cast<char>('a' + (i / 64) % 26);
    }
    for (std::size_t i = 0; i < entries; ++i) {
        std::string name = "folder" + std::to_string(i % 50) + "/file" + std::to_string(i) + ".bin";
        const std::string& text = contents[i % contents.size()];
        zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), i % 2 ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 1);
    }
    return zip_close(archive) == 0;
}

struct Run {
    double seconds { -1 };
    double peakMegabytes { 0 }; // ours only: what the extracting process reports
};

// The first count CPUs this process may run on; empty when it may run on fewer.
std::vector<int> firstCpus(unsigned count)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    }
    return cpus.size() == count ? cpus : std::vector<int> {};
}

// Runs the program with its arguments in a new process into an emptied folder, on the given CPUs
// only (all when none are given); its standard error goes to report.
Run timed(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& report, const std::vector<int>& cpus = {})
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen(report.c_str(), "w", stderr) == nullptr)
            _exit(127);
        if (!cpus.empty()) {
            cpu_set_t pinned;
            CPU_ZERO(&pinned);
            for (int cpu : cpus)
                CPU_SET(cpu, &pinned);
            if (sched_setaffinity(0, sizeof pinned, &pinned) != 0)
                _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Run run;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("VmHWM:", 0) == 0)
                run.peakMegabytes = std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool installed(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

}

int main(int argc, char** argv)
{
    // The child's part: the extraction and nothing else.
    if (argc == 5 && std::strcmp(argv[1], "--extract") == 0) {
        raro::setExtractionWorkers(static_cast<unsigned>(std::atoi(argv[4])));
        bool done = raro::extractArchive(argv[2], argv[3]).status == raro::ExtractionResult::Status::Done;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0)
                std::fprintf(stderr, "%s\n", line.c_str());
        }
        return done ? 0 : 1;
    }
    if (!installed("bsdtar") || !installed("unzip")) {
        std::fprintf(stderr, "extraction bench: needs bsdtar and unzip (scripts/setup.sh installs them)\n");
        return 1;
    }
    const raro::bench::WorkFolder folder("extraction");
    const fs::path& work = folder.path();
    const std::string small = (work / "pack-100mb.zip").string(), large = (work / "pack-400mb.zip").string();
    if (!makeArchive(small, 5000, 100u << 20) || !makeArchive(large, 20000, 400u << 20)) {
        std::fprintf(stderr, "extraction bench: cannot write the archives\n");
        return 1;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const fs::path out = work / "out";
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned standard = std::max(1u, std::min(4u, cores));
    std::vector<unsigned> workerCounts = { 1, 2, standard };
    workerCounts.erase(std::unique(workerCounts.begin(), workerCounts.end()), workerCounts.end());

    struct Contender {
        std::string name;
        std::vector<std::string> command;
        std::vector<int> cpus; // empty: all
        std::vector<double> times;
        double peak { 0 };
    };
    auto ours = [&](unsigned workers, std::vector<int> cpus) {
        std::string name = "ours, " + std::to_string(workers) + (workers == 1 ? " worker" : " workers");
        return Contender { name, { self, "--extract", small, out.string(), std::to_string(workers) }, std::move(cpus), {}, 0 };
    };
    auto bsdtarOn = [&](std::vector<int> cpus) {
        return Contender { "bsdtar", { "bsdtar", "-xf", small, "-C", out.string() }, std::move(cpus), {}, 0 };
    };
    std::vector<Contender> contenders;
    for (unsigned workers : workerCounts)
        contenders.push_back(ours(workers, {}));
    contenders.push_back(bsdtarOn({}));
    contenders.push_back({ "unzip", { "unzip", "-q", "-o", small, "-d", out.string() }, {}, {}, 0 });
    // The goals' core counts: ours with one worker a core against bsdtar on the same CPUs.
    struct PinnedGoal {
        unsigned cores;
        double ratio;
        std::size_t ours;
    };
    std::vector<PinnedGoal> pinnedGoals;
    for (PinnedGoal goal : { PinnedGoal { 4, kGoalRatioFourWorkers, 0 }, PinnedGoal { 2, kGoalRatioTwoWorkers, 0 } }) {
        std::vector<int> cpus = firstCpus(goal.cores);
        if (cpus.empty())
            continue;
        goal.ours = contenders.size();
        contenders.push_back(ours(goal.cores, cpus));
        contenders.push_back(bsdtarOn(cpus));
        pinnedGoals.push_back(goal);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (auto& contender : contenders) {
            Run run = timed(contender.command, out, work / "report", contender.cpus);
            if (run.seconds < 0) {
                std::fprintf(stderr, "extraction bench: %s failed\n", contender.name.c_str());
                return 1;
            }
            contender.times.push_back(run.seconds);
            contender.peak = std::max(contender.peak, run.peakMegabytes);
        }
    }
    Run largeRun = timed({ self, "--extract", large, out.string(), std::to_string(standard) }, out, work / "report");
    if (largeRun.seconds < 0) {
        std::fprintf(stderr, "extraction bench: the 400 MB extraction failed\n");
        return 1;
    }

    auto print = [](const Contender& contender, double bsdtar) {
        double time = median(contender.times);
        std::printf("  %-16s %.3f s  %.2f x bsdtar", contender.name.c_str(), time, time / bsdtar);
        if (contender.peak > 0)
            std::printf("  peak %.1f MB", contender.peak);
        std::printf("\n");
    };
    const std::size_t unpinned = workerCounts.size() + 2;
    const double bsdtar = median(contenders[unpinned - 2].times);
    std::printf("extraction of 100 MB in 5,000 entries, median of %d rounds; %u cores, ours with %u workers by default\n", kRounds, cores, standard);
    for (std::size_t i = 0; i < unpinned; ++i)
        print(contenders[i], bsdtar);
    bool met = true;
    for (const PinnedGoal& goal : pinnedGoals) {
        const Contender &mine = contenders[goal.ours], &peer = contenders[goal.ours + 1];
        double peerTime = median(peer.times), ratio = median(mine.times) / peerTime;
        std::printf("pinned to %u cores (both on the same CPUs):\n", goal.cores);
        print(mine, peerTime);
        print(peer, peerTime);
        if (ratio > goal.ratio) {
            std::printf("  goal missed: %.2f x bsdtar on %u cores (goal at most %.1f)\n", ratio, goal.cores, goal.ratio);
            met = false;
        }
    }
    if (pinnedGoals.size() < 2)
        std::printf("  fewer than 4 CPUs available: the goals for 4 and 2 cores are not all measured\n");
    const double smallPeak = contenders[workerCounts.size() - 1].peak;
    std::printf("peak memory of a process that only extracts, %u workers: %.1f MB for 100 MB, %.1f MB for 400 MB in 20,000 entries (%.2f s) (goal %.0f MB)\n",
                standard, smallPeak, largeRun.peakMegabytes, largeRun.seconds, kGoalPeakMegabytes);
    if (smallPeak > kGoalPeakMegabytes || largeRun.peakMegabytes > kGoalPeakMegabytes)
        met = false;
    return met ? 0 : 1;
}
