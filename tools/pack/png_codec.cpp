#include "tools/pack/png_codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <map>
#include <vector>

namespace raro::pack {

namespace {

// libpng reports an error by calling this and expecting it not to return; the reason is kept
// for the caller, and the jump goes back to the setjmp of the reading or writing function.
void keepError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

struct Source {
    const std::string* bytes;
    std::size_t offset;
};

void readFromSource(png_structp png, png_bytep data, png_size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->bytes->size() - source->offset < length)
        png_error(png, "the file ends before the picture does");
    std::memcpy(data, source->bytes->data() + source->offset, length);
    source->offset += length;
}

void appendToString(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

// Every transform that brings a PNG of any colour type to 8-bit RGBA without touching values
// that already are 8-bit: no gamma or colour-space conversion.
void expandToRgba(png_structp png, png_infop info)
{
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// The lossless colour form a picture is written in.
struct ColourForm {
    int colourType { PNG_COLOR_TYPE_RGB_ALPHA };
    std::vector<png_color> palette;
    std::vector<png_byte> paletteAlpha;     // tRNS: the alpha of the first entries
    std::map<std::uint32_t, png_byte> index; // RGBA word to palette entry
};

std::uint32_t wordOf(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

ColourForm smallestForm(const Pixels& pixels)
{
    bool opaque = true, grey = true;
    std::map<std::uint32_t, std::size_t> colours;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const unsigned char* p = pixels.at(x, y);
            opaque = opaque && p[3] == 255;
            grey = grey && p[0] == p[1] && p[1] == p[2];
            if (colours.size() <= 256)
                colours.emplace(wordOf(p), 0);
        }
    }
    ColourForm form;
    // A palette beats grey only when the grey picture also needs alpha.
    if (colours.size() <= 256 && !(grey && opaque)) {
        form.colourType = PNG_COLOR_TYPE_PALETTE;
        // Translucent entries first, so that the tRNS chunk stops at the last of them.
        std::vector<std::uint32_t> order;
        for (const auto& [word, unused] : colours)
            order.push_back(word);
        std::stable_sort(order.begin(), order.end(), [](std::uint32_t a, std::uint32_t b) { return (a & 0xff) < (b & 0xff); });
        for (std::uint32_t word : order) {
            form.index[word] = static_cast<png_byte>(form.palette.size());
            form.palette.push_back({ static_cast<png_byte>(word >> 24), static_cast<png_byte>(word >> 16), static_cast<png_byte>(word >> 8) });
            if ((word & 0xff) != 255)
                form.paletteAlpha.push_back(static_cast<png_byte>(word & 0xff));
        }
        return form;
    }
    form.colourType = grey ? (opaque ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_GRAY_ALPHA) : (opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA);
    return form;
}

// The rows in the form's channel layout.
std::vector<std::string> rowsIn(const Pixels& pixels, const ColourForm& form)
{
    std::vector<std::string> rows(static_cast<std::size_t>(pixels.height));
    for (int y = 0; y < pixels.height; ++y) {
        std::string& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < pixels.width; ++x) {
            const unsigned char* p = pixels.at(x, y);
            switch (form.colourType) {
            case PNG_COLOR_TYPE_PALETTE:
                row += static_cast<char>(form.index.at(wordOf(p)));
                break;
            case PNG_COLOR_TYPE_GRAY:
                row += static_cast<char>(p[0]);
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                row += { static_cast<char>(p[0]), static_cast<char>(p[3]) };
                break;
            case PNG_COLOR_TYPE_RGB:
                row.append(reinterpret_cast<const char*>(p), 3);
                break;
            default:
                row.append(reinterpret_cast<const char*>(p), 4);
            }
        }
    }
    return rows;
}

// Every eighth band of eight rows: enough of a picture to rank filter choices on.
Pixels sampleRows(const Pixels& pixels)
{
    constexpr int kBand = 8, kEvery = 8;
    if (pixels.height <= kBand * kEvery)
        return pixels;
    Pixels sample;
    sample.width = pixels.width;
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * 4;
    for (int y = 0; y < pixels.height; y += kBand * kEvery) {
        for (int row = y; row < std::min(pixels.height, y + kBand); ++row, ++sample.height)
            sample.rgba.append(reinterpret_cast<const char*>(pixels.at(0, row)), rowBytes);
    }
    return sample;
}

struct Encoding {
    int level;
    int filters;
    int strategy;
};

// One encoding of the rows; empty when libpng fails, which only running out of memory makes it do.
std::string encode(const Pixels& pixels, const ColourForm& form, std::vector<std::string>& rows, const Encoding& encoding)
{
    std::string out, error;
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(reinterpret_cast<png_bytep>(row.data()));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToString, flushNothing);
    png_set_compression_level(png, encoding.level);
    png_set_compression_mem_level(png, 9);
    png_set_compression_strategy(png, encoding.strategy);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, encoding.filters);
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8, form.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (form.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, form.palette.data(), static_cast<int>(form.palette.size()));
        if (!form.paletteAlpha.empty())
            png_set_tRNS(png, info, form.paletteAlpha.data(), static_cast<int>(form.paletteAlpha.size()), nullptr);
    }
    png_set_rows(png, info, pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}

Result<Pixels> readPng(const std::string& bytes)
{
    Pixels pixels;
    std::vector<png_bytep> rows;
    Source source { &bytes, 0 };
    std::string fault; // libpng's reason, set by keepError before it jumps back
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return Error { "not a PNG file" };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fault, keepError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Error { "out of memory" };
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Error { fault };
    }
    png_set_read_fn(png, &source, readFromSource);
    png_read_info(png, info);
    expandToRgba(png, info);
    pixels.width = static_cast<int>(png_get_image_width(png, info));
    pixels.height = static_cast<int>(png_get_image_height(png, info));
    pixels.rgba.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 4);
    for (int y = 0; y < pixels.height; ++y)
        rows.push_back(reinterpret_cast<png_bytep>(pixels.at(0, y)));
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

std::string writePng(const Pixels& pixels, PngEffort effort)
{
    if (effort == PngEffort::Plain) {
        ColourForm rgba;
        auto rows = rowsIn(pixels, rgba);
        return encode(pixels, rgba, rows, { Z_DEFAULT_COMPRESSION, PNG_ALL_FILTERS, Z_DEFAULT_STRATEGY });
    }
    ColourForm form = smallestForm(pixels);
    auto rows = rowsIn(pixels, form);
    // Unfiltered rows suit palettes and flat art, adaptive filtering photographs and gradients.
    // zlib's fastest level on a sample of the rows ranks the two nearly as its best level on
    // all of them would, at a fraction of the time, so only the winner is compressed hard.
    Pixels sample = sampleRows(pixels);
    std::vector<std::string> sampleRowBytes = rowsIn(sample, form);
    std::string none = encode(sample, form, sampleRowBytes, { Z_BEST_SPEED, PNG_FILTER_NONE, Z_DEFAULT_STRATEGY });
    std::string adaptive = encode(sample, form, sampleRowBytes, { Z_BEST_SPEED, PNG_ALL_FILTERS, Z_DEFAULT_STRATEGY });
    const int filters = none.size() <= adaptive.size() ? PNG_FILTER_NONE : PNG_ALL_FILTERS;
    std::string best = encode(pixels, form, rows, { Z_BEST_COMPRESSION, filters, Z_DEFAULT_STRATEGY });
    return best;
}

}
