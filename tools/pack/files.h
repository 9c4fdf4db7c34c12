// Small file helpers for the pack generator.
#pragma once

#include <string>

namespace raro::pack {

// Writes bytes to path, creating its folders; throws std::runtime_error when it cannot.
void writeBytes(const std::string& path, const std::string& bytes);

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}
