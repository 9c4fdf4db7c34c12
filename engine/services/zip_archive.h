// A zip archive read with libzip, entry by entry: names in archive order, and each entry read as a
// stream whose CRC libzip checks at its end. Nothing is read whole into memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

typedef struct zip zip_t;

namespace raro {

class ZipArchive {
public:
    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // False with a reason when the file is not a readable zip archive.
    bool open(const std::string& path, std::string& error);
    std::size_t entryCount() const;
    std::string entryName(std::size_t index) const;   // raw bytes, up to a NUL when one is inside
    bool isSymbolicLink(std::size_t index) const;     // by the Unix mode kept in the entry
    // Streams the entry's bytes to sink in chunks; false with a reason when it cannot be read,
    // fails its CRC check, or the sink refuses a chunk.
    bool readEntry(std::size_t index, const std::function<bool(const char* data, std::size_t size)>& sink, std::string& error) const;

private:
    zip_t* m_archive { nullptr };
};

}
