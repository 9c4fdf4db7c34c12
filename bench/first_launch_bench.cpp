// A first launch with a 100 MB content pack, download included: raro-sim from its start until the
// get-started pages show, against `curl -s -o` of the same pack from the same demo server followed
// by `bsdtar -xf` of it, the median of several rounds taken in turn. The pack is the demo pack with
// 100 MB of pictures-like files added. Prints the times and the ratio against the goal (at most
// 0.8 of curl + bsdtar); exits 1 when it is missed.
// raro-sim runs the Java side in C++ (--java sim): a Java machine's start is the desktop's, not the
// app's, whose Java side runs already on a phone.
#include "bench/processes.h"
#include "bench/work_folder.h"
#include "tools/devserver/demo_server.h"
#include "tools/pack/zip_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kGoalRatio = 0.8;
constexpr int kRounds = 5;
constexpr int kFillerFiles = 480;
constexpr std::size_t kFillerBytes = 256 * 1024;

}

int main()
{
    if (std::system("command -v bsdtar >/dev/null 2>&1 && command -v curl >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "first launch bench: needs curl and bsdtar (scripts/setup.sh installs them)\n");
        return 1;
    }
    const raro::bench::WorkFolder folder("first-launch");
    const fs::path& work = folder.path();
    const fs::path source = work / "source";
    fs::copy(fs::path(RARO_DEMO_DIR) / "HD" / "pack", source, fs::copy_options::recursive);
    std::mt19937 random(3);
    std::string filler(kFillerBytes, '\0');
    for (int i = 0; i < kFillerFiles; ++i) {
        for (std::size_t k = 0; k < filler.size(); ++k)
            filler[k] = k % 2 ? static_cast<char>(random()) : static_cast<char>('a' + (k / 64 + i) % 26);
        fs::path file = source / ("extra" + std::to_string(i % 20)) / (std::to_string(i) + ".png");
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(filler.data(), static_cast<std::streamsize>(filler.size()));
    }
    const fs::path served = work / "server";
    fs::create_directories(served / "HD");
    fs::copy_file(fs::path(RARO_DEMO_DIR) / "moreapps.zip", served / "moreapps.zip");
    std::string error;
    if (!raro::pack::writeZip((served / "HD" / "data.zip").string(), raro::pack::entriesOfTree(source.string()), error)) {
        std::fprintf(stderr, "first launch bench: %s\n", error.c_str());
        return 1;
    }
    const auto packBytes = fs::file_size(served / "HD" / "data.zip");
    raro::devserver::DemoServer server(served.string());
    if (!server.start(0)) {
        std::fprintf(stderr, "first launch bench: cannot start the demo server\n");
        return 1;
    }
    const fs::path flow = work / "first.flow";
    std::ofstream(flow) << "wait_screen GetstartedScence 300\n";
    const std::string writable = (work / "writable").string(), peer = (work / "peer").string();
    const std::string ours = std::string(RARO_SIM_PATH) + " --java sim --writable " + writable + " --server " + server.baseUrl()
        + " --frame 720x1280 --flow " + flow.string() + " --timeout 300 >/dev/null 2>&1";
    const std::string theirs = "curl -s -o " + peer + "/data.zip " + server.baseUrl() + "/vantorweb/Raro/new/ANDROID/HD/data.zip && bsdtar -xf " + peer
        + "/data.zip -C " + peer + "/pack";
    std::vector<double> ourTimes, theirTimes;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(writable);
        fs::create_directories(writable);
        ourTimes.push_back(raro::bench::timed(ours));
        fs::remove_all(peer);
        fs::create_directories(peer + "/pack");
        theirTimes.push_back(raro::bench::timed(theirs));
        if (ourTimes.back() < 0 || theirTimes.back() < 0) {
            std::fprintf(stderr, "first launch bench: a run failed\n");
            return 1;
        }
    }
    server.stop();
    const double ourTime = raro::bench::median(ourTimes), theirTime = raro::bench::median(theirTimes), ratio = ourTime / theirTime;
    std::printf("first launch with a %.0f MB pack, median of %d rounds; %u cores\n", static_cast<double>(packBytes) / (1 << 20), kRounds,
                std::thread::hardware_concurrency());
    std::printf("  raro-sim to the get-started pages %.3f s, curl + bsdtar %.3f s, ratio %.2f (goal %.1f)\n", ourTime, theirTime, ratio, kGoalRatio);
    return ratio <= kGoalRatio ? 0 : 1;
}
