// The JSON-lines trace of what the app did: each line {"frame":N,"ev":EVENT,...fields}, with the
// fields in name order. It listens to the engine's monitor for as long as it exists.
#pragma once

#include "engine/base/variant.h"

#include <cstdio>
#include <functional>
#include <string>

namespace raro::sim {

class Trace {
public:
    // path "-" writes to standard error; "" writes nothing.
    explicit Trace(const std::string& path);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Why the trace could not be opened or a line could not be written; "" while all is well.
    const std::string& error() const { return m_error; }
    void write(const std::string& event, const VariantMap& fields);
    // Records nothing more: what the app reports while it is torn down stays out of the trace.
    void stop();
    // Also hands every event to the observer, while the trace records.
    void setObserver(std::function<void(const std::string& event, const VariantMap& fields)> observer) { m_observer = std::move(observer); }
    // Frames counted before the running scene runner's first: a relaunch starts a new one, and the
    // trace's frames still count from the start of the run.
    void setFrameBase(unsigned long frames) { m_frameBase = frames; }
    unsigned long frame() const;
    // The process stops itself (SIGSTOP) right after the first event of that name is written
    // (whose field, when one is named, holds the value as text).
    void stopAt(const std::string& event, const std::string& field, const std::string& value);
    static std::string formatLine(unsigned long frame, const std::string& event, const VariantMap& fields);

private:
    std::string m_path;
    std::FILE* m_file { nullptr };
    bool m_ownsFile { false };
    std::string m_error;
    std::function<void(const std::string&, const VariantMap&)> m_observer;
    unsigned long m_frameBase { 0 };
    std::string m_stopEvent, m_stopField, m_stopValue;
};

}
