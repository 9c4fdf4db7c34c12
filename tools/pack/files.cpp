/*
 * Writes whole files, and keeps a temporary folder for as long as its ScratchFolder object lives.
 */
#include "tools/pack/files.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace raro::pack {

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

ScratchFolder::ScratchFolder()
{
    std::random_device random;
    // Two random numbers in the name make it unlikely that two runs share a folder.
    m_path = (std::filesystem::temp_directory_path() / ("raro-pack-" + std::to_string(random()) + "-" + std::to_string(random()))).string();
    std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the program. A folder that cannot be removed is left behind silently.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}
