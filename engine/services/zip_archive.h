// A zip archive read from its central directory, with no trust in what it declares.
//
// open() reads the end record (zip64 included), the central directory and every entry's local
// header; it fails when any of these is missing, malformed or points outside the file. Sizes and
// CRCs come from the central directory, so entries whose local header holds zeros (streaming
// writers put them in a data descriptor after the data) read like any other.
//
// Reading an entry counts the bytes actually inflated: more or fewer than declared, or another CRC,
// is a data fault. Reads go through pread on one descriptor, so one opened archive serves several
// threads at once, each with its own ZipEntryReader; nothing is read whole into memory.
#pragma once

#include "engine/base/result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace raro {

struct ZipEntry {
    std::string name;                       // the stored bytes, a NUL included when there is one
    std::uint64_t compressedSize { 0 };     // declared
    std::uint64_t uncompressedSize { 0 };   // declared
    std::uint64_t headerOffset { 0 };       // where its local header starts
    std::uint64_t dataOffset { 0 };         // where its compressed bytes start
    std::uint32_t crc { 0 };
    std::uint16_t method { 0 };             // 0 stored, 8 deflated
    std::uint16_t flags { 0 };              // general-purpose bits; bit 0 is encryption
    bool symbolicLink { false };            // by the Unix mode kept in the entry
};

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(ZipArchive&&) noexcept;
    ZipArchive& operator=(ZipArchive&&) noexcept;

    // The archive, or why the file is not a readable zip archive.
    static Result<ZipArchive> open(const std::string& path);
    std::size_t entryCount() const;
    const ZipEntry& entry(std::size_t index) const;
    // Where the central directory starts: every entry's data lies before it.
    std::uint64_t centralDirectoryOffset() const;

    // Reads up to size bytes at offset; the count read, or -1 on a read error.
    long long readAt(std::uint64_t offset, void* buffer, std::size_t size) const;

private:
    ZipArchive();

    struct Impl;
    std::unique_ptr<Impl> m;
};

// A local header as a reader that follows an archive from its start meets it, before the central
// directory is there. Entry: entry holds the name, method, flags, CRC and sizes the header gives
// (zip64 ones included), where it and its data start, and headerBytes its length. NeedMore: the
// bytes end inside the header. CentralDirectory: the local entries have ended. Other: anything else
// (a data descriptor's signature, no signature at all).
enum class LocalHeaderRead { Entry, NeedMore, CentralDirectory, Other };
LocalHeaderRead readLocalHeader(const unsigned char* bytes, std::size_t size, std::uint64_t offset, ZipEntry& entry,
                                std::size_t& headerBytes);
// The fixed part of a local header: the bytes to have before readLocalHeader can say more.
constexpr std::size_t kLocalHeaderFixedBytes = 30;

// One thread's state for reading entries: its buffers and its inflater.
class ZipEntryReader {
public:
    enum class Outcome { Done, DataFault, ReadError, Unsupported, SinkStopped };

    ZipEntryReader();
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    using Sink = std::function<bool(const char* data, std::size_t size)>;
    // Reads up to size bytes at offset of the archive's file: the count read, or -1 on an error.
    using ReadAt = std::function<long long(std::uint64_t offset, void* buffer, std::size_t size)>;

    // Streams the entry's bytes to sink in chunks, checking their count and CRC against the
    // declared ones. The reason is set for every outcome but Done.
    Outcome read(const ZipArchive& archive, std::size_t index, const Sink& sink, std::string& reason);
    // The same for an entry as a local header describes it, its bytes read through readAt.
    Outcome read(const ZipEntry& entry, const ReadAt& readAt, const Sink& sink, std::string& reason);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}
