/*
 * Turns each event of the engine's monitor into one JSON line and writes it at once. The
 * constructor chooses the stream and installs the monitor's sink. From then on an event goes
 * through write: to the observer first, then to the file, and last against the stop condition,
 * which may halt the process. Taking the sink away, by stop or by the destructor, ends all of this
 * together.
 */
#include "host/trace.h"

#include "engine/base/monitor.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/json_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace raro::sim {

Trace::Trace(const std::string& path) : m_path(path)
{
    if (path == "-") {
        m_file = stderr;
    } else if (!path.empty()) {
        m_file = std::fopen(path.c_str(), "w");
        m_ownsFile = m_file != nullptr;
        if (!m_file)
            m_error = std::strerror(errno);
    }
    // Installed even when there is no file, since the observer and stopAt work without one. The
    // sink holds this, so it must be gone before the object is.
    Monitor::setSink([this](const std::string& event, const VariantMap& fields) { write(event, fields); });
}

Trace::~Trace()
{
    // The sink goes first, so that no event can reach a file already closed.
    Monitor::setSink(nullptr);
    if (m_ownsFile)
        std::fclose(m_file);
}

void Trace::stop()
{
    Monitor::setSink(nullptr);
}

std::string Trace::formatLine(unsigned long frame, const std::string& event, const VariantMap& fields)
{
    // Written into one string: a big catalogue reports thousands of messages in one frame.
    std::string line = "{\"frame\":" + std::to_string(frame) + ",\"ev\":";
    appendJsonString(line, event);
    std::vector<const std::pair<const std::string, Variant>*> sorted;
    sorted.reserve(fields.size());
    for (const auto& field : fields)
        sorted.push_back(&field);
    // Pointers are sorted, not copies of the fields: fields b=1 and a=2 come out as a, then b,
    // whatever order the map holds them in.
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* field : sorted) {
        line.push_back(',');
        appendJsonString(line, field->first);
        line.push_back(':');
        appendJsonText(line, field->second);
    }
    line.push_back('}');
    return line;
}

unsigned long Trace::frame() const
{
    return m_frameBase + SceneRunner::shared().getFrameCount();
}

void Trace::stopAt(const std::string& event, const std::string& field, const std::string& value)
{
    m_stopEvent = event;
    m_stopField = field;
    m_stopValue = value;
}

void Trace::write(const std::string& event, const VariantMap& fields)
{
    if (m_observer)
        m_observer(event, fields);
    if (m_file) {
        std::string line = formatLine(frame(), event, fields);
        line.push_back('\n');
        // Each line is flushed, so a full disk shows at the line it hits.
        if ((std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fflush(m_file) != 0) && m_error.empty())
            m_error = std::strerror(errno);
    }
    if (m_stopEvent.empty() || event != m_stopEvent)
        return;
    // An event without the named field, or with another value in it, leaves the stop armed for a
    // later one.
    if (!m_stopField.empty()) {
        auto found = fields.find(m_stopField);
        if (found == fields.end() || found->second.asString() != m_stopValue)
            return;
    }
    // Disarmed before the signal, so a process that is continued does not stop again at the next
    // match.
    m_stopEvent.clear();
    std::raise(SIGSTOP);
}

}
