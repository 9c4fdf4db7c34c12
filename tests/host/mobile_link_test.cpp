// The first launch over a phone's link: a 300 ms round trip, 2 % of the packets lost each way, a
// 2 Mbit/s channel, and the link cut for 10 s halfway through the pack's download
// (bench/mobile_link.h makes it).
#include "bench/mobile_link.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace raro;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Ends and reaps the child, if it still runs, when the test leaves early.
struct Reaped {
    pid_t pid { 0 };
    int status { 0 };
    bool done { false };
    bool poll() { return done = done || waitpid(pid, &status, WNOHANG) == pid; }
    ~Reaped()
    {
        if (pid > 0 && !poll()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

constexpr const char* kPackPath = "/vantorweb/Raro/new/ANDROID/HD/data.zip";

TEST(MobileLinkTest, TheFirstLaunchCompletesAndACutHalfwayFetchesLittleAgain)
{
    const std::string unavailable = bench::MobileLink::unavailable();
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    test::TempDir dir;
    // A 2 Mbit/s channel, as a phone's: without a bound a whole window of the pack arrives in one
    // burst and the halfway point can pass between two looks at the file.
    bench::MobileLink::Settings settings;
    settings.bytesPerSecond = 256 * 1024;
    bench::MobileLink link(dir.file("link"), settings);
    ASSERT_TRUE(link.ok()) << link.error();
    devserver::DemoServer server(RARO_DEMO_DIR);
    bool started = false;
    // The server's sockets, and the threads it starts, are on the server side of the link.
    std::thread([&] { started = link.enterServerSide() && server.start(0, bench::MobileLink::kServerAddress); }).join();
    ASSERT_TRUE(started);
    const auto packSize = static_cast<std::size_t>(fs::file_size(std::string(RARO_DEMO_DIR) + "/HD/data.zip"));

    // The bound is the wall clock's (--timeout): over a slow link frames that find no data run
    // faster than real time, so simulated seconds say little about how long the link took.
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 100000\n");
    const std::string writable = dir.file("w");
    // The simulated Java side, as the tests' runProcess gives a run that is not about the Java side.
    std::vector<std::string> arguments = link.onClient({ RARO_SIM_PATH, "--java", "sim", "--writable", writable, "--server", server.baseUrl(), "--frame",
                                                         "720x1280", "--flow", dir.file("flow.txt"), "--trace", dir.file("trace.jsonl"),
                                                         "--timeout", "270" });
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string err = dir.file("err");
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Reaped child;
    const int spawned = posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0);

    // Cut the link once half the pack is held, for 10 s. raro-sim bounds itself with --timeout;
    // this loop is bounded a little beyond that.
    const auto deadline = Clock::now() + std::chrono::seconds(300);
    std::optional<Clock::time_point> cutAt;
    bool lifted = false;
    while (!child.poll() && Clock::now() < deadline) {
        std::error_code missing;
        const auto held = fs::file_size(writable + "/data.zip.part", missing);
        if (!cutAt && !missing && held >= packSize / 2) {
            ASSERT_TRUE(link.setCut(true)) << link.error();
            cutAt = Clock::now();
        }
        if (cutAt && !lifted && Clock::now() - *cutAt >= std::chrono::seconds(10)) {
            ASSERT_TRUE(link.setCut(false)) << link.error();
            lifted = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(child.done) << "raro-sim outlived its time bound";
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status << "\n" << test::readFile(err);
    EXPECT_TRUE(cutAt.has_value()) << "the download was never seen half done";
    EXPECT_TRUE(lifted);
    EXPECT_TRUE(fs::exists(writable + "/Raro"));
    // Whether the transfer went on after the cut or was continued from what was held, the pack
    // crossed the link little more than once. The client counts what the answers brought; the
    // server's count is no measure of that, since bytes left in its socket when a connection is
    // given up were written but never arrived.
    const auto done = test::readTrace(dir.file("trace.jsonl"), "download_done");
    ASSERT_EQ(done.size(), 1u) << test::readFile(err);
    const auto fetched = static_cast<std::size_t>(done[0].at("fetched").asDouble());
    EXPECT_GE(server.bytesServed(kPackPath), packSize);
    EXPECT_GE(fetched, packSize);
    EXPECT_LE(fetched, packSize + packSize / 20) << "fetched " << fetched << " of a pack of " << packSize << "\n" << test::readFile(err);
    server.stop();
}

}
