#include "engine/scene/plain_png.h"

#include "engine/base/byte_order.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace raro {

namespace {

// Rows inflated at a time before they are unfiltered.
constexpr std::size_t kRowsAtOnce = 32;

bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool read = std::fseek(file, 0, SEEK_END) == 0;
    const long size = read ? std::ftell(file) : -1;
    read = size > 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size));
        read = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    return read;
}

// The image data chunks of a plain PNG of this size, in order; false when it is not one or a
// chunk is broken.
bool plainImageData(const std::vector<unsigned char>& file, uint32_t width, uint32_t height, bool& alpha,
                    std::vector<std::pair<const unsigned char*, uint32_t>>& data)
{
    static const unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0)
        return false;
    bool header = false, dataEnded = false;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = bigEndian(&file[at]);
        if (length > file.size() - at - 12)
            return false;
        const unsigned char* type = &file[at + 4];
        const unsigned char* body = type + 4;
        if (crc32_gzip_refl(0, type, 4 + static_cast<uint64_t>(length)) != bigEndian(body + length))
            return false;
        at += 12 + static_cast<std::size_t>(length);
        // A chunk's type is four ASCII letters; libpng refuses a file with any other.
        if (!std::all_of(type, type + 4, [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            return false;
        const std::string name(reinterpret_cast<const char*>(type), 4);
        if (!header) {
            // Width, height, 8 bits, RGB (2) or RGBA (6), deflate, filtered by row, not interlaced.
            if (name != "IHDR" || length != 13 || bigEndian(body) != width || bigEndian(body + 4) != height || body[8] != 8
                || (body[9] != 2 && body[9] != 6) || body[10] != 0 || body[11] != 0 || body[12] != 0)
                return false;
            alpha = body[9] == 6;
            header = true;
        } else if (name == "IDAT") {
            if (dataEnded)
                return false;
            data.emplace_back(body, length);
        } else if (name == "IEND") {
            return !data.empty();
        } else {
            dataEnded = !data.empty();
            // A transparent colour is not plain; another critical chunk than a suggested palette
            // is not known.
            if (name == "tRNS" || ((type[0] & 0x20) == 0 && name != "PLTE"))
                return false;
        }
    }
    return false;
}

unsigned char paeth(int left, int up, int upLeft)
{
    const int guess = left + up - upLeft;
    const int toLeft = std::abs(guess - left), toUp = std::abs(guess - up), toUpLeft = std::abs(guess - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(toUp <= toUpLeft ? up : upLeft);
}

// Undoes a row's filter into row, the row above in above (zeros for the first); false for an
// unknown filter.
bool unfilter(unsigned char filter, const unsigned char* raw, const unsigned char* above, unsigned char* row, std::size_t bytes, std::size_t pixel)
{
    switch (filter) {
    case 0:
        std::memcpy(row, raw, bytes);
        return true;
    case 1:
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + (i >= pixel ? row[i - pixel] : 0));
        return true;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + (((i >= pixel ? row[i - pixel] : 0) + above[i]) >> 1));
        return true;
    case 4:
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = static_cast<unsigned char>(raw[i] + (i >= pixel ? paeth(row[i - pixel], above[i], above[i - pixel]) : above[i]));
        return true;
    default:
        return false;
    }
}

// One step of inflating; false on broken data or none of it taken nor made (it ended early).
bool inflateStep(inflate_state& state)
{
    const uint32_t outBefore = state.avail_out, inBefore = state.avail_in;
    const int result = isal_inflate(&state);
    return result >= 0 && result != ISAL_NEED_DICT && (state.avail_out != outBefore || state.avail_in != inBefore);
}

// Inflates the image data and undoes each row's filter into rgba.
bool decodeRows(const std::vector<std::pair<const unsigned char*, uint32_t>>& data, std::size_t width, std::size_t height, bool alpha,
                std::vector<uint8_t>& rgba)
{
    const std::size_t pixel = alpha ? 4 : 3, rowBytes = width * pixel, rawBytes = rowBytes + 1;
    std::vector<unsigned char> raw(rawBytes * kRowsAtOnce);
    // RGB rows are unfiltered apart, then given their alpha; RGBA rows in place.
    std::vector<unsigned char> rgb(alpha ? 0 : rowBytes * 2), zeros(rowBytes);
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_ZLIB;
    std::size_t next = 0, done = 0;
    // The next image data chunk goes in once the last is used up.
    const auto feed = [&] {
        if (state->avail_in == 0 && next < data.size()) {
            state->next_in = const_cast<unsigned char*>(data[next].first);
            state->avail_in = data[next++].second;
        }
    };
    while (done < height) {
        const std::size_t rows = std::min(kRowsAtOnce, height - done);
        state->next_out = raw.data();
        state->avail_out = static_cast<uint32_t>(rows * rawBytes);
        while (state->avail_out > 0) {
            feed();
            if (state->block_state == ISAL_BLOCK_FINISH || !inflateStep(*state))
                return false; // broken, or it ends before the rows do
        }
        for (std::size_t r = 0; r < rows; ++r, ++done) {
            const unsigned char* line = raw.data() + r * rawBytes;
            unsigned char* out = rgba.data() + done * width * 4;
            if (alpha) {
                if (!unfilter(line[0], line + 1, done ? out - width * 4 : zeros.data(), out, rowBytes, pixel))
                    return false;
                continue;
            }
            unsigned char* row = rgb.data() + (done % 2) * rowBytes;
            const unsigned char* above = done ? rgb.data() + ((done + 1) % 2) * rowBytes : zeros.data();
            if (!unfilter(line[0], line + 1, above, row, rowBytes, pixel))
                return false;
            for (std::size_t x = 0; x < width; ++x, out += 4, row += 3) {
                out[0] = row[0];
                out[1] = row[1];
                out[2] = row[2];
                out[3] = 255;
            }
        }
    }
    // The checksum comes after the last row.
    while (state->block_state != ISAL_BLOCK_FINISH) {
        feed();
        unsigned char spare[1];
        state->next_out = spare;
        state->avail_out = sizeof spare;
        if (!inflateStep(*state) || state->avail_out == 0)
            return false; // broken, cut short or more data than rows
    }
    return true;
}

}

bool readPlainPng(const std::string& path, int width, int height, std::vector<uint8_t>& rgba)
{
    std::vector<unsigned char> file;
    std::vector<std::pair<const unsigned char*, uint32_t>> data;
    bool alpha = false;
    if (width <= 0 || height <= 0 || !readWholeFile(path, file)
        || !plainImageData(file, static_cast<uint32_t>(width), static_cast<uint32_t>(height), alpha, data))
        return false;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (decodeRows(data, static_cast<std::size_t>(width), static_cast<std::size_t>(height), alpha, rgba))
        return true;
    rgba.clear();
    return false;
}

}
