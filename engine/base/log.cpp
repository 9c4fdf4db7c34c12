/*
 * Prints a line to standard error unless quiet, flushing at once, and reports it to the monitor in
 * both cases.
 */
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
    if (!quiet()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    Monitor::report("log", { { "text", line } });
}

}
