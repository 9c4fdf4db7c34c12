#include "engine/services/file_utils.h"
#include "engine/services/key_value_store.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace raro;
namespace fs = std::filesystem;

namespace {

pid_t spawn(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

void killNine(pid_t child)
{
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Every file of the demo pack of that class is in the pack folder with its size.
bool packComplete(const std::string& writable, const std::string& resolution)
{
    const fs::path source = fs::path(RARO_DEMO_DIR) / resolution / "pack";
    for (const auto& item : fs::recursive_directory_iterator(source)) {
        if (!item.is_regular_file())
            continue;
        fs::path copy = fs::path(writable) / "Raro" / fs::relative(item.path(), source);
        std::error_code error;
        if (!fs::exists(copy, error) || fs::file_size(copy, error) != item.file_size())
            return false;
    }
    return true;
}

bool storedBool(const std::string& writable, const char* key)
{
    FileUtils::shared().setWritablePath(writable);
    KeyValueStore::destroyInstance();
    bool value = KeyValueStore::shared().getBool(key, false);
    KeyValueStore::destroyInstance();
    return value;
}

std::string storedString(const std::string& writable, const char* key)
{
    FileUtils::shared().setWritablePath(writable);
    KeyValueStore::destroyInstance();
    std::string value = KeyValueStore::shared().getString(key, "");
    KeyValueStore::destroyInstance();
    return value;
}

class CrashSafetyTest : public ::testing::Test {
protected:
    CrashSafetyTest() : server(RARO_DEMO_DIR) { EXPECT_TRUE(server.start(0)); }

    std::vector<std::string> sim(const std::string& writable, const std::string& flow, const std::string& frame) const
    {
        return { RARO_SIM_PATH, "--writable", writable, "--server", server.baseUrl(), "--frame", frame, "--flow", flow, "--timeout", "60" };
    }

    test::TempDir dir;
    devserver::DemoServer server;
};

TEST_F(CrashSafetyTest, KilledDuringTheDownloadOrTheExtractionEveryRelaunchEndsOnACompletePack)
{
    test::writeFile(dir.file("forever.flow"), "frames 100000000\n");
    test::writeFile(dir.file("relaunch.flow"), "wait_screen GetstartedScence 30\nwait_idle 10\n");
    struct Batch {
        const char* frame;
        const char* resolution;
        int minMs, maxMs;
    };
    int runs = 0;
    for (const Batch& batch : { Batch { "720x1280", "HD", 0, 120 }, Batch { "1080x1920", "HDR", 20, 260 } }) {
        std::mt19937 random(20261223);
        std::uniform_int_distribution<int> delay(batch.minMs, batch.maxMs);
        for (int i = 0; i < 20; ++i, ++runs) {
            const std::string writable = dir.file("run" + std::to_string(runs));
            pid_t child = spawn(sim(writable, dir.file("forever.flow"), batch.frame));
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
            killNine(child);
            auto relaunch = test::runProcess(sim(writable, dir.file("relaunch.flow"), batch.frame));
            EXPECT_EQ(relaunch.exitCode, 0) << batch.resolution << " run " << i << ": " << relaunch.err;
            EXPECT_TRUE(packComplete(writable, batch.resolution)) << batch.resolution << " run " << i;
            EXPECT_TRUE(storedBool(writable, "isDownloadsuccess")) << batch.resolution << " run " << i;
            fs::remove_all(writable);
        }
    }
    std::printf("crash safety: %d kill -9 runs, each relaunch ended on a complete pack\n", runs);
}

TEST_F(CrashSafetyTest, AnOnboardingAnswerKilledStraightAfterIsThereOnRelaunch)
{
    struct Step {
        const char* flow;
        const char* key;
        const char* value;
    };
    const std::string start = "wait_screen GetstartedScence 10\ntap btnStart\nwait_screen Gnder 2\ntap btnFemale\n";
    const Step steps[] = {
        { "", "Gender", "Female" },
        { "wait_screen Yage 2\ntap btnOldAge\n", "Age", "Oldage" },
        { "wait_screen Yage 2\ntap btnOldAge\nwait_screen Type 2\ntap btnAdvanced\n", "XP", "Advanced" },
    };
    for (const auto& step : steps) {
        const std::string writable = dir.file(std::string("onboarding-") + step.key);
        test::writeFile(dir.file("answer.flow"), start + step.flow + "frames 100000000\n");
        auto arguments = sim(writable, dir.file("answer.flow"), "720x1280");
        arguments.push_back("--install-pack");
        arguments.push_back(std::string(RARO_DEMO_DIR) + "/HD/pack");
        arguments.push_back("--trace");
        arguments.push_back(dir.file("answer.jsonl"));
        fs::remove(dir.file("answer.jsonl"));
        pid_t child = spawn(arguments);
        ASSERT_GT(child, 0);
        // Killed as soon as the trace shows the answer written.
        const std::string mark = std::string("\"key\":\"") + step.key + "\"";
        for (int i = 0; i < 2000 && test::readFile(dir.file("answer.jsonl")).find(mark) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        killNine(child);
        EXPECT_EQ(storedString(writable, step.key), step.value) << step.key;
    }
}

TEST_F(CrashSafetyTest, AFullDiskFailsTheExtractionCleanlyAndTheNextLaunchWithSpaceSucceeds)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small tmpfs as the writable folder";
    const std::string writable = dir.file("small");
    fs::create_directories(writable);
    if (mount("tmpfs", writable.c_str(), "tmpfs", 0, "size=3m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    test::writeFile(dir.file("first.flow"), "wait_idle\nframes 1\nassert_screen Progressbar\nassert_text Problem in Downloading restart or reinstall again\n");
    auto first = test::runProcess(sim(writable, dir.file("first.flow"), "720x1280"));
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_FALSE(storedBool(writable, "isDownloadsuccess"));
    EXPECT_FALSE(fs::exists(writable + "/data.zip"));
    ASSERT_EQ(mount("tmpfs", writable.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
    test::writeFile(dir.file("second.flow"), "wait_screen GetstartedScence 30\nwait_idle 10\n");
    auto second = test::runProcess(sim(writable, dir.file("second.flow"), "720x1280"));
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(packComplete(writable, "HD"));
    EXPECT_TRUE(storedBool(writable, "isDownloadsuccess"));
    umount(writable.c_str());
}

}
