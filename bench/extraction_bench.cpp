// Extraction of a generated archive of 100 MB and 5,000 entries (stored and deflated) against
// Debian's `unzip -q -o` of the same archive into an empty folder, and the peak memory of our
// extraction for that archive and one four times its size. Prints the time ratio (limit 1.1) and
// the peaks (limit 64 MB); exits 1 when a limit is passed.
#include "engine/services/archive_extractor.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kMaxTimeRatio = 1.1;
constexpr double kMaxPeakMegabytes = 64;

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

// Runs work in a child process; returns its seconds and its peak resident memory in megabytes.
std::pair<double, double> measure(const std::function<int()>& work)
{
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0)
        _exit(work());
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return { -1, -1 };
    return { seconds, static_cast<double>(usage.ru_maxrss) / 1024.0 };
}

double fastestOf(int runs, const std::function<std::pair<double, double>()>& once, double& peak)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto [seconds, megabytes] = once();
        if (seconds < 0)
            return -1;
        best = std::min(best, seconds);
        peak = std::max(peak, megabytes);
    }
    return best;
}

}

int main()
{
    const fs::path work = fs::temp_directory_path() / "raro-bench-extraction";
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string small = (work / "pack-100mb.zip").string(), large = (work / "pack-400mb.zip").string();
    if (!makeArchive(small, 5000, 100u << 20) || !makeArchive(large, 20000, 400u << 20)) {
        std::fprintf(stderr, "extraction bench: cannot write the archives\n");
        return 1;
    }
    auto ours = [&](const std::string& archive) {
        return [&, archive] {
            fs::remove_all(work / "ours");
            fs::create_directories(work / "ours");
            return measure([&] { return raro::extractArchive(archive, (work / "ours").string()).status == raro::ExtractionResult::Status::Done ? 0 : 1; });
        };
    };
    auto theirs = [&] {
        fs::remove_all(work / "unzip");
        fs::create_directories(work / "unzip");
        std::string command = "unzip -q -o " + small + " -d " + (work / "unzip").string();
        return measure([&] { return std::system(command.c_str()) == 0 ? 0 : 1; });
    };
    double peakSmall = 0, peakLarge = 0, unzipPeak = 0;
    double ourTime = fastestOf(3, ours(small), peakSmall);
    double unzipTime = fastestOf(3, theirs, unzipPeak);
    fastestOf(1, ours(large), peakLarge);
    if (ourTime < 0 || unzipTime < 0) {
        std::fprintf(stderr, "extraction bench: an extraction failed (is unzip installed?)\n");
        return 1;
    }
    double ratio = ourTime / unzipTime;
    std::printf("extraction of 100 MB in 5,000 entries: ours %.2f s, unzip %.2f s, ratio %.2f (limit %.1f)\n", ourTime, unzipTime, ratio,
                kMaxTimeRatio);
    std::printf("peak memory of our extraction: %.1f MB for 100 MB, %.1f MB for 400 MB (limit %.0f MB)\n", peakSmall, peakLarge,
                kMaxPeakMegabytes);
    fs::remove_all(work);
    return ratio <= kMaxTimeRatio && peakSmall <= kMaxPeakMegabytes && peakLarge <= kMaxPeakMegabytes ? 0 : 1;
}
