// Small file helpers for the pack tools.
#pragma once

#include <optional>
#include <string>

namespace raro::pack {

// Writes bytes to path, creating its folders; false with the system's reason in fault
// ("No space left on device").
bool writeFile(const std::string& path, const std::string& bytes, std::string& fault);
// Writes bytes to path, creating its folders; throws std::runtime_error when it cannot (the demo
// art's writer, which fails as a whole).
void writeBytes(const std::string& path, const std::string& bytes);
// The whole file; empty with the system's reason in fault when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, std::string& fault);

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
