/*
 * Sends twelve pictures through one reused frame buffer and reads the files back, to show that the
 * writer keeps the pixels a frame held when it was handed over.
 */
#include "engine/scene/texture.h"
#include "host/screenshot_writer.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace raro;

namespace {

// Straight RGBA, every picture and every pixel different.
std::vector<unsigned char> pattern(int picture, int width, int height)
{
    std::vector<unsigned char> rgba;
    // Green and blue hold the pixel's number in two bytes, since 3072 pixels do not fit in one:
    // pixel 300 gives 44 and 1.
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), { static_cast<unsigned char>(picture * 20), static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 255 });
    return rgba;
}

}

TEST(ScreenshotWriterTest, EachFrameHandedOverInPlaceIsWrittenAsItWasUntilItsCopyWasTaken)
{
    test::TempDir dir;
    const int width = 64, height = 48, pictures = 12;
    {
        sim::ScreenshotWriter writer(2);
        // One frame, drawn over for each picture once the last one is copied.
        std::vector<unsigned char> frame;
        for (int i = 0; i < pictures; ++i) {
            // The frame may be overwritten only once the writer has copied the picture before.
            writer.waitForCopies();
            frame = pattern(i, width, height);
            writer.write(dir.file(std::to_string(i) + ".png"), width, height, frame.data());
        }
        writer.waitForCopies();
        // A writer that still read from the frame here would leave zeros in a file.
        std::fill(frame.begin(), frame.end(), 0);
        writer.finish();
        EXPECT_EQ(writer.failure(), "");
    }
    for (int i = 0; i < pictures; ++i) {
        RefPtr<Texture> written = Texture::loadFromFile(dir.file(std::to_string(i) + ".png")).valueOr(nullptr);
        ASSERT_TRUE(written) << i;
        std::vector<unsigned char> wanted = pattern(i, width, height);
        EXPECT_EQ(written->getPixels(), std::vector<uint8_t>(wanted.begin(), wanted.end())) << i;
    }
}
