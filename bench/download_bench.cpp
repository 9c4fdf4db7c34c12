// The downloader against curl and wget, all from the same demo server on loopback in one run:
//  - a 200 MB download, the app headless (frames as fast as they come, as raro-sim runs them) and
//    in a real-time loop of 60 frames a second (as a window runs), against `curl -s -o` and
//    `wget -q -O` of the same address; medians of 5 rounds;
//  - small form requests in the 60 fps loop: how many frames each takes from its start to its
//    callback;
//  - resumption: a download killed (SIGKILL) at half of the file, then started again: the bytes
//    fetched a second time, as a share of the file;
//  - the bench's own peak memory (the server streams the file).
// Goals: ≤ 1.2 × curl at 60 fps, ≤ 1.1 × curl headless, ≤ 5 % fetched again. Exits 1 when one is
// missed.
//
// `download_bench --fetch URL PATH` is the child that the resumption round kills.
#include "bench/work_folder.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/http_client.h"
#include "host/frame_services.h"
#include "tools/devserver/demo_server.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr double kGoalRealTime = 1.2;
constexpr double kGoalHeadless = 1.1;
constexpr double kGoalRefetched = 0.05;
constexpr std::size_t kBytes = 200u << 20;
constexpr int kRounds = 5;
constexpr int kSmallRequests = 30;
constexpr auto kFrame = std::chrono::microseconds(16667);

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One frame of the engine; in real time, the rest of the frame's 1/60 s is slept away.
void frame(bool realTime, Clock::time_point& next)
{
    raro::SceneRunner::shared().stepFrame(1.0f / 60);
    if (!realTime)
        return;
    next += kFrame;
    std::this_thread::sleep_until(next);
}

// The app's download of url to path; seconds, or -1 when it fails or the file is not all there.
double ours(const std::string& url, const std::string& path, bool realTime)
{
    raro::HttpClient& client = raro::HttpClient::shared();
    // raro-sim's headless frames wait a little for the network; a window's do not.
    client.setFrameWait(realTime ? 0 : 15);
    fs::remove(path);
    bool done = false, ok = false;
    raro::HttpClient::DownloadCallbacks callbacks;
    callbacks.onSuccess = [&] { done = ok = true; };
    callbacks.onError = [&](int, int, const std::string& text) {
        std::fprintf(stderr, "download bench: %s\n", text.c_str());
        done = true;
    };
    Clock::time_point start = Clock::now(), next = start;
    client.download(url, path, callbacks);
    while (!done)
        frame(realTime, next);
    double seconds = secondsSince(start);
    return ok && fs::file_size(path) == kBytes ? seconds : -1;
}

double peer(const std::string& command, const std::string& path)
{
    fs::remove(path);
    Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    double seconds = secondsSince(start);
    return fs::exists(path) && fs::file_size(path) == kBytes ? seconds : -1;
}

// Small requests in the 60 fps loop, each sent at the end of a frame's work (as the app sends
// them, from a frame's callbacks) once the one before it is answered: the frames from the one
// that sent it to the one that delivered its answer, averaged. 1 is the least there can be.
double framesPerSmallRequest(const std::string& url)
{
    raro::HttpClient& client = raro::HttpClient::shared();
    client.setFrameWait(0);
    long long frames = 0;
    int sent = 0;
    bool waiting = false;
    Clock::time_point next = Clock::now();
    while (sent < kSmallRequests || waiting) {
        const bool answerDue = waiting;
        raro::SceneRunner::shared().stepFrame(1.0f / 60);
        frames += answerDue;
        if (!waiting && sent < kSmallRequests) {
            waiting = true;
            ++sent;
            client.send("POST", url, "gameId=14", [&](raro::HttpClient*, raro::HttpResponse*) { waiting = false; });
        }
        next += kFrame;
        std::this_thread::sleep_until(next);
    }
    return static_cast<double>(frames) / kSmallRequests;
}

int fetchChild(const std::string& url, const std::string& path)
{
    raro::HttpClient& client = raro::HttpClient::shared();
    client.setFrameWait(15);
    bool done = false, ok = false;
    raro::HttpClient::DownloadCallbacks callbacks;
    callbacks.onSuccess = [&] { done = ok = true; };
    callbacks.onError = [&](int, int, const std::string&) { done = true; };
    client.download(url, path, callbacks);
    while (!done)
        raro::SceneRunner::shared().stepFrame(1.0f / 60);
    return ok ? 0 : 1;
}

// Kills a download at half of the file, starts it again, and returns the share of the file that
// the server sent twice (-1 when the round fails).
double refetchedAfterAKill(const char* self, raro::devserver::DemoServer& server, const std::string& url, const fs::path& path)
{
    fs::remove(path);
    fs::remove(path.string() + ".part");
    fs::remove(path.string() + ".part.validator");
    const std::size_t before = server.bytesServed();
    pid_t child = fork();
    if (child == 0) {
        execl(self, self, "--fetch", url.c_str(), path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const fs::path part = path.string() + ".part";
    std::error_code error;
    for (int i = 0; i < 60000; ++i) {
        if (fs::exists(part, error) && fs::file_size(part, error) >= kBytes / 2)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const std::size_t kept = fs::exists(part, error) ? fs::file_size(part, error) : 0;
    if (ours(url, path.string(), false) < 0)
        return -1;
    const std::size_t served = server.bytesServed() - before;
    std::printf("resumption: killed with %.1f MB of %.0f MB on disk; served %.1f MB in all\n", kept / 1048576.0, kBytes / 1048576.0,
                served / 1048576.0);
    return static_cast<double>(served - kBytes) / kBytes;
}

double peakMegabytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}
}

int main(int argc, char** argv)
{
    // The HTTP client delivers its transfers from the frame, as in raro-sim.
    raro::sim::plugFrameServices();
    if (argc == 4 && std::string(argv[1]) == "--fetch")
        return fetchChild(argv[2], argv[3]);

    const raro::bench::WorkFolder folder("download");
    const fs::path& work = folder.path();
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
    const std::string file = (work / "ours.zip").string();
    std::vector<double> headless, realTime, curl, wget;
    for (int round = 0; round < kRounds; ++round) {
        headless.push_back(ours(url, file, false));
        realTime.push_back(ours(url, file, true));
        curl.push_back(peer("curl -s -o " + (work / "curl.zip").string() + " " + url, (work / "curl.zip").string()));
        wget.push_back(peer("wget -q -O " + (work / "wget.zip").string() + " " + url, (work / "wget.zip").string()));
        for (const auto* series : { &headless, &realTime, &curl, &wget }) {
            if (series->back() < 0) {
                std::fprintf(stderr, "download bench: a download failed (are curl and wget installed?)\n");
                return 1;
            }
        }
    }
    const double frames = framesPerSmallRequest(server.baseUrl() + "/newparse/andversion.php");
    const double refetched = refetchedAfterAKill(argv[0], server, url, work / "resumed.zip");
    server.stop();
    if (refetched < 0) {
        std::fprintf(stderr, "download bench: the resumed download failed\n");
        return 1;
    }

    const double mHeadless = median(headless), mRealTime = median(realTime), mCurl = median(curl), mWget = median(wget);
    const double rHeadless = mHeadless / mCurl, rRealTime = mRealTime / mCurl;
    std::printf("download of 200 MB on loopback, medians of %d rounds: curl %.3f s, wget %.3f s\n", kRounds, mCurl, mWget);
    std::printf("  ours headless       %.3f s, %.2f x curl (goal <= %.1f: %s)\n", mHeadless, rHeadless, kGoalHeadless,
                verdict(rHeadless <= kGoalHeadless));
    std::printf("  ours at 60 fps      %.3f s, %.2f x curl (goal <= %.1f: %s)\n", mRealTime, rRealTime, kGoalRealTime,
                verdict(rRealTime <= kGoalRealTime));
    std::printf("small requests at 60 fps: %.2f frames from the one that sent each to the one that delivered it, over %d requests\n", frames, kSmallRequests);
    std::printf("fetched again after a kill at 50 %%: %.2f %% of the file (goal <= %.0f %%: %s)\n", refetched * 100, kGoalRefetched * 100,
                verdict(refetched <= kGoalRefetched));
    std::printf("peak memory of the bench with its server: %.1f MB\n", peakMegabytes());
    return rHeadless <= kGoalHeadless && rRealTime <= kGoalRealTime && refetched <= kGoalRefetched ? 0 : 1;
}
