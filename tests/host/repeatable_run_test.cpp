// A headless run does not depend on how busy the machine is nor on when the server answers.
#include "engine/services/json_text.h"
#include "src/delivery/server_contract.h"
#include "tests/support/delaying_proxy.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;

namespace {

// Threads that keep every core busy while they exist.
class CpuLoad {
public:
    CpuLoad()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~CpuLoad()
    {
        m_stop = true;
        for (auto& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::vector<std::thread> m_threads;
};

// What a run showed and asked, frame by frame, with the server's address left out.
std::string screensAndRequests(const std::vector<VariantMap>& trace, const std::string& server)
{
    std::string out;
    for (const VariantMap& event : trace) {
        const std::string kind = event.at("ev").asString();
        std::string what;
        if (kind == "screen")
            what = event.at("name").asString();
        else if (kind == "http" || kind == "download")
            what = event.at("url").asString();
        else if (kind == "http_done")
            what = event.at("url").asString() + " " + std::to_string(event.at("status").asInt());
        else if (kind == "download_done" || kind == "network_late")
            what = event.at("url").asString() + " " + toJsonText(event.at(kind == "network_late" ? "seconds" : "ok"));
        else
            continue;
        if (what.rfind(server, 0) == 0)
            what = what.substr(server.size());
        out += std::to_string(event.at("frame").asInt()) + " " + kind + " " + what + "\n";
    }
    return out;
}

TEST(RepeatableRunTest, TwentyRunsUnderLoadWithASlowServerShowTheSameScreensAndRequestsInTheSameFrames)
{
    // The store check that the last onboarding tap starts offers an update: whether its popup
    // shows on the first main menu depends on the frame its answer comes in.
    devserver::DemoServer server(RARO_DEMO_DIR);
    server.setAnswer(ServerPath::storeVersion, { 200, "1" });
    ASSERT_TRUE(server.start(0));
    test::DelayingProxy slow(server.port(), 50);
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 30\ntap btnSkip\nframes 30\ntap btnStart\nwait_screen Gnder 2\n"
                                          "tap btnMale\nwait_screen Yage 2\ntap btnAdult\nwait_screen Type 2\ntap btnBegineer\n"
                                          "wait_screen MainMenu 2\nframes 10\ndump " + dir.file("tree.json") + "\n");
    CpuLoad load;
    std::string first, firstTree;
    for (int run = 0; run < 20; ++run) {
        const std::string trace = dir.file("t" + std::to_string(run) + ".jsonl");
        auto process = test::runProcess({ RARO_SIM_PATH, "--writable", dir.file("w" + std::to_string(run)), "--flow", dir.file("flow.txt"),
                                          "--trace", trace, "--server", slow.baseUrl() });
        ASSERT_EQ(process.exitCode, 0) << "run " << run << ": " << process.err;
        std::string sequence = screensAndRequests(test::readTrace(trace), slow.baseUrl());
        std::string tree = test::readFile(dir.file("tree.json"));
        if (run == 0) {
            first = sequence;
            firstTree = tree;
            EXPECT_NE(first.find("MainMenu"), std::string::npos) << first;
            EXPECT_NE(first.find("andversion.php 200"), std::string::npos) << first;
            continue;
        }
        EXPECT_EQ(sequence, first) << "run " << run;
        EXPECT_TRUE(tree == firstTree) << "run " << run << ": the main menu differs from the first run's";
    }
}

}
