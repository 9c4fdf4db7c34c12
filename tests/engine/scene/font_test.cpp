#include "engine/scene/font.h"
#include "tests/support/content_world.h"

#include <SDL2/SDL_ttf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace raro;

namespace {

// Text is measured with FreeType and HarfBuzz and drawn by SDL2_ttf: a label sized by the one and
// drawn by the other would be cut or pushed aside wherever they differ by a pixel. So every
// measure must equal SDL2_ttf's for the same font, over scripts, kerning pairs, ligatures, marks,
// missing glyphs, broken UTF-8 and spaces, at small and large sizes, regular and made bold.
// A font remembers which glyph each character has: later texts repeat characters of earlier ones.
TEST(FontTest, MeasuresExactlyAsTheDrawingLibraryDraws)
{
    test::ContentWorld world;
    // The demo's font, and faces of other kinds where installed: bold and italic by design (not
    // made bold again), a serif, a fixed-width one, one with many scripts.
    std::vector<std::string> files { "fonts/arial.ttf" };
    for (const char* installed : { "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
                                   "/usr/share/fonts/truetype/liberation/LiberationSerif-Italic.ttf",
                                   "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" }) {
        if (std::filesystem::exists(installed))
            files.push_back(installed);
    }
    const std::vector<std::string> texts {
        " ", "   ", "a", "Yoga", "iiii", "WWWW", "AVATAR To Wave Ty LT", "office affine flow", "Begineers", " leading", "trailing ",
        "12,345.67 % (~!@#$^&*_+{}|:\"<>?)", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 fa\xC3\xA7" "ade", // Ünïcödé façade
        "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC",                                  // Ελληνικά
        "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9",                                          // Русский
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",                                                              // 日本語, missing glyphs
        "\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A",                                                                  // عربي, right to left
        "smile \xF0\x9F\x98\x80", "e\xCC\x81 a\xCC\x8A n\xCC\x83", "\xE2\x80\x93\xE2\x80\x94 \xE2\x80\x98q\xE2\x80\x99 \xE2\x80\xA6",
        "bad \xFF\xFE bytes \xC3", "tab\there", "Yoga for body and mind, every single day of the week, at home or on the road.",
        // Characters the font found or missed in an earlier text, as it remembers them.
        "\xE8\xAA\x9E \xE6\x97\xA5\xE6\x9C\xAC again \xD8\xB9\xD8\xB1 \xCE\xBB\xC3\xA7 \xF0\x9F\x98\x80!",
    };
    int compared = 0;
    for (const std::string& file : files) {
        for (int size : { 1, 5, 9, 12, 17, 24, 33, 45, 60, 97, 150 }) {
            for (bool bold : { false, true }) {
                SCOPED_TRACE(file + " size " + std::to_string(size) + (bold ? " bold" : " regular"));
                Font* font = Font::get(file, size, bold);
                ASSERT_NE(font, nullptr);
                TTF_Font* drawn = font->drawable();
                ASSERT_NE(drawn, nullptr);
                EXPECT_EQ(font->lineHeight(), TTF_FontLineSkip(drawn));
                EXPECT_EQ(font->ascent(), TTF_FontAscent(drawn));
                for (const std::string& text : texts) {
                    int width = -1, height = -1;
                    ASSERT_EQ(TTF_SizeUTF8(drawn, text.c_str(), &width, &height), 0) << text;
                    EXPECT_EQ(font->widthOf(text), width) << text;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GE(compared, 11 * 2 * static_cast<int>(texts.size()));
}

}
