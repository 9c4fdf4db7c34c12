#include "engine/base/log.h"

#include "engine/base/monitor.h"

#include <cstdio>

namespace raro {

void Log::write(const std::string& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    Monitor::report("log", { { "text", line } });
}

}
