/*
 * Builds a zip archive in memory, writing the sizes, CRCs and shared bodies that each entry
 * declares, true or not. One pass over the entries appends local headers and bodies to one string
 * and, in step, the central records to another; the central records are then put after the bodies
 * and the end records after those. Offsets are the length of the output at the time, so nothing
 * may later be inserted before bytes already written.
 */
#include "tests/support/zip_bytes.h"

#include <zlib.h>

namespace raro::test {

namespace {

// Low byte first, as zip needs, with higher bits dropped: 0x0102 becomes 02 01. The wider writers
// build on this one, so 0x04034b50 comes out as 50 4b 03 04.
void put16(std::string& out, std::uint64_t value)
{
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>((value >> 8) & 0xff);
}
void put32(std::string& out, std::uint64_t value)
{
    put16(out, value & 0xffff);
    put16(out, (value >> 16) & 0xffff);
}
void put64(std::string& out, std::uint64_t value)
{
    put32(out, value & 0xffffffffu);
    put32(out, value >> 32);
}

std::string deflateRaw(const std::string& data)
{
    z_stream stream {};
    // Negative window bits make zlib leave out its own header and checksum, which a zip body must
    // not have.
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // With room for the worst case, the single Z_FINISH call can take all the input and end the
    // stream; the string is then cut to the bytes produced.
    std::string out(deflateBound(&stream, data.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// In a 32-bit size or offset field, this sends the reader to the zip64 data for the real value.
constexpr std::uint32_t kAllOnes = 0xffffffffu;

}

std::string zipBytes(const std::vector<ZipBytesEntry>& entries, bool zip64End)
{
    std::string out, central;
    std::vector<std::uint64_t> offsets;
    for (const auto& entry : entries) {
        const std::string body = entry.deflated ? deflateRaw(entry.data) : entry.data;
        // The CRC is taken over the unpacked data even when the body is deflated; a declared one
        // replaces it wherever it is written.
        const std::uint32_t crc = entry.declaredCrc.value_or(
            static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))));
        // Only the unpacked size can be declared; the packed size is always that of the body made
        // here.
        const std::uint64_t size = entry.declaredSize.value_or(entry.data.size());
        const unsigned flags = entry.descriptor ? 8 : 0, method = entry.deflated ? 8 : 0, version = entry.zip64 ? 45 : 20;
        // Only an earlier entry can be shared: at() throws for this entry's own index or a later
        // one, whose offset is not stored yet. Sharing entries store an offset too, so the indices
        // stay in step with entries.
        const std::uint64_t offset = entry.sharesBodyOf >= 0 ? offsets.at(static_cast<std::size_t>(entry.sharesBodyOf)) : out.size();
        offsets.push_back(offset);
        // An entry that shares a body adds nothing here, but still gets a central record with its
        // own name, CRC and sizes.
        if (entry.sharesBodyOf < 0) {
            put32(out, 0x04034b50);
            put16(out, version);
            put16(out, flags);
            put16(out, method);
            put32(out, 0); // time and date
            const bool known = !entry.descriptor;
            put32(out, known ? crc : 0);
            put32(out, entry.zip64 ? kAllOnes : known ? body.size() : 0);
            put32(out, entry.zip64 ? kAllOnes : known ? size : 0);
            put16(out, entry.name.size());
            // The extra field takes 20 bytes: 2 for its id, 2 for its length and 16 for two sizes.
            // The central one also holds the offset, so it takes 28.
            put16(out, entry.zip64 ? 20 : 0);
            out += entry.name;
            if (entry.zip64) {
                put16(out, 1);
                put16(out, 16);
                // Unpacked size first here, the other way round from the header and the
                // descriptor, which put the packed size first.
                put64(out, known ? size : 0);
                put64(out, known ? body.size() : 0);
            }
            out += body;
            if (entry.descriptor) {
                put32(out, 0x08074b50);
                put32(out, crc);
                if (entry.zip64) {
                    put64(out, body.size());
                    put64(out, size);
                } else {
                    put32(out, body.size());
                    put32(out, size);
                }
            }
        }
        put32(central, 0x02014b50);
        // The upper byte names the system that made the entry, 3 for Unix, without which a reader
        // has no reason to take the mode below as one. With version 20 the field is 0x0314.
        put16(central, (entry.unixMode ? 3u << 8 : 0) | version);
        put16(central, version);
        put16(central, flags);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, entry.zip64 ? kAllOnes : body.size());
        put32(central, entry.zip64 ? kAllOnes : size);
        put16(central, entry.name.size());
        put16(central, entry.zip64 ? 28 : 0);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // The Unix mode fills the upper half of the external attributes: octal 100644, or 0x81A4,
        // becomes 0x81A40000.
        put32(central, static_cast<std::uint64_t>(entry.unixMode) << 16);
        put32(central, entry.zip64 ? kAllOnes : offset);
        central += entry.name;
        if (entry.zip64) {
            put16(central, 1);
            put16(central, 24);
            put64(central, size);
            put64(central, body.size());
            put64(central, offset);
        }
    }
    // Taken before the central records are appended, since the end records must say where those
    // begin.
    const std::uint64_t centralAt = out.size();
    out += central;
    if (zip64End) {
        const std::uint64_t recordAt = out.size();
        put32(out, 0x06064b50);
        // The record's length after this field: two 2-byte, two 4-byte and four 8-byte values, 4 +
        // 8 + 32 = 44.
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, entries.size());
        put64(out, entries.size());
        put64(out, central.size());
        put64(out, centralAt);
        put32(out, 0x07064b50);
        put32(out, 0);
        // The locator gives the zip64 record's own offset, not that of the central records.
        put64(out, recordAt);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // With zip64End, the counts, size and offset here are all ones, so that a reader takes them
    // from the zip64 record.
    put16(out, zip64End ? 0xffff : entries.size());
    put16(out, zip64End ? 0xffff : entries.size());
    put32(out, zip64End ? kAllOnes : central.size());
    put32(out, zip64End ? kAllOnes : centralAt);
    put16(out, 0);
    return out;
}

}
