// Flushes files to disk (fsync) on threads of its own, many side by side: the system serves the
// flushes that wait together at once (one journal commit, one flush of the disk's cache), where
// one file after another pays each in turn; a pack of a thousand files flushes several times
// faster. Threads are started as files come faster than they are flushed, up to the limit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace raro {

class FileFlusher {
public:
    // done: called on a flusher thread for each file handed over, with 0 once the file is on disk
    // and closed, or the errno of the flush or close that failed.
    using Done = std::function<void(int error)>;

    explicit FileFlusher(unsigned threads = kThreads);
    // Waits until every file handed over is flushed, then ends the threads.
    ~FileFlusher();
    FileFlusher(const FileFlusher&) = delete;
    FileFlusher& operator=(const FileFlusher&) = delete;

    // Takes fd over (a file or a folder, open for reading or writing): it is flushed and closed
    // on a flusher thread, then done is called.
    void add(int fd, Done done);

    static constexpr unsigned kThreads = 128;

private:
    struct File {
        int fd;
        Done done;
    };
    void work();

    const unsigned m_most;
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<File> m_files;
    unsigned m_idle { 0 }; // threads waiting for a file
    bool m_ending { false };
    std::vector<std::thread> m_threads;
};

}
