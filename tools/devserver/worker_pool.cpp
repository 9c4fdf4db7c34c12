/*
 * Callers and workers share one job queue under one mutex: a worker takes jobs from the front in
 * arrival order and sleeps on the condition variable when there are none.
 */
#include "tools/devserver/worker_pool.h"

#include <algorithm>

namespace raro::devserver {

WorkerPool::WorkerPool(std::size_t maxThreads) : m_maxThreads(std::max<std::size_t>(1, maxThreads)) {}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued before the comparison below, so the new job counts too: with one idle worker and one
    // job already waiting, 2 > 1 starts a thread.
    m_jobs.push_back(std::move(job));
    // Every idle worker has a job waiting for it already: one more worker, within the bound.
    if (m_jobs.size() > m_idle && m_threads.size() < m_maxThreads)
        m_threads.emplace_back([this] { work(); });
    else
        m_wake.notify_one();
}

void WorkerPool::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // Swapped out so that the joins run unlocked, since workers need the mutex to drain the
        // queue; a second call finds no threads.
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (auto& thread : threads)
        thread.join();
}

std::size_t WorkerPool::workers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
}

std::size_t WorkerPool::idleWorkers() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idle;
}

void WorkerPool::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        ++m_idle;
        m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        if (m_jobs.empty())
            return; // stopping, and nothing left to do
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked while the job runs, so others can queue and take work.
        lock.unlock();
        job();
        lock.lock();
    }
}

}
