// Writes --screenshots pictures on threads of its own, so that the frames go on while pictures are
// encoded: a frame's pixels are copied once, into the picture's job. Only a few pictures wait at a
// time; one more waits for a writer to take one. A written picture's buffer is kept for a later
// one, whose copy then lands in memory the process already has.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace raro::sim {

class ScreenshotWriter {
public:
    explicit ScreenshotWriter(int threads);
    ~ScreenshotWriter(); // writes what is still waiting, then ends its threads
    ScreenshotWriter(const ScreenshotWriter&) = delete;
    ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

    // A buffer to copy the next picture into: one a written picture left, else a new one.
    std::vector<unsigned char> spareBuffer();
    // Rows top first, width * 4 bytes each.
    void write(std::string path, int width, int height, std::vector<unsigned char> rgba);
    // Returns once every picture handed over is written or failed.
    void finish();
    // The first picture that could not be written, with why; "" while all is well.
    std::string failure() const;

private:
    struct Job {
        std::string path;
        int width;
        int height;
        std::vector<unsigned char> rgba;
    };
    void serve();

    const std::size_t m_threadCount;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
    std::vector<std::vector<unsigned char>> m_spare;
    std::size_t m_writing { 0 };
    bool m_stopping { false };
    std::string m_failure;
    std::vector<std::thread> m_threads;
};

}
