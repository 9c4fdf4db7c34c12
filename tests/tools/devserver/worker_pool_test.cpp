#include "src/delivery/server_contract.h"
#include "tools/devserver/worker_pool.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro::devserver;

namespace {

// Jobs that hold until the gate opens, counting how many run at once.
class Gate {
public:
    std::function<void()> job()
    {
        return [this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_running;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            --m_running;
            ++m_done;
            m_changed.notify_all();
        };
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Waits, at most ten seconds, until the condition holds; whether it did.
    bool waitFor(const std::function<bool(int running, int done)>& condition)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return condition(m_running, m_done); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running { 0 };
    int m_done { 0 };
    bool m_open { false };
};

// Waits, at most ten seconds, until every worker of the pool waits for a job.
bool idleSoon(const WorkerPool& pool)
{
    for (int i = 0; i < 10000; ++i) {
        if (pool.idleWorkers() == pool.workers())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(WorkerPoolTest, StartsAWorkerOnlyWhenEveryOneIsBusyAndKeepsItForTheNextJob)
{
    WorkerPool pool(8);
    EXPECT_EQ(pool.workers(), 0u);
    Gate first;
    first.open();
    pool.enqueue(first.job());
    ASSERT_TRUE(first.waitFor([](int, int done) { return done == 1; }));
    EXPECT_EQ(pool.workers(), 1u);
    // One job after another, each given once the worker waits again, needs no second thread.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(idleSoon(pool));
        Gate next;
        next.open();
        pool.enqueue(next.job());
        ASSERT_TRUE(next.waitFor([](int, int done) { return done == 1; }));
    }
    EXPECT_EQ(pool.workers(), 1u);
}

TEST(WorkerPoolTest, WorksOnAsManyJobsAtOnceAsItsBoundAndTheRestInTurn)
{
    WorkerPool pool(3);
    Gate gate;
    for (int i = 0; i < 5; ++i)
        pool.enqueue(gate.job());
    ASSERT_TRUE(gate.waitFor([](int running, int) { return running == 3; }));
    EXPECT_EQ(pool.workers(), 3u);
    gate.open();
    ASSERT_TRUE(gate.waitFor([](int running, int done) { return running == 0 && done == 5; }));
    EXPECT_EQ(pool.workers(), 3u);
}

TEST(WorkerPoolTest, ShutdownRunsTheJobsStillWaitingThenJoinsItsWorkers)
{
    WorkerPool pool(1);
    Gate gate;
    std::atomic<int> after { 0 };
    pool.enqueue(gate.job());
    for (int i = 0; i < 3; ++i)
        pool.enqueue([&after] { ++after; });
    ASSERT_TRUE(gate.waitFor([](int running, int) { return running == 1; }));
    gate.open();
    pool.shutdown();
    EXPECT_EQ(after.load(), 3);
    EXPECT_EQ(pool.workers(), 0u) << "every worker joined";
}

}

namespace {

std::size_t threadsOfThisProcess()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// The demo server starts its listening thread, and a worker only when a request comes: a run that
// makes a few requests does not pay for a thread a core.
TEST(WorkerPoolTest, TheDemoServerStartsItsWorkersAsRequestsCome)
{
    std::size_t before = threadsOfThisProcess();
    DemoServer server(RARO_DEMO_DIR);
    ASSERT_TRUE(server.start(0));
    EXPECT_EQ(threadsOfThisProcess(), before + 1) << "the listening thread only";
    httplib::Client client("127.0.0.1", server.port());
    for (int i = 0; i < 3; ++i) {
        auto answer = client.Post(ServerPath::storeVersion, "gameId=14", "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    // Each request comes on a connection of its own; a worker that has answered one but not yet
    // gone back to waiting (on a loaded machine) is busy, so at most one worker a request.
    EXPECT_LE(threadsOfThisProcess(), before + 4) << "the listener and at most a worker a request";
    server.stop();
    // A finished thread can stay listed in /proc a moment after it was joined (and the emulator
    // ends its own thread for a joined one later still), so the count is given a bounded while.
    auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadsOfThisProcess() != before && std::chrono::steady_clock::now() < settled)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threadsOfThisProcess(), before);
}

}
