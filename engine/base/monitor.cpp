/*
 * Sends each report to the calling thread's deferral if one is set, otherwise to the process-wide
 * sink, or nowhere when neither exists. The sink is used without a lock, which is why a worker
 * thread has to set its deferral before it reports anything.
 */
#include "engine/base/monitor.h"

#include "engine/base/log.h"

namespace raro {

namespace {
Monitor::Sink& currentSink()
{
    static Monitor::Sink sink;
    return sink;
}

thread_local Monitor::Deferral* t_deferral = nullptr;
}

Monitor::Deferral* Monitor::setDeferral(Deferral* deferral)
{
    return std::exchange(t_deferral, deferral);
}

bool Monitor::isDeferring()
{
    return t_deferral != nullptr;
}

void Monitor::Deferral::keep(const std::string& event, const VariantMap& fields)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_kept.emplace_back(event, fields);
}

void Monitor::Deferral::replay()
{
    std::vector<std::pair<std::string, VariantMap>> kept;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taking the list under the lock and delivering after it lets the worker go on keeping,
        // and a sink that reports into this same deferral cannot deadlock.
        kept.swap(m_kept);
    }
    for (const auto& [event, fields] : kept) {
        // A log line is written as the main thread writes it: to standard error and the sink.
        if (event == "log")
            Log::write(fields.at("text").asString());
        else
            report(event, fields);
    }
}

void Monitor::setSink(Sink sink)
{
    currentSink() = std::move(sink);
}

bool Monitor::isListening()
{
    return t_deferral != nullptr || static_cast<bool>(currentSink());
}

void Monitor::report(const std::string& event, const VariantMap& fields)
{
    if (t_deferral) {
        t_deferral->keep(event, fields);
        return;
    }
    if (currentSink())
        currentSink()(event, fields);
}

}
