/*
 * Writes generated RGBA pictures to PNG files with writePngFile and decodes them again through
 * SDL_image, so the bytes are judged by a separate reader. A second test points the same function
 * at paths that cannot hold the file and compares the error text. Both work inside a temporary
 * folder, apart from one device path.
 */
#include "engine/render/png_file.h"
#include "tests/support/test_world.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace raro;

TEST(PngFileTest, AnotherReaderDecodesExactlyThePixelsWritten)
{
    struct Case {
        const char* what;
        int width, height;
    };
    // Noise does not compress: its image data takes several chunks.
    const Case cases[] = { { "a small picture", 37, 23 }, { "one pixel", 1, 1 }, { "one column", 1, 40 }, { "noise", 700, 500 } };
    test::TempDir dir;
    uint32_t noise = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> rgba;
        for (int i = 0; i < c.width * c.height; ++i) {
            // The state carries on from picture to picture and wraps as unsigned arithmetic does.
            // Green and alpha take higher bits because the low bits of such a generator repeat
            // after a few steps.
            noise = noise * 1103515245u + 12345u;
            rgba.insert(rgba.end(), { static_cast<unsigned char>(i * 7), static_cast<unsigned char>(noise >> 16), static_cast<unsigned char>(255 - i),
                                      static_cast<unsigned char>(i % 5 == 0 ? 0 : noise >> 24) }); // colour under full transparency too
        }
        const Result<void> written = writePngFile(dir.file("p.png"), c.width, c.height, rgba.data());
        ASSERT_TRUE(written) << written.error();
        SDL_Surface* read = IMG_Load(dir.file("p.png").c_str());
        ASSERT_NE(read, nullptr) << IMG_GetError();
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(read, SDL_PIXELFORMAT_RGBA32, 0);
        ASSERT_NE(converted, nullptr);
        ASSERT_EQ(converted->w, c.width);
        ASSERT_EQ(converted->h, c.height);
        std::vector<unsigned char> decoded(rgba.size());
        // A surface row may be padded, so pitch can exceed width * 4. Copying row by row drops the
        // padding before the comparison.
        for (int y = 0; y < c.height; ++y)
            std::memcpy(decoded.data() + y * c.width * 4, static_cast<unsigned char*>(converted->pixels) + y * converted->pitch, c.width * 4);
        EXPECT_EQ(decoded, rgba);
        SDL_FreeSurface(converted);
        SDL_FreeSurface(read);
    }
}

TEST(PngFileTest, AFileThatCannotBeWrittenWholeFailsWithTheReason)
{
    test::TempDir dir;
    std::vector<unsigned char> rgba(64 * 64 * 4, 200);
    struct Case {
        std::string path;
        std::string reason;
    };
    std::filesystem::create_directories(dir.file("a-folder"));
    // /dev/full can be opened but reports a full disk when written, so an error that comes after
    // opening has to be passed on too.
    const Case cases[] = {
        { dir.file("no/such/folder/p.png"), "No such file or directory" },
        { dir.file("a-folder"), "Is a directory" },
        { "/dev/full", "No space left on device" },
    };
    for (const auto& row : cases) {
        const Result<void> written = writePngFile(row.path, 64, 64, rgba.data());
        EXPECT_FALSE(written) << row.path;
        EXPECT_EQ(written.error(), row.reason) << row.path;
    }
    // The failed write must leave the folder that was in its way.
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("a-folder")));
}
