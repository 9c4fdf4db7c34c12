// The demo server's workers: a thread is started when a request arrives and every worker is busy,
// up to the bound, and kept for the next request once it is done. httplib's own pool starts all
// of its threads (one a core) at once, which cost a short run such as a relaunch to the main menu
// more CPU than every answer it served: each thread's start, and each later change to the
// process's memory map reaching all of them.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace raro::devserver {

class WorkerPool : public httplib::TaskQueue {
public:
    // At most maxThreads requests are worked on at once; the others wait their turn.
    explicit WorkerPool(std::size_t maxThreads);
    ~WorkerPool() override;

    void enqueue(std::function<void()> job) override;
    // Runs the jobs still waiting, then ends and joins every worker.
    void shutdown() override;
    // The workers it holds (none after shutdown), and how many of them wait for a job.
    std::size_t workers() const;
    std::size_t idleWorkers() const;

private:
    void work();

    const std::size_t m_maxThreads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle { 0 };
    bool m_stopping { false };
};

}
