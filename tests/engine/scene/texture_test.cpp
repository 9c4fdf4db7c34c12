/*
 * Checks how pictures are sized, decoded and cached, using files built byte by byte and files
 * written by SDL2_image and libpng. Texture::loadFromFile reads the size and refuses what has none
 * or is too large; getPixels() decodes on first use into four bytes a pixel; Texture::decodeAll
 * does this for many textures through a runner the caller supplies. readPlainPng is the direct
 * path for simple PNGs, and SDL2_image's result is the measure for both paths. TextureCache is
 * shared, so the tests that use it empty it with removeAll().
 */
#include "engine/scene/texture.h"
#include "engine/scene/plain_png.h"
#include "tests/support/test_world.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <thread>

using namespace raro;

namespace {

// PNG stores its integers with the highest byte first: 8192 is 0x2000 and becomes the bytes 00 00
// 20 00. The zero bytes stay in the string, as it is built from single characters and not from a C
// string.
std::string bigEndian32(uint32_t value)
{
    return { static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value) };
}

// The length counts the data alone, while the checksum covers type and data. Empty data, as for
// IEND, gives a valid chunk of length 0.
std::string pngChunk(const std::string& type, const std::string& data)
{
    std::string typed = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return bigEndian32(static_cast<uint32_t>(data.size())) + typed + bigEndian32(static_cast<uint32_t>(crc));
}

// A PNG of valid chunks whose header claims this size, with a few bytes of image data.
std::string pngClaiming(uint32_t width, uint32_t height, const std::string& imageData = std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9))
{
    // Literals with zero bytes get their length passed, or the string would end at the first zero.
    // Since every checksum is right, the claimed size and the image data are the only things that
    // can be refused.
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5))
        + pngChunk("IDAT", imageData) + pngChunk("IEND", "");
}

// A JPEG's markers up to a baseline frame header of this size (an APP0 segment before it).
std::string jpegClaiming(uint16_t width, uint16_t height)
{
    std::string app0 = std::string("\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    // Here the height comes before the width, each with its high byte first: 9000x20 is written as
    // 00 14 23 28.
    std::string frame = std::string("\xff\xc0\x00\x11\x08", 5) + static_cast<char>(height >> 8) + static_cast<char>(height)
        + static_cast<char>(width >> 8) + static_cast<char>(width) + std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    // There is no image data before the end marker: enough to read a size from, but not to decode.
    return std::string("\xff\xd8", 2) + app0 + frame + std::string("\xff\xd9", 2);
}

// A small picture written by SDL_image, each pixel different.
std::vector<uint8_t> writePicture(const std::string& path, bool jpeg)
{
    const int width = 3, height = 2;
    std::vector<uint8_t> rgba;
    // All values stay within a byte: the last pixel, i = 5, has red 200, green 50 and alpha 200.
    // For a JPEG alpha is 255, as the format has no transparency.
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), { static_cast<uint8_t>(40 * i), static_cast<uint8_t>(200 - 30 * i), 77, static_cast<uint8_t>(jpeg ? 255 : 100 + 20 * i) });
    // The surface uses the vector's memory without copying it, so the vector has to outlive the
    // surface; freeing the surface leaves the pixels intact for the return.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    EXPECT_EQ(jpeg ? IMG_SaveJPG(surface, path.c_str(), 100) : IMG_SavePNG(surface, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(surface);
    // For a PNG these are exactly the pixels to expect back. JPEG loses detail, so for it only the
    // size can be compared.
    return rgba;
}

// A PNG written by libpng of this colour type and depth, its samples a pattern; a gamma, a
// transparent colour, interlacing and only some row filters when asked.
struct PngKind {
    // Names the kind in the trace of a failed check.
    const char* what;
    int colorType;
    int bitDepth;
    bool interlaced;
    double gamma;     // 0: no gAMA chunk
    bool transparent; // a tRNS chunk
    // Has a default, so that a table row names it only to force a single row filter.
    int filters = PNG_ALL_FILTERS;
};

// Returns nothing because ASSERT_TRUE needs a void function; a failed open leaves this function
// but not the calling test.
void writePngOfKind(const std::string& path, const PngKind& kind, int width, int height)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, kind.bitDepth, kind.colorType, kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // Samples per pixel: palette and grey pictures have one.
    const int channels = kind.colorType == PNG_COLOR_TYPE_RGB ? 3 : kind.colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
        : kind.colorType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    std::vector<png_color> palette;
    // All 256 entries are filled, so every byte of the pattern below is a valid index. The blue
    // values wrap around: entry 40 gives 280, stored as 24.
    if (kind.colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < 256; ++i)
            palette.push_back({ static_cast<png_byte>(i), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 7) });
        png_set_PLTE(png, info, palette.data(), 256);
    }
    if (kind.gamma > 0)
        png_set_gAMA(png, info, kind.gamma);
    png_color_16 key {};
    // The one transparent colour for pictures without a palette, with 3 in every channel. A
    // palette picture takes the four alphas instead, for its first four entries, and the rest stay
    // opaque.
    key.red = key.green = key.blue = key.gray = 3;
    png_byte alphas[4] = { 0, 80, 160, 255 };
    if (kind.transparent)
        png_set_tRNS(png, info, alphas, kind.colorType == PNG_COLOR_TYPE_PALETTE ? 4 : 0, &key);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kind.filters);
    // Writes the header together with the palette, gamma and transparency set above, so these have
    // to be set before this call.
    png_write_info(png, info);
    if (kind.interlaced)
        png_set_interlace_handling(png);
    // Bytes per sample, 1 or 2. Depths below 8 would give 0 and empty rows, so the kinds have to
    // use 8 or 16.
    const int bytes = kind.bitDepth / 8;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(height), std::vector<png_byte>(static_cast<std::size_t>(width * channels * bytes)));
    // Bytes change along a row and from row to row, so that the filters have differences to work
    // on: byte 7 of row 1 is 259 + 11 = 270, stored as 14.
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < rows[y].size(); ++i)
            rows[y][i] = static_cast<png_byte>((i * 37 + static_cast<std::size_t>(y) * 11) % 256);
    // Points into the rows, which may not be resized until the image is written.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The texts of the "log" events in order, so that comparing the whole vector also finds a surplus
// line.
std::vector<std::string> logLines(const test::EventRecorder& events)
{
    std::vector<std::string> lines;
    for (const auto& line : events.named("log"))
        lines.push_back(line.fields.at("text").asString());
    return lines;
}

TEST(TextureTest, PicturesThatCannotBeSizedOrClaimTooMuchAreRefusedBeforeDecodingWithOneLine)
{
    // The reason is what the loader returns, and also what the cache logs after the file's path.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    // 8192 itself is allowed, as the next test shows, and one pixel more is refused. The largest
    // 32-bit height must be printed as a positive number, not as -1. The cut header keeps 20
    // bytes: 8 of signature, 8 of chunk length and type, and the 4 of the width, so the height is
    // missing.
    const std::vector<Case> cases = {
        { "a PNG claiming 30000x30000", pngClaiming(30000, 30000), "claims 30000x30000 pixels, more than 8192 on a side" },
        { "a PNG one pixel too wide", pngClaiming(8193, 1), "claims 8193x1 pixels, more than 8192 on a side" },
        { "a PNG claiming 2^32-1 rows", pngClaiming(1, 0xffffffffu), "claims 1x4294967295 pixels, more than 8192 on a side" },
        { "a JPEG claiming 9000x20", jpegClaiming(9000, 20), "claims 9000x20 pixels, more than 8192 on a side" },
        { "a PNG of no pixels", pngClaiming(0, 5), "has no readable size" },
        { "a PNG cut inside its header", pngClaiming(10, 10).substr(0, 20), "has no readable size" },
        { "a JPEG whose image data comes before any frame header", std::string("\xff\xd8\xff\xda\x00\x02\xff\xd9", 8), "has no readable size" },
        { "a GIF", std::string("GIF89a\x01\x00\x01\x00", 10), "is neither PNG nor JPEG" },
        { "an empty file", "", "cannot be read" },
    };
    test::TempDir dir;
    for (const auto& row : cases) {
        // Every round reuses one file name, and the cache remembers a failed picture, so the
        // result of the last round has to go first.
        TextureCache::shared().removeAll();
        test::writeFile(dir.file("hostile.png"), row.bytes);
        const Result<RefPtr<Texture>> loaded = Texture::loadFromFile(dir.file("hostile.png"));
        EXPECT_FALSE(loaded) << row.what;
        EXPECT_EQ(loaded.error(), row.reason) << row.what;
        // Recording starts after the direct load, so only the lines of the two calls to the cache
        // are counted.
        test::EventRecorder events;
        EXPECT_FALSE(TextureCache::shared().addImage(dir.file("hostile.png"))) << row.what;
        // The second request finds the failure remembered: it fails again but adds no line.
        EXPECT_FALSE(TextureCache::shared().addImage(dir.file("hostile.png"))) << row.what;
        EXPECT_EQ(logLines(events), std::vector<std::string> { "picture: " + dir.file("hostile.png") + " " + row.reason }) << row.what;
    }
}

TEST(TextureTest, LoadingReadsOnlyTheSizeAndTheFirstUseDecodesTheSamePixels)
{
    test::TempDir dir;
    std::vector<uint8_t> written = writePicture(dir.file("small.png"), false);
    writePicture(dir.file("small.jpg"), true);
    // The limit itself is allowed, and costs nothing until it is drawn.
    test::writeFile(dir.file("limit.png"), pngClaiming(8192, 8192));

    RefPtr<Texture> png = Texture::loadFromFile(dir.file("small.png")).valueOr(nullptr);
    ASSERT_TRUE(png);
    // The size is known from loading alone; the first getPixels() below changes this to true.
    EXPECT_FALSE(png->isDecoded());
    EXPECT_EQ(png->getPixelsWide(), 3);
    EXPECT_EQ(png->getPixelsHigh(), 2);
    EXPECT_EQ(png->getPixels(), written);
    EXPECT_TRUE(png->isDecoded());

    RefPtr<Texture> jpeg = Texture::loadFromFile(dir.file("small.jpg")).valueOr(nullptr);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->getPixelsWide(), 3);
    EXPECT_EQ(jpeg->getPixelsHigh(), 2);
    // Four bytes a pixel, 24 in all, although a JPEG has no alpha. The values are not compared,
    // since JPEG changes them.
    EXPECT_EQ(jpeg->getPixels().size(), 3u * 2 * 4);

    // The file holds a few bytes of image data, far from the 268,435,456 that 8192x8192 pixels
    // take decoded. It loads because only its size is read.
    RefPtr<Texture> limit = Texture::loadFromFile(dir.file("limit.png")).valueOr(nullptr);
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->getPixelsWide(), 8192);
    EXPECT_FALSE(limit->isDecoded());
}

TEST(TextureTest, APictureWhoseDataIsBrokenHasItsSizeButNoPixelsAndIsReportedOnce)
{
    test::TempDir dir;
    // Header and checksums are valid, so loading succeeds and the bad data shows only when
    // decoding is tried.
    test::writeFile(dir.file("broken.png"), pngClaiming(4, 4, "not zlib data"));
    RefPtr<Texture> broken = Texture::loadFromFile(dir.file("broken.png")).valueOr(nullptr);
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->getPixelsWide(), 4);
    test::EventRecorder events;
    EXPECT_TRUE(broken->getPixels().empty());
    // The failed attempt is remembered: asking again gives no pixels again and no second line.
    EXPECT_TRUE(broken->getPixels().empty());
    EXPECT_EQ(logLines(events), std::vector<std::string> { "picture: " + dir.file("broken.png") + " cannot be decoded" });
}

TEST(TextureTest, EveryKindOfPngDecodesToWhatSdlImageAndAConversionToRgbaGive)
{
    // Filters are forced one at a time for RGB and for RGBA, because those that look to the left
    // reach back one pixel, which is 3 bytes in the one and 4 in the other.
    const PngKind kinds[] = {
        { "RGB", PNG_COLOR_TYPE_RGB, 8, false, 0, false },
        { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false },
        { "RGB unfiltered", PNG_COLOR_TYPE_RGB, 8, false, 0, false, PNG_FILTER_NONE },
        { "RGB by Sub", PNG_COLOR_TYPE_RGB, 8, false, 0, false, PNG_FILTER_SUB },
        { "RGB by Up", PNG_COLOR_TYPE_RGB, 8, false, 0, false, PNG_FILTER_UP },
        { "RGB by Average", PNG_COLOR_TYPE_RGB, 8, false, 0, false, PNG_FILTER_AVG },
        { "RGB by Paeth", PNG_COLOR_TYPE_RGB, 8, false, 0, false, PNG_FILTER_PAETH },
        { "RGBA by Sub", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false, PNG_FILTER_SUB },
        { "RGBA by Up", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false, PNG_FILTER_UP },
        { "RGBA by Average", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false, PNG_FILTER_AVG },
        { "RGBA by Paeth", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false, PNG_FILTER_PAETH },
        { "RGB with a gamma", PNG_COLOR_TYPE_RGB, 8, false, 0.8, false },
        { "RGBA with a gamma", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0.3, false },
        { "RGB with a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, 0, true },
        { "RGBA interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, 0, false },
        { "RGBA of 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 0, false },
        { "palette with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, 0, true },
        { "grey", PNG_COLOR_TYPE_GRAY, 8, false, 0, false },
        { "grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, 0, false },
    };
    test::TempDir dir;
    // Rows enough to be inflated in several batches.
    const int width = 29, height = 75;
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const std::string path = dir.file("picture.png");
        writePngOfKind(path, kind, width, height);
        // The expected pixels come from SDL2_image, converted to the same byte order that Texture
        // gives.
        SDL_Surface* loaded = IMG_Load(path.c_str());
        ASSERT_TRUE(loaded) << IMG_GetError();
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_TRUE(rgba);
        std::vector<uint8_t> expected;
        for (int y = 0; y < height; ++y) {
            // Copied row by row by the pitch, as a surface's row may be longer than its 29 * 4 =
            // 116 bytes of pixels and the padding must not get into the comparison.
            const auto* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
            expected.insert(expected.end(), row, row + width * 4);
        }
        SDL_FreeSurface(rgba);
        RefPtr<Texture> texture = Texture::loadFromFile(path).valueOr(nullptr);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->getPixels(), expected);
        // 8-bit RGB and RGBA are read directly, the rest left to SDL2_image.
        const bool plain = kind.bitDepth == 8 && (kind.colorType == PNG_COLOR_TYPE_RGB || kind.colorType == PNG_COLOR_TYPE_RGB_ALPHA)
            && !kind.interlaced && !kind.transparent;
        std::vector<uint8_t> direct;
        // The direct reader has to decline every other kind by returning false. A gamma does not
        // count against a picture: those two kinds must be read directly and still equal
        // SDL2_image's pixels.
        EXPECT_EQ(readPlainPng(path, width, height, direct), plain);
        if (plain) {
            EXPECT_EQ(direct, expected);
        }
    }
}

TEST(TextureTest, APlainPngIsNotReadDirectlyWhenBrokenCutShortShortOfRowsOrOfAnotherSize)
{
    test::TempDir dir;
    writePngOfKind(dir.file("whole.png"), { "RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 0, false }, 29, 75);
    const std::string whole = test::readFile(dir.file("whole.png"));
    std::string flipped = whole;
    // Inverts all bits of the byte in the middle of the file.
    flipped[whole.size() / 2] = static_cast<char>(~flipped[whole.size() / 2]);
    struct Case {
        const char* what;
        std::string bytes;
        int width, height;
    };
    // The last 12 bytes are the whole IEND chunk: length, type and checksum of 4 bytes each,
    // without data. The first 33 are the signature of 8 and the header chunk of 25, so the odd
    // chunk lands right behind the header. The wrong size is the caller's, 74 rows for a file of
    // 75.
    const Case cases[] = {
        { "whole", whole, 29, 75 },
        { "a byte changed", flipped, 29, 75 },
        { "cut short", whole.substr(0, whole.size() / 2), 29, 75 },
        { "without its end", whole.substr(0, whole.size() - 12), 29, 75 },
        { "of another size", whole, 29, 74 },
        { "data for one row of four", pngClaiming(4, 4), 4, 4 },
        // libpng refuses a file with a chunk type that is not four letters.
        { "a chunk type not of letters", whole.substr(0, 33) + pngChunk(std::string("gAM\xbf", 4), "\x01\x02\x03\x04") + whole.substr(33), 29, 75 },
    };
    for (const Case& c : cases) {
        test::writeFile(dir.file("p.png"), c.bytes);
        std::vector<uint8_t> rgba;
        EXPECT_EQ(readPlainPng(dir.file("p.png"), c.width, c.height, rgba), std::string(c.what) == "whole") << c.what;
        // A refusal leaves no partial pixels behind; success gives 29 * 75 * 4 = 8700 bytes.
        EXPECT_EQ(rgba.size(), std::string(c.what) == "whole" ? 29u * 75 * 4 : 0u) << c.what;
    }
}

TEST(TextureTest, PicturesDecodedTogetherOnThreadsHaveTheirPixelsAndABrokenOneIsReportedOnce)
{
    test::TempDir dir;
    std::vector<std::vector<uint8_t>> written;
    std::vector<RefPtr<Texture>> textures;
    for (const char* name : { "a.png", "b.jpg", "c.png" }) {
        written.push_back(writePicture(dir.file(name), std::string(name).find(".jpg") != std::string::npos));
        textures.push_back(Texture::loadFromFile(dir.file(name)).valueOr(nullptr));
    }
    test::writeFile(dir.file("broken.png"), pngClaiming(4, 4, "not zlib data"));
    textures.push_back(Texture::loadFromFile(dir.file("broken.png")).valueOr(nullptr));
    // decodeAll must leave this one out, which makes three jobs for four textures.
    textures[0]->getPixels(); // one decoded already
    // Plain pointers: the vector of RefPtr above keeps the textures alive during the decoding.
    std::vector<const Texture*> all;
    for (const auto& texture : textures) {
        ASSERT_TRUE(texture);
        all.push_back(texture.get());
    }
    test::EventRecorder events;
    std::vector<std::size_t> jobs;
    // The runner gets the number of jobs and a function to call once for each index. It joins its
    // threads before returning, so all jobs are finished by then and the captured reference to the
    // job stays valid.
    Texture::decodeAll(all, [&](std::size_t count, const std::function<void(std::size_t)>& job) {
        jobs.push_back(count);
        std::vector<std::thread> threads;
        // The index is captured by value, because the loop changes it while the threads run.
        for (std::size_t i = 0; i < count; ++i)
            threads.emplace_back([&job, i] { job(i); });
        for (auto& thread : threads)
            thread.join();
    });
    // The pending ones, each tried as a plain PNG; SDL2_image reads the JPEG and fails on the
    // broken PNG on this thread.
    EXPECT_EQ(jobs, (std::vector<std::size_t> { 3 }));
    // True for the broken one as well: it says that decoding was tried, not that there are pixels.
    for (const auto& texture : textures)
        EXPECT_TRUE(texture->isDecoded()) << texture->getPath();
    EXPECT_EQ(textures[0]->getPixels(), written[0]);
    EXPECT_EQ(textures[1]->getPixels().size(), written[1].size());
    EXPECT_EQ(textures[2]->getPixels(), written[2]);
    EXPECT_TRUE(textures[3]->getPixels().empty());
    // One line in spite of the direct attempt, SDL2_image's attempt and the later getPixels().
    EXPECT_EQ(logLines(events), std::vector<std::string> { "picture: " + dir.file("broken.png") + " cannot be decoded" });
}

TEST(TextureTest, TheEagerSwitchDecodesAsPicturesAreAdded)
{
    test::TempDir dir;
    writePicture(dir.file("small.png"), false);
    TextureCache::shared().removeAll();
    TextureCache::shared().setDecodeOnAdd(true);
    RefPtr<Texture> eager = TextureCache::shared().addImage(dir.file("small.png"));
    // The switch belongs to the shared cache, so it is turned back off at once; otherwise the
    // second picture and later tests would decode on adding too.
    TextureCache::shared().setDecodeOnAdd(false);
    // Without this the second addImage could return the texture already decoded. The first one
    // lives on through its RefPtr.
    TextureCache::shared().removeAll();
    RefPtr<Texture> lazy = TextureCache::shared().addImage(dir.file("small.png"));
    ASSERT_TRUE(eager && lazy);
    EXPECT_TRUE(eager->isDecoded());
    EXPECT_FALSE(lazy->isDecoded());
    EXPECT_EQ(eager->getPixels(), lazy->getPixels());
    // Leaves no entry for a file whose temporary folder is about to go.
    TextureCache::shared().removeAll();
}

}
