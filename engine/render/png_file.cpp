#include "engine/render/png_file.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace raro {

namespace {

// The image data goes out in chunks of at most this many bytes.
constexpr std::size_t kDataChunk = 256 * 1024;

void putBigEndian(std::vector<unsigned char>& out, uint32_t value)
{
    out.insert(out.end(), { static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value) });
}

// Length, type, data and the CRC of type and data; false when the file takes it not whole.
bool writeChunk(std::FILE* file, const char* type, const unsigned char* data, std::size_t size)
{
    std::vector<unsigned char> head;
    putBigEndian(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uint32_t crc = crc32_gzip_refl(0, head.data() + 4, 4);
    crc = crc32_gzip_refl(crc, data, size);
    std::vector<unsigned char> tail;
    putBigEndian(tail, crc);
    return std::fwrite(head.data(), 1, head.size(), file) == head.size() && (size == 0 || std::fwrite(data, 1, size, file) == size)
        && std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

// The rows, each filtered, as one zlib stream in image data chunks. The reason when it cannot be
// written; "" once it is.
std::string writeImageData(std::FILE* file, int width, int height, const unsigned char* rgba)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    std::vector<unsigned char> filtered(rowBytes + 1), out(kDataChunk), levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = static_cast<uint32_t>(levelBuffer.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.flush = NO_FLUSH;
    stream.next_out = out.data();
    stream.avail_out = static_cast<uint32_t>(out.size());
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = rgba + static_cast<std::size_t>(y) * rowBytes;
        filtered[0] = 1; // Sub
        std::memcpy(filtered.data() + 1, row, std::min<std::size_t>(4, rowBytes));
        for (std::size_t x = 4; x < rowBytes; ++x)
            filtered[1 + x] = static_cast<unsigned char>(row[x] - row[x - 4]);
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uint32_t>(filtered.size());
        stream.end_of_stream = y == height - 1;
        for (;;) {
            if (isal_deflate(&stream) != COMP_OK)
                return "the pixels cannot be compressed";
            const bool done = stream.end_of_stream && stream.internal_state.state == ZSTATE_END;
            if (stream.avail_out == 0 || (done && stream.avail_out < out.size())) {
                if (!writeChunk(file, "IDAT", out.data(), out.size() - stream.avail_out))
                    return std::strerror(errno);
                stream.next_out = out.data();
                stream.avail_out = static_cast<uint32_t>(out.size());
            }
            if (done || (!stream.end_of_stream && stream.avail_in == 0))
                break;
        }
    }
    return "";
}

std::string encode(std::FILE* file, int width, int height, const unsigned char* rgba)
{
    static const unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<unsigned char> header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), { 8, 6, 0, 0, 0 }); // 8 bits a channel, RGBA, deflate, filtered by row, not interlaced
    if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature || !writeChunk(file, "IHDR", header.data(), header.size()))
        return std::strerror(errno);
    if (std::string why = writeImageData(file, width, height, rgba); !why.empty())
        return why;
    return writeChunk(file, "IEND", nullptr, 0) ? "" : std::strerror(errno);
}

}

Result<void> writePngFile(const std::string& path, int width, int height, const unsigned char* rgba)
{
    if (width <= 0 || height <= 0 || !rgba)
        return Error { "no picture to write" };
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return Error { std::strerror(errno) };
    // Only a file that was written whole counts (a full disk shows at a write, the flush or the close).
    std::string why = encode(file, width, height, rgba);
    if (std::fflush(file) != 0 && why.empty())
        why = std::strerror(errno);
    if (std::fclose(file) != 0 && why.empty())
        why = std::strerror(errno);
    if (why.empty())
        return {};
    // A half-written picture goes; a device such as /dev/full stays.
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored))
        std::filesystem::remove(path, ignored);
    return Error { why };
}

}
