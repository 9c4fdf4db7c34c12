/*
 * Writes PNG files on a small pool of threads, so that the caller does not wait for each file.
 * write queues a pointer to the frame, not its pixels; a thread copies them and then writes the
 * file, both outside the lock. The caller must leave the frame unchanged until waitForCopies
 * returns. One mutex guards the queue, the counters and the spare buffers, and one condition
 * variable announces their changes.
 */
#include "host/screenshot_writer.h"

#include "engine/render/png_file.h"

#include <algorithm>

namespace raro::sim {

ScreenshotWriter::ScreenshotWriter(int threads) : m_threadCount(static_cast<std::size_t>(std::max(1, threads))) {}

ScreenshotWriter::~ScreenshotWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    // Queued pictures are still written, since serve returns only once the queue is empty.
    m_changed.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void ScreenshotWriter::write(std::string path, int width, int height, const unsigned char* rgba)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Started as pictures come: a run without screenshots starts none.
    if (m_threads.size() < m_threadCount)
        m_threads.emplace_back([this] { serve(); });
    m_changed.wait(lock, [&] { return m_waiting.size() < m_threadCount; });
    m_waiting.push_back({ std::move(path), width, height, rgba });
    // Counted from queueing, not from the start of the copy, so waitForCopies also covers jobs
    // that no thread has taken yet.
    ++m_copying;
    m_changed.notify_all();
}

void ScreenshotWriter::waitForCopies()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_copying == 0; });
}

void ScreenshotWriter::finish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_waiting.empty() && m_writing == 0; });
}

std::string ScreenshotWriter::failure() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failure;
}

void ScreenshotWriter::serve()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return; // stopping, and nothing is left to write
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Raised under the same lock as the pop: otherwise finish could see an empty queue and no
        // writer while this job is in hand.
        ++m_writing;
        std::vector<unsigned char> rgba;
        if (!m_spare.empty()) {
            rgba = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_changed.notify_all(); // room for one more
        lock.unlock();
        // Four bytes a pixel: 720x1280 takes 3,686,400.
        rgba.resize(static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height) * 4);
        std::copy(job.frame, job.frame + rgba.size(), rgba.begin());
        lock.lock();
        --m_copying;
        m_changed.notify_all(); // the frame may be drawn over
        lock.unlock();
        const Result<void> written = writePngFile(job.path, job.width, job.height, rgba.data());
        lock.lock();
        --m_writing;
        m_spare.push_back(std::move(rgba));
        if (!written && m_failure.empty())
            m_failure = "cannot write the screenshot " + job.path + ": " + written.error();
        m_changed.notify_all();
    }
}

}
