// A benchmark's own empty folder under the system's temporary folder, named after the benchmark and
// the process, so that two runs at the same time do not delete each other's files. It is removed
// when the object ends.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace raro::bench {

class WorkFolder {
public:
    explicit WorkFolder(const std::string& name)
        : m_path(std::filesystem::temp_directory_path() / ("raro-bench-" + name + "-" + std::to_string(getpid())))
    {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string string() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

}
