/*
 * Holds the one sink in a function-local static, built on first use, and passes events to it when
 * one is set.
 */
#include "engine/base/monitor.h"

namespace raro {

namespace {
Monitor::Sink& currentSink()
{
    static Monitor::Sink sink;
    return sink;
}
}

void Monitor::setSink(Sink sink)
{
    currentSink() = std::move(sink);
}

bool Monitor::isListening()
{
    return static_cast<bool>(currentSink());
}

void Monitor::report(const std::string& event, const VariantMap& fields)
{
    if (currentSink())
        currentSink()(event, fields);
}

}
