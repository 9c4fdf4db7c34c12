// A 200 MB download from the demo server on loopback through the engine's downloader against
// `curl -s -o` of the same address. Prints the time ratio (limit 1.2); exits 1 above it.
#include "engine/scene/scene_runner.h"
#include "engine/services/http_client.h"
#include "tools/devserver/demo_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {
constexpr double kMaxRatio = 1.2;
constexpr std::size_t kBytes = 200u << 20;

double seconds(const std::function<bool()>& work)
{
    auto start = std::chrono::steady_clock::now();
    if (!work())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}

int main()
{
    const fs::path work = fs::temp_directory_path() / "raro-bench-download";
    fs::remove_all(work);
    fs::create_directories(work / "pack/HD");
    {
        std::ofstream out(work / "pack/HD/data.zip", std::ios::binary);
        std::mt19937_64 random(11);
        std::vector<uint64_t> block(1 << 17);
        for (std::size_t written = 0; written < kBytes; written += block.size() * 8) {
            for (auto& word : block)
                word = random();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    raro::devserver::DemoServer server((work / "pack").string());
    if (!server.start(0)) {
        std::fprintf(stderr, "download bench: cannot start the demo server\n");
        return 1;
    }
    const std::string url = server.baseUrl() + "/vantorweb/Raro/new/ANDROID/HD/data.zip";
    raro::HttpClient& client = raro::HttpClient::shared();
    client.setFrameWait(5);
    auto ours = [&] {
        bool done = false, ok = false;
        raro::HttpClient::DownloadCallbacks callbacks;
        callbacks.onSuccess = [&] { done = ok = true; };
        callbacks.onError = [&](int, int, const std::string&) { done = true; };
        client.download(url, (work / "ours.zip").string(), callbacks);
        while (!done)
            client.deliverFinishedWork();
        return ok && fs::file_size(work / "ours.zip") == kBytes;
    };
    auto theirs = [&] {
        std::string command = "curl -s -o " + (work / "curl.zip").string() + " " + url;
        return std::system(command.c_str()) == 0 && fs::file_size(work / "curl.zip") == kBytes;
    };
    double best = 1e9, bestCurl = 1e9;
    for (int i = 0; i < 3; ++i) {
        double mine = seconds(ours), curl = seconds(theirs);
        if (mine < 0 || curl < 0) {
            std::fprintf(stderr, "download bench: a download failed (is curl installed?)\n");
            return 1;
        }
        best = std::min(best, mine);
        bestCurl = std::min(bestCurl, curl);
    }
    server.stop();
    fs::remove_all(work);
    double ratio = best / bestCurl;
    std::printf("download of 200 MB on loopback: ours %.2f s, curl %.2f s, ratio %.2f (limit %.1f)\n", best, bestCurl, ratio, kMaxRatio);
    return ratio <= kMaxRatio ? 0 : 1;
}
