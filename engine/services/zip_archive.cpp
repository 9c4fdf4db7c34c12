/*
 * Turns a zip file into a list of checked entries, then streams single entries out through a sink.
 * open() finds the end record from the back of the file and reads the central directory it points
 * to. It then visits each entry's local header to learn where the data starts, so a bad structure
 * fails before any data is read. After open() the archive's state is only read. A reader keeps its
 * own buffers and inflater, fetches compressed bytes by offset, and checks count and CRC as it
 * goes. readLocalHeader() stands apart and parses one header from bytes in memory, for callers
 * that have no central directory yet.
 */
#include "engine/services/zip_archive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace raro {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
// Sizes of the fixed parts only: names, extra fields and comments follow them, and their lengths
// are added where a record is walked.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xffff;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint16_t kUnixHost = 3;
// 256 KiB, the size of each of a reader's two buffers. It must fit the inflater's 32-bit avail_in
// and avail_out.
constexpr std::size_t kChunk = 1 << 18;

// Little-endian reads from a byte range whose length the caller has checked.
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The upper half is widened before the shift: le16 yields a 16-bit value that promotes to signed
// int, and shifting a set top bit there would reach the sign.
std::uint32_t le32(const unsigned char* p) { return le16(p) | (static_cast<std::uint32_t>(le16(p + 2)) << 16); }
std::uint64_t le64(const unsigned char* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

// The fields a local header and a central directory entry both hold, in the same order from the
// general purpose flags on (the central entry has the version made by before them).
void readSharedFields(const unsigned char* flagsField, ZipEntry& entry)
{
    // Offsets count from the flags, which stand at byte 6 of a local header and byte 8 of a
    // central entry, so the CRC is read at 14 or 16. The four bytes at +4 are skipped. The sizes
    // are still the 32-bit ones, and applyZip64Extra must run afterwards to replace those that are
    // all ones.
    entry.flags = le16(flagsField);
    entry.method = le16(flagsField + 2);
    entry.crc = le32(flagsField + 8);
    entry.compressedSize = le32(flagsField + 12);
    entry.uncompressedSize = le32(flagsField + 16);
}

// The 64-bit values of the zip64 extra field stand in, in this order, for the 32-bit fields
// that hold all ones.
bool applyZip64Extra(const unsigned char* extra, std::size_t length, ZipEntry& entry, bool bigUnpacked, bool bigPacked, bool bigOffset)
{
    std::size_t at = 0;
    // Walks the blocks of the extra field, each a 2-byte tag, a 2-byte size and then the data.
    // Fewer than 4 bytes left at the end are ignored as padding.
    while (at + 4 <= length) {
        std::uint16_t tag = le16(extra + at), size = le16(extra + at + 2);
        if (at + 4 + size > length)
            return false;
        if (tag == kZip64ExtraTag) {
            const unsigned char* field = extra + at + 4;
            std::size_t left = size;
            for (auto [wanted, value] : { std::pair { bigUnpacked, &entry.uncompressedSize }, std::pair { bigPacked, &entry.compressedSize },
                                          std::pair { bigOffset, &entry.headerOffset } }) {
                // Only the fields that were all ones are present, packed together. With
                // bigUnpacked and bigOffset set and bigPacked not, the first 8 bytes are the
                // uncompressed size and the next 8 the header offset.
                if (!wanted)
                    continue;
                if (left < 8)
                    return false;
                *value = le64(field);
                field += 8;
                left -= 8;
            }
            return true;
        }
        at += 4 + size;
    }
    // With no zip64 block the entry is good only if nothing needed one; otherwise an all-ones
    // placeholder would pass as a real size or offset.
    return !(bigUnpacked || bigPacked || bigOffset);
}

}

// Owns the descriptor and what parse() learned from it. open() fills the fields once and the const
// methods only read them, which lets threads share an archive without a lock.
struct ZipArchive::Impl {
    ~Impl()
    {
        if (fd >= 0)
            close(fd);
    }

    int fd { -1 };
    std::uint64_t fileSize { 0 };
    std::uint64_t centralOffset { 0 };
    std::vector<ZipEntry> entries;

    bool readExact(std::uint64_t offset, std::vector<unsigned char>& bytes, std::size_t size) const
    {
        bytes.resize(size);
        // The range test subtracts instead of adding, so a huge declared offset cannot wrap
        // around: with fileSize 100, offset 90 and size 20, 20 <= 10 fails. The buffer is resized
        // before the test, so callers pass a size that is already bounded.
        return offset <= fileSize && size <= fileSize - offset && readAtImpl(offset, bytes.data(), size) == static_cast<long long>(size);
    }

    // Repeats pread until size bytes are in or the file ends, since one call may return fewer. The
    // end of the file gives a short count, not an error, and readExact turns that into a failure.
    long long readAtImpl(std::uint64_t offset, void* buffer, std::size_t size) const
    {
        std::size_t done = 0;
        while (done < size) {
            ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return static_cast<long long>(done);
    }

    Result<void> parse();
    Result<void> parseCentral(const std::vector<unsigned char>& central, std::uint64_t count);
    Result<void> locateData(ZipEntry& entry) const;
};

Result<void> ZipArchive::Impl::parse()
{
    std::vector<unsigned char> tail;
    // The end record is 22 bytes plus a comment of up to 65535, so it must start within the last
    // 65557 bytes.
    std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxComment));
    if (tailSize < kEndSize || !readExact(fileSize - tailSize, tail, tailSize))
        return Error { "no end of central directory" };
    // The last end record whose comment reaches exactly to the end of the file; failing that, the
    // last one followed by padding (writers that block their output, as to a tape, add zeros).
    std::size_t end = 0;
    bool found = false;
    for (bool exact : { true, false }) {
        // Scans backwards, starting one too high because the condition decrements before the body
        // runs: a 22-byte tail starts at 1 and tests position 0. Once found is set, the short
        // circuit skips the decrement, so end stays on the match.
        for (end = tailSize - kEndSize + 1; !found && end-- > 0;) {
            // Where the record and its comment would end. In a tail of 100 bytes, a record at 70
            // with an 8-byte comment reaches 70 + 22 + 8 = 100, an exact match. This also weeds
            // out signature bytes that merely occur inside a comment.
            std::size_t reach = end + kEndSize + le16(&tail[end + 20]);
            found = le32(&tail[end]) == kEndSignature && (exact ? reach == tailSize : reach <= tailSize);
        }
        if (found)
            break;
    }
    if (!found)
        return Error { "no end of central directory" };
    const unsigned char* record = &tail[end];
    const std::uint64_t endOffset = fileSize - tailSize + end;
    std::uint64_t count = le16(record + 10), centralSize = le32(record + 12);
    centralOffset = le32(record + 16);
    if (le16(record + 4) != 0 || le16(record + 6) != 0 || le16(record + 8) != le16(record + 10))
        return Error { "archives split over several files are not read" };
    std::uint64_t directoryEnd = endOffset;
    std::vector<unsigned char> locator;
    // A zip64 locator, when there is one, stands directly before the end record. Its signature
    // alone decides: the 64-bit count, size and offset then replace the 16- and 32-bit ones.
    if (endOffset >= kZip64LocatorSize && readExact(endOffset - kZip64LocatorSize, locator, kZip64LocatorSize)
        && le32(locator.data()) == kZip64LocatorSignature) {
        std::uint64_t at = le64(locator.data() + 8);
        std::vector<unsigned char> big;
        // readExact comes first because it proves that the record lies inside the file, so at +
        // kZip64EndSize cannot overflow in the last test. That test keeps the record from
        // overlapping the locator.
        if (!readExact(at, big, kZip64EndSize) || le32(big.data()) != kZip64EndSignature || at + kZip64EndSize > endOffset - kZip64LocatorSize)
            return Error { "a broken zip64 end of central directory" };
        if (le32(big.data() + 16) != 0 || le32(big.data() + 20) != 0 || le64(big.data() + 24) != le64(big.data() + 32))
            return Error { "archives split over several files are not read" };
        count = le64(big.data() + 32);
        centralSize = le64(big.data() + 40);
        centralOffset = le64(big.data() + 48);
        // The directory now has to end where the zip64 record starts, not at the plain end record.
        directoryEnd = at;
    }
    // The first test keeps the subtraction from wrapping. Together they also bound centralSize by
    // the file's size before a buffer of that size is allocated below: an offset of 1000 and an
    // end at 1300 allow only 300.
    if (centralOffset > directoryEnd || centralSize != directoryEnd - centralOffset)
        return Error { "the central directory does not end where the end record starts" };
    // Every central entry takes at least its fixed part: a count beyond that is a lie.
    if (count > centralSize / kCentralSize)
        return Error { "more entries declared than the central directory holds" };
    std::vector<unsigned char> central;
    if (!readExact(centralOffset, central, static_cast<std::size_t>(centralSize)))
        return Error { "the central directory cannot be read" };
    return parseCentral(central, count);
}

Result<void> ZipArchive::Impl::parseCentral(const std::vector<unsigned char>& central, std::uint64_t count)
{
    // The count was checked against the directory's size, so a false one cannot force a huge
    // reservation here.
    entries.reserve(static_cast<std::size_t>(count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (at + kCentralSize > central.size() || le32(&central[at]) != kCentralSignature)
            return Error { "a broken central directory entry" };
        const unsigned char* p = &central[at];
        std::size_t nameLength = le16(p + 28), extraLength = le16(p + 30), commentLength = le16(p + 32);
        if (at + kCentralSize + nameLength + extraLength + commentLength > central.size())
            return Error { "a central directory entry runs past its end" };
        ZipEntry entry;
        readSharedFields(p + 8, entry);
        entry.headerOffset = le32(p + 42);
        entry.name.assign(reinterpret_cast<const char*>(p + kCentralSize), nameLength);
        std::uint32_t attributes = le32(p + 38);
        // The high byte of the version made by names the host system, and only for Unix do the
        // upper 16 bits of the attributes hold a mode. Attributes 0xA1FF0000 give 0xA1FF, octal
        // 120777, whose type bits 0120000 mean a symbolic link.
        entry.symbolicLink = (le16(p + 4) >> 8) == kUnixHost && ((attributes >> 16) & 0170000u) == 0120000u;
        if (!applyZip64Extra(p + kCentralSize + nameLength, extraLength, entry, entry.uncompressedSize == 0xffffffffu,
                             entry.compressedSize == 0xffffffffu, entry.headerOffset == 0xffffffffu))
            return Error { "a broken zip64 field" };
        // Must follow applyZip64Extra, since the header offset and compressed size used there may
        // come from the extra field. One bad entry fails the whole open().
        if (Result<void> located = locateData(entry); !located)
            return located;
        entries.push_back(std::move(entry));
        at += kCentralSize + nameLength + extraLength + commentLength;
    }
    return {};
}

// The local header gives where the data starts; the central directory gives everything else.
Result<void> ZipArchive::Impl::locateData(ZipEntry& entry) const
{
    std::vector<unsigned char> local;
    if (entry.headerOffset >= centralOffset || !readExact(entry.headerOffset, local, kLocalSize) || le32(local.data()) != kLocalSignature)
        return Error { "an entry without its local header" };
    // The lengths come from the local header because its extra field may differ in length from the
    // central one. A header at 0 with an 8-byte name and 28 bytes of extra puts the data at 30 + 8
    // + 28 = 66.
    entry.dataOffset = entry.headerOffset + kLocalSize + le16(&local[26]) + le16(&local[28]);
    if (entry.dataOffset > centralOffset || entry.compressedSize > centralOffset - entry.dataOffset)
        return Error { "an entry's data runs into the central directory" };
    return {};
}

LocalHeaderRead readLocalHeader(const unsigned char* bytes, std::size_t size, std::uint64_t offset, ZipEntry& entry, std::size_t& headerBytes)
{
    if (size < 4)
        return LocalHeaderRead::NeedMore;
    // The signature is judged from 4 bytes alone, so the start of the central directory is
    // recognised even when fewer than 30 bytes are at hand.
    const std::uint32_t signature = le32(bytes);
    if (signature == kCentralSignature)
        return LocalHeaderRead::CentralDirectory;
    if (signature != kLocalSignature)
        return LocalHeaderRead::Other;
    if (size < kLocalSize)
        return LocalHeaderRead::NeedMore;
    const std::size_t nameLength = le16(bytes + 26), extraLength = le16(bytes + 28);
    // Set before the length test, so a caller told NeedMore can see how many bytes to bring;
    // ZipStream::nextJob relies on this. With fewer than 30 bytes headerBytes is left untouched,
    // so the caller should start it at 0.
    headerBytes = kLocalSize + nameLength + extraLength;
    if (size < headerBytes)
        return LocalHeaderRead::NeedMore;
    // Clears what an earlier call left, as callers reuse one entry. symbolicLink stays false: a
    // local header has no attributes to tell it by.
    entry = ZipEntry();
    readSharedFields(bytes + 6, entry);
    entry.name.assign(reinterpret_cast<const char*>(bytes + kLocalSize), nameLength);
    entry.headerOffset = offset;
    entry.dataOffset = offset + headerBytes;
    if (!applyZip64Extra(bytes + kLocalSize + nameLength, extraLength, entry, entry.uncompressedSize == 0xffffffffu,
                         entry.compressedSize == 0xffffffffu, false))
        return LocalHeaderRead::Other;
    return LocalHeaderRead::Entry;
}

ZipArchive::ZipArchive() : m(std::make_unique<Impl>()) {}

// The destructor and the moves are defined here, where Impl is complete, because unique_ptr needs
// the full type to delete it. A moved-from archive has no Impl, so only destroying it or assigning
// to it is allowed.
ZipArchive::~ZipArchive() = default;

ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;

ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

Result<ZipArchive> ZipArchive::open(const std::string& path)
{
    ZipArchive archive;
    Impl& opened = *archive.m;
    opened.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Only a regular file has an st_size that all the later range checks can rest on. On this and
    // every later failure the local archive is destroyed and closes the descriptor.
    if (opened.fd < 0 || fstat(opened.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Error { "cannot open " + path };
    opened.fileSize = static_cast<std::uint64_t>(info.st_size);
    if (const Result<void> parsed = opened.parse(); !parsed)
        return Error { parsed.error() };
    return archive;
}

std::size_t ZipArchive::entryCount() const { return m->entries.size(); }

// An index out of range throws std::out_of_range.
const ZipEntry& ZipArchive::entry(std::size_t index) const { return m->entries.at(index); }

std::uint64_t ZipArchive::centralDirectoryOffset() const { return m->centralOffset; }

long long ZipArchive::readAt(std::uint64_t offset, void* buffer, std::size_t size) const { return m->readAtImpl(offset, buffer, size); }

// Reused from entry to entry; the inflater is set up anew for each deflated one.
struct ZipEntryReader::Impl {
    // Left unfilled: every byte is written before it is read, and a small entry then touches
    // only the pages it needs instead of half a megabyte zeroed for each reader.
    std::unique_ptr<unsigned char[]> in { new unsigned char[kChunk] };
    std::unique_ptr<unsigned char[]> out { new unsigned char[kChunk] };
    inflate_state inflater {};
};

ZipEntryReader::ZipEntryReader() : m(std::make_unique<Impl>()) {}

ZipEntryReader::~ZipEntryReader() = default;

ZipEntryReader::Outcome ZipEntryReader::read(const ZipArchive& archive, std::size_t index, const Sink& sink, std::string& reason)
{
    return read(archive.entry(index), [&archive](std::uint64_t offset, void* buffer, std::size_t size) { return archive.readAt(offset, buffer, size); },
                sink, reason);
}

// Bytes reach the sink before the CRC is known, so whatever it took must be discarded unless the
// outcome is Done, as ZipStream::writeJob does by unlinking its file. The sink is never handed
// more than the declared uncompressed size.
ZipEntryReader::Outcome ZipEntryReader::read(const ZipEntry& entry, const ReadAt& readAt, const Sink& sink, std::string& reason)
{
    if (entry.flags & 1) {
        reason = "is encrypted";
        return Outcome::Unsupported;
    }
    if (entry.method != 0 && entry.method != 8) {
        reason = "uses compression method " + std::to_string(entry.method);
        return Outcome::Unsupported;
    }
    std::uint64_t offset = entry.dataOffset, left = entry.compressedSize, produced = 0;
    std::uint32_t crc = 0;
    // Takes the next piece of compressed data: 300000 bytes come as 262144 and then 37856. A short
    // read is a failure, since the entry's data was declared to be there.
    auto readChunk = [&](std::size_t& got) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
        long long count = readAt(offset, m->in.get(), want);
        if (count != static_cast<long long>(want))
            return false;
        got = want;
        offset += want;
        left -= want;
        return true;
    };
    auto tooMany = [&] {
        reason = "holds more than its declared " + std::to_string(entry.uncompressedSize) + " bytes";
        return Outcome::DataFault;
    };
    if (entry.method == 0) {
        while (left > 0) {
            std::size_t got = 0;
            if (!readChunk(got)) {
                reason = "cannot be read";
                return Outcome::ReadError;
            }
            produced += got;
            if (produced > entry.uncompressedSize)
                return tooMany();
            crc = crc32_gzip_refl(crc, m->in.get(), got);
            if (!sink(reinterpret_cast<const char*>(m->in.get()), got)) {
                reason = "cannot be written";
                return Outcome::SinkStopped;
            }
        }
    } else if (entry.compressedSize > 0 || entry.uncompressedSize > 0) {
        // A deflated entry whose sizes are both zero skips this branch: there is nothing to
        // inflate, and produced and crc stay 0 for the checks at the end.
        inflate_state& state = m->inflater;
        isal_inflate_init(&state);
        // Zip holds bare deflate data without a gzip header or trailer, and this mode still
        // computes the gzip CRC, the same one zip uses. It has to follow the init, which resets
        // the flag.
        state.crc_flag = ISAL_GZIP_NO_HDR;
        while (state.block_state != ISAL_BLOCK_FINISH) {
            // Refills only once the input is used up, because readChunk writes from the start of
            // the buffer and would overwrite bytes not yet inflated.
            if (state.avail_in == 0 && left > 0) {
                std::size_t got = 0;
                if (!readChunk(got)) {
                    reason = "cannot be read";
                    return Outcome::ReadError;
                }
                state.next_in = m->in.get();
                state.avail_in = static_cast<std::uint32_t>(got);
            }
            std::uint32_t inBefore = state.avail_in;
            state.next_out = m->out.get();
            state.avail_out = static_cast<std::uint32_t>(kChunk);
            if (isal_inflate(&state) < 0) {
                reason = "is not valid deflated data";
                return Outcome::DataFault;
            }
            std::size_t made = kChunk - state.avail_out;
            produced += made;
            // Checked before the sink is called, so data that inflates far beyond its declared
            // size stops within one chunk.
            if (produced > entry.uncompressedSize)
                return tooMany();
            if (made > 0 && !sink(reinterpret_cast<const char*>(m->out.get()), made)) {
                reason = "cannot be written";
                return Outcome::SinkStopped;
            }
            // Stops a truncated stream from looping forever. If the last 10 bytes are consumed
            // without a final block, the next round has no refill, makes nothing and leaves
            // avail_in at 0, which lands here. A round that only consumed input goes on.
            if (made == 0 && state.avail_in == inBefore && (left == 0 || state.avail_in > 0)) {
                reason = "ends before its data does";
                return Outcome::DataFault;
            }
        }
        crc = state.crc;
    }
    // Too many bytes were caught on the way, so this finds an entry that ended early.
    if (produced != entry.uncompressedSize) {
        reason = "holds " + std::to_string(produced) + " bytes, not its declared " + std::to_string(entry.uncompressedSize);
        return Outcome::DataFault;
    }
    if (crc != entry.crc) {
        reason = "fails its CRC check";
        return Outcome::DataFault;
    }
    return Outcome::Done;
}

}
