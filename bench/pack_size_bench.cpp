// The download `raro-pack make` writes, beside optipng -o2 (Debian's `optipng`), the PNG
// optimiser content makers use, on the same pictures in the same run.
//
// The demo's source tree (`raro-pack init`) is made by `raro-pack make` (the whole program, its
// default threads) in each of 3 rounds. From make's output two more trees are taken: its PNGs as
// a plain encoder writes them (RGBA, zlib's default level, adaptive filters: what make wrote
// before its PNGs were made smaller) and make's own PNGs; optipng -o2 runs on every PNG of each, as
// many at a time as make has threads, once a round. Every tree is zipped as make zips it. Printed:
// each class's data.zip bytes for the four trees, the median wall and CPU times of make and of
// each optipng run, whether every PNG's pixels are the same in all four trees and whether the
// optimised trees still check clean, the load average at the start and the end.
// Goal: make's data.zip of every class at most that of optipng -o2 on the plain PNGs, so that make
// gives at least the saving optipng gives; exits 1 when it is missed or anything fails.
#include "bench/processes.h"
#include "bench/work_folder.h"
#include "engine/base/log.h"
#include "tools/pack/pack_check.h"
#include "tools/pack/png_codec.h"
#include "tools/pack/zip_writer.h"

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;
const char* const kClasses[] = { "HDR", "HD", "SD" };
const char* const kOptipng = "/usr/bin/optipng";

struct Timing {
    double wall { 0 };
    double cpu { 0 }; // user and system of the programs run
};

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs the commands, at most `parallel` at a time; false when one fails.
bool runAll(const std::vector<std::vector<std::string>>& commands, unsigned parallel, Timing& timing)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t next = 0, running = 0;
    bool ok = true;
    while (next < commands.size() || running > 0) {
        while (next < commands.size() && running < parallel) {
            if (raro::bench::spawn(commands[next++]) < 0)
                return false;
            ++running;
        }
        int status = 0;
        rusage usage {};
        if (wait4(-1, &status, 0, &usage) < 0)
            return false;
        --running;
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        timing.cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    timing.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every PNG below folder, relative to it, in name order.
std::vector<std::string> pngsUnder(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (item.is_regular_file() && item.path().extension() == ".png")
            names.push_back(fs::relative(item.path(), folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// optipng -o2 on every PNG of the three classes of tree, in place.
bool optimise(const fs::path& tree, unsigned parallel, Timing& timing)
{
    std::vector<std::vector<std::string>> commands;
    for (const char* resolution : kClasses) {
        const fs::path pack = tree / resolution / "pack";
        for (const auto& name : pngsUnder(pack))
            commands.push_back({ kOptipng, "-o2", "-quiet", (pack / name).string() });
    }
    return runAll(commands, parallel, timing);
}

// The bytes of every PNG of each class's tree, by class.
std::map<std::string, std::uintmax_t> pngSizes(const fs::path& tree)
{
    std::map<std::string, std::uintmax_t> sizes;
    for (const char* resolution : kClasses) {
        const fs::path pack = tree / resolution / "pack";
        for (const auto& name : pngsUnder(pack))
            sizes[resolution] += fs::file_size(pack / name);
    }
    return sizes;
}

// Zips each class's tree as make does; the archive's bytes by class.
std::map<std::string, std::uintmax_t> zipSizes(const fs::path& tree)
{
    std::map<std::string, std::uintmax_t> sizes;
    for (const char* resolution : kClasses) {
        const fs::path zip = tree / resolution / "data.zip";
        if (const raro::Result<void> zipped = raro::pack::writeZip(zip.string(), raro::pack::entriesOfTree((tree / resolution / "pack").string()));
            !zipped) {
            std::fprintf(stderr, "pack size: cannot zip %s: %s\n", zip.c_str(), zipped.error().c_str());
            return {};
        }
        sizes[resolution] = fs::file_size(zip);
    }
    return sizes;
}

// The same PNGs written as a plain encoder writes them; false when one does not decode.
bool writePlain(const fs::path& tree)
{
    for (const char* resolution : kClasses) {
        const fs::path pack = tree / resolution / "pack";
        for (const auto& name : pngsUnder(pack)) {
            const raro::Result<raro::pack::Pixels> pixels = raro::pack::readPng(readAll(pack / name));
            if (!pixels) {
                std::fprintf(stderr, "pack size: %s does not decode: %s\n", (pack / name).c_str(), pixels.error().c_str());
                return false;
            }
            writeAll(pack / name, raro::pack::writePng(*pixels, raro::pack::PngEffort::Plain));
        }
    }
    return true;
}

// The PNGs of each tree beside make's: how many, and how many differ in a pixel or in size.
std::size_t differingPictures(const fs::path& made, const std::vector<fs::path>& others, std::size_t& count)
{
    std::size_t differing = 0;
    count = 0;
    for (const char* resolution : kClasses) {
        const fs::path pack = made / resolution / "pack";
        for (const auto& name : pngsUnder(pack)) {
            ++count;
            const raro::Result<raro::pack::Pixels> reference = raro::pack::readPng(readAll(pack / name));
            bool same = reference.ok();
            for (const auto& other : others) {
                const raro::Result<raro::pack::Pixels> pixels = raro::pack::readPng(readAll(other / resolution / "pack" / name));
                same = same && pixels && pixels->width == reference->width && pixels->height == reference->height && pixels->rgba == reference->rgba;
            }
            if (!same) {
                std::fprintf(stderr, "pack size: %s/%s differs\n", resolution, name.c_str());
                ++differing;
            }
        }
    }
    return differing;
}

bool checksClean(const fs::path& tree)
{
    bool clean = true;
    for (const char* resolution : kClasses) {
        raro::pack::Findings findings = raro::pack::checkPack((tree / resolution / "pack").string());
        if (findings.errors() + findings.warnings() > 0) {
            std::fprintf(stderr, "pack size: %s/%s does not check clean:\n%s", tree.c_str(), resolution, findings.text().c_str());
            clean = false;
        }
    }
    return clean;
}

void copyTree(const fs::path& from, const fs::path& to)
{
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

Timing medianOf(const std::vector<Timing>& timings)
{
    std::vector<double> walls, cpus;
    for (const auto& timing : timings) {
        walls.push_back(timing.wall);
        cpus.push_back(timing.cpu);
    }
    return { raro::bench::median(walls), raro::bench::median(cpus) };
}

std::string change(std::uintmax_t bytes, std::uintmax_t from)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f %%", 100.0 * (static_cast<double>(bytes) / static_cast<double>(from) - 1.0));
    return text;
}

}

int main()
{
    if (!fs::exists(kOptipng)) {
        std::fprintf(stderr, "pack size: %s is missing (scripts/setup.sh installs Debian's optipng)\n", kOptipng);
        return 1;
    }
    // The check's readers log what they look up; its findings say what matters.
    raro::Log::setQuiet(true);
    const std::string loadAtStart = raro::bench::loadAverage();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    raro::bench::WorkFolder work("pack-size");
    const fs::path source = work.path() / "source", made = work.path() / "made", plain = work.path() / "plain",
                   plainOptimised = work.path() / "plain-optipng", madeOptimised = work.path() / "made-optipng";
    Timing ignored;
    if (!runAll({ { RARO_PACK_PATH, "init", source.string() } }, 1, ignored)) {
        std::fprintf(stderr, "pack size: raro-pack init failed\n");
        return 1;
    }
    std::vector<Timing> makes, plainRuns, madeRuns;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(made);
        Timing make;
        if (!runAll({ { RARO_PACK_PATH, "make", source.string(), made.string() } }, 1, make)) {
            std::fprintf(stderr, "pack size: raro-pack make failed\n");
            return 1;
        }
        makes.push_back(make);
        copyTree(made, plain);
        if (!writePlain(plain))
            return 1;
        copyTree(plain, plainOptimised);
        copyTree(made, madeOptimised);
        Timing onPlain, onMade;
        if (!optimise(plainOptimised, threads, onPlain) || !optimise(madeOptimised, threads, onMade)) {
            std::fprintf(stderr, "pack size: optipng failed\n");
            return 1;
        }
        plainRuns.push_back(onPlain);
        madeRuns.push_back(onMade);
    }
    std::map<std::string, std::uintmax_t> madeZips;
    for (const char* resolution : kClasses)
        madeZips[resolution] = fs::file_size(made / resolution / "data.zip");
    const auto plainZips = zipSizes(plain), plainOptimisedZips = zipSizes(plainOptimised), madeOptimisedZips = zipSizes(madeOptimised);
    if (plainZips.empty() || plainOptimisedZips.empty() || madeOptimisedZips.empty())
        return 1;
    std::size_t pictures = 0;
    const std::size_t differing = differingPictures(made, { plain, plainOptimised, madeOptimised }, pictures);
    const bool clean = checksClean(plainOptimised) && checksClean(madeOptimised);

    std::printf("pack size: the demo's source tree (raro-pack init) made by raro-pack make, beside optipng -o2 on the same pictures; "
                "%u cores, make on its default %u threads, optipng %u files at a time; median of %d rounds\n",
                threads, threads, threads, kRounds);
    std::printf("  bytes              plain PNGs    optipng -o2 of plain     raro-pack make           optipng -o2 of make's\n");
    bool met = true;
    const auto pngs = std::vector { pngSizes(plain), pngSizes(plainOptimised), pngSizes(made), pngSizes(madeOptimised) };
    const auto zips = std::vector { plainZips, plainOptimisedZips, madeZips, madeOptimisedZips };
    for (const char* resolution : kClasses) {
        met = met && madeZips.at(resolution) <= plainOptimisedZips.at(resolution);
        for (const auto* kind : { &zips, &pngs }) {
            const auto base = (*kind)[0].at(resolution), optimised = (*kind)[1].at(resolution), ours = (*kind)[2].at(resolution),
                       further = (*kind)[3].at(resolution);
            std::printf("  %-4s %-9s %14ju  %10ju (%8s)  %10ju (%8s)  %10ju (%8s of make's)\n", resolution, kind == &zips ? "data.zip" : "its PNGs",
                        base, optimised, change(optimised, base).c_str(), ours, change(ours, base).c_str(), further, change(further, ours).c_str());
        }
    }
    const Timing make = medianOf(makes), onPlain = medianOf(plainRuns), onMade = medianOf(madeRuns);
    std::printf("  time: raro-pack make (three classes resampled, written, zipped and checked) %.2f s, CPU %.2f s; "
                "optipng -o2 of the plain PNGs %.2f s, CPU %.2f s; of make's %.2f s, CPU %.2f s\n",
                make.wall, make.cpu, onPlain.wall, onPlain.cpu, onMade.wall, onMade.cpu);
    std::printf("  pixels: %zu PNGs, %s; the optimised trees %s\n", pictures,
                differing == 0 ? "every one identical in all four trees" : (std::to_string(differing) + " differ").c_str(),
                clean ? "check clean" : "do NOT check clean");
    std::printf("  goal: make's data.zip of every class at most optipng -o2's of the plain PNGs: %s\n", met ? "met" : "MISSED");
    std::printf("load average %s at the start, %s at the end\n", loadAtStart.c_str(), raro::bench::loadAverage().c_str());
    return met && differing == 0 && clean ? 0 : 1;
}
