#include "engine/base/main_thread.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace raro {

namespace {
// Set while the program's statics are made, which happens on the thread the process starts on.
const std::thread::id kMainThread = std::this_thread::get_id();
}

bool isMainThread()
{
    return std::this_thread::get_id() == kMainThread;
}

void checkMainThread(const char* function)
{
    if (isMainThread())
        return;
    std::fprintf(stderr, "raro: %s runs on the main thread only, and was called from another thread\n", function);
    std::abort();
}

}
