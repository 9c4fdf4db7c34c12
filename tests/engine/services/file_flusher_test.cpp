#include "engine/services/file_flusher.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace raro;

namespace {

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// Side by side: each file's done waits (bounded) until every file's done has begun, which only
// flushes running at the same time reach; one flush after another would reach one each.
TEST(FileFlusherTest, FilesAreFlushedSideBySideAndEachIsClosedBeforeTheFlusherEnds)
{
    test::TempDir dir;
    constexpr int kFiles = 8;
    std::vector<int> fds;
    for (int i = 0; i < kFiles; ++i) {
        test::writeFile(dir.file(std::to_string(i)), "contents " + std::to_string(i));
        fds.push_back(::open(dir.file(std::to_string(i)).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fds.back(), 0);
    }
    std::mutex mutex;
    std::condition_variable arrived;
    int begun = 0, together = 0, failed = 0;
    {
        FileFlusher flusher(kFiles);
        for (int fd : fds)
            flusher.add(fd, [&](int error) {
                std::unique_lock<std::mutex> lock(mutex);
                failed += error != 0;
                ++begun;
                arrived.notify_all();
                together += arrived.wait_for(lock, std::chrono::seconds(10), [&] { return begun == kFiles; });
            });
    }
    EXPECT_EQ(begun, kFiles);
    EXPECT_EQ(together, kFiles);
    EXPECT_EQ(failed, 0);
    for (int fd : fds)
        EXPECT_FALSE(isOpen(fd)) << fd;
}

TEST(FileFlusherTest, AFlushThatFailsGivesItsErrorAndTheDescriptorIsClosedAllTheSame)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    int given = -1;
    {
        FileFlusher flusher(1);
        flusher.add(ends[0], [&](int error) { given = error; }); // a pipe cannot be flushed
    }
    EXPECT_EQ(given, EINVAL);
    EXPECT_FALSE(isOpen(ends[0]));
    ::close(ends[1]);
}

}
