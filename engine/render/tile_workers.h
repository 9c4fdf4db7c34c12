// Threads that rasterise the tiles of a frame. The frame is the calling thread's: it hands out the
// tiles, draws some itself, and goes on once every tile is drawn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace raro {

class TileWorkers {
public:
    // Helpers beside the calling thread; none draws everything on the calling thread.
    explicit TileWorkers(int helpers);
    ~TileWorkers();
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    // Runs job(i) once for every i below count, on the helpers and the calling thread; returns
    // when all have run.
    void run(std::size_t count, const std::function<void(std::size_t)>& job);

private:
    void serve();
    void takeJobs(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    const std::function<void(std::size_t)>* m_job { nullptr };
    std::size_t m_count { 0 };
    std::size_t m_next { 0 };
    std::size_t m_running { 0 };
    unsigned long m_round { 0 };
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

}
