#include "engine/render/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace raro {

namespace {

struct Failure {
    std::string reason;
};

void onError(png_structp png, png_const_charp message)
{
    static_cast<Failure*>(png_get_error_ptr(png))->reason = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Encodes into the open file; false with the reason in failure. Holds no C++ object with a
// destructor across the jump back from libpng's error handler.
bool encode(std::FILE* file, int width, int height, const std::vector<png_bytep>& rows, Failure& failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        failure.reason = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_rows(png, info, const_cast<png_bytepp>(rows.data()));
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}

Result<void> writePngFile(const std::string& path, int width, int height, const unsigned char* rgba)
{
    if (width <= 0 || height <= 0 || !rgba)
        return Error { "no picture to write" };
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return Error { std::strerror(errno) };
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(rgba) + static_cast<std::size_t>(y) * width * 4;
    Failure failure;
    bool written = encode(file, width, height, rows, failure);
    // Only a file that was written whole counts (a full disk shows at the flush or the close).
    std::string why = written ? "" : failure.reason;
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
