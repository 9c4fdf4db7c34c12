// Writes --screenshots pictures on threads of its own, so that the frames go on while pictures are
// encoded. A frame is handed over in place and a writer copies it: the frame must stay as it is
// until waitForCopies() returns, which a draw over it calls first. A written picture's buffer is
// kept for a later one, whose copy then lands in memory the process already has. Only a few
// pictures wait at a time; one more waits for a writer to take one.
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

    // Rows top first, width * 4 bytes each, left as they are until copied.
    void write(std::string path, int width, int height, const unsigned char* rgba);
    // Returns once every frame handed over is copied.
    void waitForCopies();
    // Returns once every picture handed over is written or failed.
    void finish();
    // The first picture that could not be written, with why; "" while all is well.
    std::string failure() const;

private:
    struct Job {
        std::string path;
        int width;
        int height;
        const unsigned char* frame;
    };
    void serve();

    const std::size_t m_threadCount;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_waiting;
    std::vector<std::vector<unsigned char>> m_spare;
    std::size_t m_copying { 0 }; // handed over, not yet copied
    std::size_t m_writing { 0 };
    bool m_stopping { false };
    std::string m_failure;
    std::vector<std::thread> m_threads;
};

}
