/*
 * Queues open descriptors and lets a growing set of threads flush and close them. One mutex guards
 * the queue, the idle count and the ending flag, while the flushes themselves run outside it.
 * Destruction drains the queue before the threads are joined.
 */
#include "engine/services/file_flusher.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace raro {

// With a limit of 0 no thread would ever start and queued files would wait forever.
FileFlusher::FileFlusher(unsigned threads) : m_most(std::max(1u, threads))
{
}

FileFlusher::~FileFlusher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_added.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void FileFlusher::add(int fd, Done done)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files.push_back({ fd, std::move(done) });
        // Two idle threads and a third queued file start another thread. A thread that was
        // notified but has not yet woken still counts as idle, and its file still counts as
        // queued.
        if (m_files.size() > m_idle && m_threads.size() < m_most)
            m_threads.emplace_back([this] { work(); });
    }
    m_added.notify_one();
}

void FileFlusher::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_added.wait(lock, [this] { return m_ending || !m_files.empty(); });
        --m_idle;
        if (m_files.empty())
            return; // ending, and every file is done
        File file = std::move(m_files.front());
        m_files.pop_front();
        // Unlocked, so that flushes overlap and done may itself call add; done calls can overlap
        // too.
        lock.unlock();
        int error = ::fsync(file.fd) == 0 ? 0 : errno;
        // Linux closes the descriptor even when close is interrupted: that is no failure.
        if (::close(file.fd) != 0 && errno != EINTR && error == 0)
            error = errno;
        file.done(error);
        lock.lock();
    }
}

}
