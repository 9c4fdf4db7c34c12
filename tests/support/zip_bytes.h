// A zip archive written byte by byte, so that a test can lay it out the way another writer does
// (streaming writers' data descriptors, zip64 records, any order of folder entries) or the way an
// attacker does (lying sizes and CRCs, bodies shared by several names, odd names). Our own pack
// writer agrees with our reader by construction; this one follows the format's layout only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace raro::test {

struct ZipBytesEntry {
    ZipBytesEntry(std::string entryName, std::string contents, bool deflate = false)
        : name(std::move(entryName)), data(std::move(contents)), deflated(deflate)
    {
    }

    std::string name;
    std::string data;
    bool deflated { false };
    // CRC and sizes go in a descriptor after the data (general-purpose bit 3); the local header
    // holds zeros in their place.
    bool descriptor { false };
    bool zip64 { false };                      // sizes and offset in zip64 extra fields
    int sharesBodyOf { -1 };                   // the central entry points at this earlier entry's local header
    std::optional<std::uint64_t> declaredSize; // the unpacked size claimed, when it is to lie
    std::optional<std::uint32_t> declaredCrc;
    std::uint32_t unixMode { 0 };              // 0: made on a system without modes
};

// zip64End: end the archive with the zip64 end record and its locator, as zip64 writers do.
std::string zipBytes(const std::vector<ZipBytesEntry>& entries, bool zip64End = false);

}
