/*
 * Writes by length, so zero bytes and percent signs pass through unchanged.
 */
#include "engine/base/console.h"

#include "engine/base/monitor.h"

#include <cstdio>

namespace raro {

void Console::print(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    Monitor::report("print", { { "text", text } });
}

}
