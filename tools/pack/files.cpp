/*
 * Moves whole files between disk and memory as raw bytes, and manages a temporary folder whose
 * life is tied to an object. Failures come back as a Result with the system's text, except in
 * writeBytes, which turns them into an exception, and in the ScratchFolder constructor, which lets
 * filesystem exceptions through.
 */
#include "tools/pack/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

namespace raro::pack {

namespace {

// unique_ptr skips the deleter for a null handle, so a failed open needs no special case. The
// result of the close is dropped, which is why writeFile closes its handle by hand.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}

Result<void> writeFile(const std::string& path, const std::string& bytes)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error)
        return Error { error.message() };
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw)
        return Error { std::strerror(errno) };
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), raw) == bytes.size();
    // Saved at once because fclose may overwrite errno. The close below replaces it only if the
    // write itself had succeeded, so the first failure is the one reported.
    int writeError = errno;
    // A full disk may only show when the buffered bytes go out at the close.
    if (std::fclose(raw) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (!written)
        return Error { std::strerror(writeError) };
    return {};
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    if (const Result<void> written = writeFile(path, bytes); !written)
        throw std::runtime_error("cannot write " + path + ": " + written.error());
}

Result<std::string> readWholeFile(const std::string& path)
{
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return Error { std::strerror(errno) };
    std::string bytes;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, got);
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // pass as whole.
    if (std::ferror(file.get()))
        return Error { std::strerror(errno) };
    return bytes;
}

ScratchFolder::ScratchFolder()
{
    std::random_device random;
    m_path = (std::filesystem::temp_directory_path() / ("raro-pack-" + std::to_string(random()) + "-" + std::to_string(random()))).string();
    std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}
