#include "host/trace.h"

#include "engine/base/monitor.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/json_text.h"

#include <algorithm>
#include <cerrno>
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
    Monitor::setSink([this](const std::string& event, const VariantMap& fields) { write(event, fields); });
}

Trace::~Trace()
{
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
    std::string line = "{\"frame\":" + std::to_string(frame) + ",\"ev\":" + toJsonText(event);
    std::vector<const std::string*> names;
    for (const auto& field : fields)
        names.push_back(&field.first);
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* name : names)
        line += "," + toJsonText(*name) + ":" + toJsonText(fields.at(*name));
    return line + "}";
}

void Trace::write(const std::string& event, const VariantMap& fields)
{
    if (!m_file)
        return;
    std::string line = formatLine(SceneRunner::shared().getFrameCount(), event, fields) + "\n";
    // Each line is flushed, so a full disk shows at the line it hits.
    if ((std::fwrite(line.data(), 1, line.size(), m_file) != line.size() || std::fflush(m_file) != 0) && m_error.empty())
        m_error = std::strerror(errno);
}

}
