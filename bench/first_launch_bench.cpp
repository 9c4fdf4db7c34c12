// A first launch with a 100 MB and a 400 MB content pack, from nginx (Debian's nginx-light, started
// by the bench with its own configuration on 127.0.0.1, on a port of its own): raro-sim whole, from
// its start until the get-started pages show (the pack downloaded, unpacked while it arrives,
// checked, flushed and swapped in), against `curl -s -o` of the same pack alone (the download, a
// lower bound) and curl followed by `bsdtar -xf`. Medians of several rounds taken in turn. The pack
// is the demo pack with pictures-like files added. nginx answers the app's form requests with an
// empty JSON object. Goal: raro-sim at most 1.3 x curl alone at both sizes. Prints the load average
// at the start and the end; exits 1 when the goal is missed or a run fails.
// raro-sim runs the Java side in C++ (--java sim): a Java machine's start is the desktop's, not the
// app's, whose Java side runs already on a phone.
#include "bench/large_pack.h"
#include "bench/nginx.h"
#include "bench/processes.h"
#include "bench/work_folder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kGoalRatio = 1.3;

struct Size {
    int megabytes;
    int rounds;
};

}

int main()
{
    const std::string loadAtStart = raro::bench::loadAverage();
    if (std::system("command -v bsdtar >/dev/null 2>&1 && command -v curl >/dev/null 2>&1") != 0 || !raro::bench::Nginx::installed()) {
        std::fprintf(stderr, "first launch bench: needs curl, bsdtar and nginx (scripts/setup.sh installs them)\n");
        return 1;
    }
    const raro::bench::WorkFolder folder("first-launch");
    const fs::path& work = folder.path();
    fs::create_directories(work / "www");
    raro::bench::Nginx nginx(work, raro::bench::freePort(), raro::bench::kFormAnswers);
    if (!nginx.ready()) {
        std::fprintf(stderr, "first launch bench: nginx did not start (see %s)\n", (work / "error.log").c_str());
        return 1;
    }
    const fs::path flow = work / "first.flow";
    std::ofstream(flow) << "wait_screen GetstartedScence 300\n";
    const std::string writable = (work / "writable").string(), peer = (work / "peer").string(), url = nginx.url(raro::bench::kHdPackPath);
    const std::string ours = std::string(RARO_SIM_PATH) + " --java sim --writable " + writable + " --server " + nginx.baseUrl() + " --store "
        + nginx.baseUrl() + " --frame 720x1280 --flow " + flow.string() + " --timeout 300 >/dev/null 2>&1";
    const std::string curl = "curl -s -o " + peer + "/data.zip " + url;
    const std::string curlAndBsdtar = curl + " && bsdtar -xf " + peer + "/data.zip -C " + peer + "/pack";
    bool met = true;
    std::printf("first launch from nginx on 127.0.0.1, whole programs, medians; %u cores\n", std::thread::hardware_concurrency());
    for (const Size size : { Size { 100, 5 }, Size { 400, 3 } }) {
        const fs::path zip = work / "www" / raro::bench::kHdPackPath;
        if (const raro::Result<void> written = raro::bench::writeLargePack(work, size.megabytes, zip); !written) {
            std::fprintf(stderr, "first launch bench: %s\n", written.error().c_str());
            return 1;
        }
        std::vector<double> ourTimes, curlTimes, bothTimes;
        for (int round = 0; round < size.rounds; ++round) {
            fs::remove_all(writable);
            fs::create_directories(writable);
            ourTimes.push_back(raro::bench::timed(ours));
            for (auto* times : { &curlTimes, &bothTimes }) {
                fs::remove_all(peer);
                fs::create_directories(peer + "/pack");
                times->push_back(raro::bench::timed(times == &curlTimes ? curl : curlAndBsdtar));
            }
            if (ourTimes.back() < 0 || curlTimes.back() < 0 || bothTimes.back() < 0 || !fs::exists(writable + "/Raro/menu.json")) {
                std::fprintf(stderr, "first launch bench: a run failed\n");
                return 1;
            }
        }
        const double ourTime = raro::bench::median(ourTimes), curlTime = raro::bench::median(curlTimes), bothTime = raro::bench::median(bothTimes);
        const double ratio = ourTime / curlTime;
        met = met && ratio <= kGoalRatio;
        std::printf("  %.0f MB pack, %d rounds: raro-sim to the get-started pages %.3f s, curl alone %.3f s, curl + bsdtar %.3f s\n",
                    static_cast<double>(fs::file_size(zip)) / (1 << 20), size.rounds, ourTime, curlTime, bothTime);
        std::printf("    %.2f x curl alone (goal <= %.1f: %s), %.2f x curl + bsdtar\n", ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "MISSED",
                    ourTime / bothTime);
        fs::remove(zip);
    }
    fs::remove_all(writable);
    fs::remove_all(peer);
    std::printf("load average %s at the start, %s at the end\n", loadAtStart.c_str(), raro::bench::loadAverage().c_str());
    return met ? 0 : 1;
}
