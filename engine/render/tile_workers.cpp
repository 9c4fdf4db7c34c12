/*
 * Shares the indices of a job among helper threads and the caller, one at a time from a counter.
 * run() publishes the job under the mutex and raises the round that serve() waits on, then both
 * take indices through takeJobs(). There is one job slot, so runs must not overlap or nest.
 */
#include "engine/render/tile_workers.h"

namespace raro {

TileWorkers::TileWorkers(int helpers)
{
    for (int i = 0; i < helpers; ++i)
        m_threads.emplace_back([this] { serve(); });
}

TileWorkers::~TileWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

// Runs jobs until none is left to hand out; the lock is held between jobs, not during them.
void TileWorkers::takeJobs(std::unique_lock<std::mutex>& lock)
{
    while (m_job && m_next < m_count) {
        std::size_t index = m_next++;
        const auto* job = m_job;
        ++m_running;
        lock.unlock();
        (*job)(index);
        lock.lock();
        if (--m_running == 0 && m_next >= m_count)
            m_finished.notify_all();
    }
}

void TileWorkers::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    unsigned long seen = 0;
    for (;;) {
        // Comparing rounds catches a run published while this helper was busy or not yet waiting.
        m_wake.wait(lock, [&] { return m_stopping || m_round != seen; });
        if (m_stopping)
            return;
        seen = m_round;
        takeJobs(lock);
    }
}

void TileWorkers::run(std::size_t count, const std::function<void(std::size_t)>& job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_job = &job;
    m_count = count;
    m_next = 0;
    ++m_round;
    if (!m_threads.empty() && count > 1)
        m_wake.notify_all();
    takeJobs(lock);
    m_finished.wait(lock, [&] { return m_running == 0 && m_next >= m_count; });
    // A helper that wakes late finds null here and goes back to waiting.
    m_job = nullptr;
}

}
