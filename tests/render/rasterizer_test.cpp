/*
 * Draws quads with drawQuad into a plain array of 32-bit pixels and checks the outcome pixel by
 * pixel. The first test compares one drawing over the whole frame with the same quads drawn tile
 * by tile; the second counts the pixels of a magnified region of a sheet. A quad carries its
 * reach, the pixel bounds computed by reachOf, while the rectangle given to drawQuad says which
 * part of the frame that call covers.
 */
#include "engine/render/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using namespace raro;

namespace {

constexpr int kWidth = 97, kHeight = 61;

// A 7x5 picture of distinct colours, some of them partly transparent.
std::vector<unsigned char> patterned()
{
    std::vector<unsigned char> rgba;
    // Alpha is 90 + i for every third texel, from 90 at i = 0 to 123 at i = 33, and 255 for the
    // others.
    for (int i = 0; i < 7 * 5; ++i)
        rgba.insert(rgba.end(), { static_cast<unsigned char>(i * 37), static_cast<unsigned char>(255 - i * 7),
                                  static_cast<unsigned char>(i * 91 % 256), static_cast<unsigned char>(i % 3 ? 255 : 90 + i) });
    return rgba;
}

std::vector<uint32_t> background()
{
    std::vector<uint32_t> frame(kWidth * kHeight);
    // The top byte keeps the pixel opaque and the rest scatters: pixel 0 is 0xFF000000, pixel 1 is
    // 0xFF377A4F.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u % 0xFFFFFF);
    return frame;
}

Quad quadOf(const Picture& picture, AffineTransform world, Rect local, bool rotated = false, unsigned char alpha = 255)
{
    Quad quad { &picture, world, local, 0, 0, 1, 1, rotated, 255, 255, 255, alpha, {} };
    quad.reach = reachOf(world, local, { 0, 0, kWidth, kHeight });
    return quad;
}

}

TEST(RasterizerTest, AFrameDrawnInTilesInAnyOrderIsTheFrameDrawnWhole)
{
    const std::vector<unsigned char> pixels = patterned();
    const Picture picture { pixels.data(), 7, 5 };
    std::vector<Quad> quads = {
        quadOf(picture, { 3.3f, 0, 0, -3.7f, 4.6f, 58.2f }, Rect(0, 0, 7, 5)),                          // magnified, y turned
        quadOf(picture, { -2.5f, 0, 0, 2.1f, 80.3f, 3.4f }, Rect(0, 0, 9, 7)),                           // mirrored both ways
        quadOf(picture, AffineTransform::translation(50.5f, 30.2f) * AffineTransform::rotationClockwise(30), Rect(-10, -8, 20, 16)),
        quadOf(picture, { 1.7f, 0, 0, 1.3f, 10.2f, 9.9f }, Rect(0, 0, 20, 12), true, 140),               // turned in its sheet, faded
        quadOf(picture, { 0.6f, 0, 0, 0.6f, 70.1f, 40.7f }, Rect(0, 0, 30, 25)),                         // shrunk
    };
    quads[1].r = 40, quads[1].g = 200, quads[1].b = 90;                                                  // tinted
    quads[0].reach = quads[0].reach.intersection({ 8, 5, 20, 50 });                                     // clipped
    std::vector<uint32_t> whole = background();
    for (const Quad& quad : quads)
        drawQuad(quad, whole.data(), kWidth, { 0, 0, kWidth, kHeight });
    ASSERT_NE(whole, background());
    std::vector<PixelRect> tiles;
    // 97 and 61 are no multiples of 13 and 11, so the last column and the last row of tiles are
    // cut to 6 pixels: 8 by 6 tiles in all.
    for (int y = 0; y < kHeight; y += 11)
        for (int x = 0; x < kWidth; x += 13)
            tiles.push_back({ x, y, std::min(kWidth, x + 13), std::min(kHeight, y + 11) });
    std::shuffle(tiles.begin(), tiles.end(), std::mt19937(7));
    std::vector<uint32_t> pieces = background();
    // Tiles may come in any order, but within a tile the quads keep theirs, since blending depends
    // on what is already there.
    for (const PixelRect& tile : tiles)
        for (const Quad& quad : quads)
            drawQuad(quad, pieces.data(), kWidth, tile);
    EXPECT_EQ(pieces, whole);
    // The clip holds.
    EXPECT_EQ(whole[2 * kWidth + 6], background()[2 * kWidth + 6]);
}

TEST(RasterizerTest, ARegionOfASheetShowsNoneOfItsNeighbours)
{
    // A 4x4 sheet: a red 2x2 region in the middle, blue around it.
    std::vector<unsigned char> sheet;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            sheet.insert(sheet.end(), { static_cast<unsigned char>(inside ? 255 : 0), 0, static_cast<unsigned char>(inside ? 0 : 255), 255 });
        }
    const Picture picture { sheet.data(), 4, 4 };
    Quad quad = quadOf(picture, { 9.5f, 0, 0, 9.5f, 3.3f, 2.7f }, Rect(0, 0, 2, 2));
    // Texels 1 and 2 of 4 span 0.25 to 0.75 in both directions.
    quad.u0 = 0.25f, quad.v0 = 0.25f, quad.u1 = 0.75f, quad.v1 = 0.75f;
    std::vector<uint32_t> frame(kWidth * kHeight, 0xFF000000u);
    drawQuad(quad, frame.data(), kWidth, { 0, 0, kWidth, kHeight });
    int red = 0;
    for (uint32_t pixel : frame) {
        EXPECT_EQ(pixel & 0x00FF0000u, 0u) << "blue bled in";
        red += pixel == 0xFF0000FFu;
    }
    // The region is 2 * 9.5 = 19 pixels wide. From x = 3.3 to 22.3 it holds the centres of columns
    // 3 to 21, and from y = 2.7 to 21.7 those of rows 3 to 21.
    EXPECT_EQ(red, 19 * 19);
}
