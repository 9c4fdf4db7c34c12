// The demo pack with pictures-like files added (half random bytes, half letters, 256 KiB each), as
// the benchmarks of a first launch serve it: zipped by the pack tools' writer into zip, with as many
// files added as bring the zip, the pack as it is downloaded, to about the size asked.
#pragma once

#include "tools/pack/zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace raro::bench {

inline Result<void> writeLargePack(const std::filesystem::path& work, int megabytes, const std::filesystem::path& zip)
{
    namespace fs = std::filesystem;
    constexpr std::size_t kFillerBytes = 256 * 1024;
    constexpr int kProbeFiles = 8;
    const fs::path source = work / ("source-" + std::to_string(megabytes));
    fs::copy(fs::path(RARO_DEMO_DIR) / "HD" / "pack", source, fs::copy_options::recursive);
    std::mt19937 random(3);
    std::string filler(kFillerBytes, '\0');
    auto addFillers = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            for (std::size_t k = 0; k < filler.size(); ++k)
                filler[k] = k % 2 ? static_cast<char>(random()) : static_cast<char>('a' + (k / 64 + i) % 26);
            fs::path file = source / ("extra" + std::to_string(i % 20)) / (std::to_string(i) + ".png");
            fs::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary).write(filler.data(), static_cast<std::streamsize>(filler.size()));
        }
    };
    fs::create_directories(zip.parent_path());
    auto zipped = [&]() -> Result<std::uintmax_t> {
        if (Result<void> written = raro::pack::writeZip(zip.string(), raro::pack::entriesOfTree(source.string())); !written)
            return Error { written.error() };
        return fs::file_size(zip);
    };
    // What a filler adds to the zip, from the zip with and without a few of them.
    const Result<std::uintmax_t> demoBytes = zipped();
    addFillers(0, kProbeFiles);
    const Result<std::uintmax_t> probeBytes = zipped();
    if (!demoBytes || !probeBytes) {
        fs::remove_all(source);
        return Error { !demoBytes ? demoBytes.error() : probeBytes.error() };
    }
    const double perFiller = static_cast<double>(*probeBytes - *demoBytes) / kProbeFiles;
    const auto wanted = static_cast<double>(static_cast<std::uintmax_t>(megabytes) << 20);
    addFillers(kProbeFiles, std::max(kProbeFiles, static_cast<int>((wanted - static_cast<double>(*demoBytes)) / perFiller + 0.5)));
    Result<void> written = raro::pack::writeZip(zip.string(), raro::pack::entriesOfTree(source.string()));
    fs::remove_all(source);
    return written;
}

// Where the app asks for the HD pack, below the server's root.
inline constexpr const char* kHdPackPath = "vantorweb/Raro/new/ANDROID/HD/data.zip";
// What nginx answers the app's form requests with: an empty JSON object.
inline constexpr const char* kFormAnswers = "    location /newparse/ { default_type application/json; return 200 '{}'; }\n";

}
