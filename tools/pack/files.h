// Small file helpers for the pack tools.
#pragma once

#include "engine/base/result.h"

#include <string>

namespace raro::pack {

// Writes bytes to path, creating its folders; the system's reason when it cannot ("No space left
// on device").
Result<void> writeFile(const std::string& path, const std::string& bytes);
// Writes bytes to path, creating its folders; throws std::runtime_error when it cannot (the demo
// art's writer, which fails as a whole).
void writeBytes(const std::string& path, const std::string& bytes);
// The whole file, or the system's reason when it cannot be read.
Result<std::string> readWholeFile(const std::string& path);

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
