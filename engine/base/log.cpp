#include "engine/base/log.h"

#include "engine/base/monitor.h"

#include <cstdio>

namespace raro {

namespace {
bool& quiet()
{
    static bool value = false;
    return value;
}
}

void Log::setQuiet(bool value)
{
    quiet() = value;
}

void Log::write(const std::string& line)
{
    // A deferred line goes to standard error when it is replayed.
    if (!quiet() && !Monitor::isDeferring()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    Monitor::report("log", { { "text", line } });
}

}
