/*
 * Writes small pictures as sprite sheets, reads the sheets back with SpriteFrameCache::readSheet
 * and compares the two. sampleFrames supplies the pictures, writeAndRead makes the trip through a
 * folder, and readBack rebuilds each source picture from the packed pixels, so trimming, turning
 * and extruding are judged by their result and not by where the packer put a frame. Other tests
 * load a sheet split into parts through the shared cache, compare exact error texts and check how
 * sheet sizes are parsed.
 */
#include "tools/pack/sheet_writer.h"

#include "engine/scene/sprite_frame_cache.h"
#include "tests/support/test_world.h"
#include "tools/pack/art.h"
#include "tools/pack/png_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace raro::pack {
namespace {

Pixels decoded(const std::string& png)
{
    const Result<Pixels> pixels = readPng(png);
    EXPECT_TRUE(pixels) << pixels.error();
    // A picture that fails to decode is recorded as a failure and becomes an empty Pixels, so the
    // caller can go on.
    return pixels ? *pixels : Pixels {};
}

// The demo's kinds of art at a small size: figures with wide transparent margins, a button, a bar,
// a tall strip, a blank picture and a one-pixel one.
std::vector<SheetFrame> sampleFrames()
{
    std::vector<SheetFrame> frames;
    for (int f = 0; f < 12; ++f)
        frames.push_back({ "Figure/" + std::to_string(f + 1) + ".png", decoded(drawFigure(320, f % 3, f, 12, 0.25)), 0, 0, 0, 0 });
    // At scale 0.25 the sides are rounded to whole pixels: the 420x150 button becomes 105x38, the
    // 600x40 bar 150x10 and the 90x50 blank 23x13. Later tests expect these sizes literally, so
    // changing a number here means changing them there.
    frames.push_back({ "button.png", decoded(drawButton(420, 150, { 0.9, 0.4, 0.3 }, "", 0.25)), 0, 0, 0, 0 });
    frames.push_back({ "bar.png", decoded(drawBar(600, 40, { 0.2, 0.6, 0.5 }, 0.25)), 0, 0, 0, 0 });
    frames.push_back({ "strip.png", decoded(drawBar(30, 400, { 0.5, 0.2, 0.6 }, 0.25)), 0, 0, 0, 0 });
    frames.push_back({ "blank.png", decoded(drawBlank(90, 50, 0.25)), 0, 0, 0, 0 });
    frames.push_back({ "dot.png", decoded(drawBar(4, 4, { 0.1, 0.1, 0.1 }, 0.25)), 0, 0, 0, 0 });
    return frames;
}

// A frame as the app reads it back: its stored rectangle and the source picture it stands for,
// rebuilt from the stored pixels, the rotation, the offset and the source size.
struct ReadFrame {
    // Not owned: it points at a frame held by Written::sheet.
    const SpriteFrame* frame;
    int x, y, w, h; // the stored rectangle
    Pixels source;
};

ReadFrame readBack(const SpriteFrame& frame, const Pixels& texture)
{
    const Rect stored = frame.getStoredRect();
    ReadFrame read { &frame, static_cast<int>(stored.origin.x), static_cast<int>(stored.origin.y), static_cast<int>(stored.size.width),
                     static_cast<int>(stored.size.height), {} };
    // These are the picture's upright sides. In a turned frame they are swapped against the stored
    // rectangle's.
    const int w = static_cast<int>(frame.getRect().size.width), h = static_cast<int>(frame.getRect().size.height);
    const Size original = frame.getOriginalSize();
    read.source.width = static_cast<int>(original.width);
    read.source.height = static_cast<int>(original.height);
    // Starts fully transparent, so the margins that trimming cut off compare equal to the source's
    // empty ones without being stored.
    read.source.rgba.assign(static_cast<std::size_t>(read.source.width) * read.source.height * 4, '\0');
    // The offset runs from the middle of the source picture to the middle of the trimmed one, with
    // y pointing up, hence the minus for top. For a 100x60 source trimmed to 40x20 with offset
    // (-20, 15), left is 30 - 20 = 10 and top is 20 - 15 = 5.
    const double left = (original.width - w) / 2.0 + frame.getOffset().x, top = (original.height - h) / 2.0 - frame.getOffset().y;
    // When the source and trimmed sides differ by an odd number, the halves leave .5, which the
    // offset has to make up. A fraction left here means the picture would be drawn between pixels.
    EXPECT_EQ(left, static_cast<int>(left)) << frame.getName();
    EXPECT_EQ(top, static_cast<int>(top)) << frame.getName();
    // x and y walk the upright picture. A 4x3 picture stored turned fills a 3x4 rectangle: its
    // pixel (0, 0) is read from (2, 0) there and its pixel (3, 2) from (0, 3).
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Turned clockwise, the picture's top row runs down the stored rectangle's right column.
            const int sx = frame.isRotated() ? read.w - 1 - y : x, sy = frame.isRotated() ? x : y;
            const int tx = static_cast<int>(left) + x, ty = static_cast<int>(top) + y;
            // A pixel that lands outside the source picture or past the texture's right or bottom
            // edge is left out, so a wrong offset shows later as differing pixels.
            if (tx >= 0 && ty >= 0 && tx < read.source.width && ty < read.source.height && read.x + sx < texture.width && read.y + sy < texture.height)
                std::memcpy(read.source.at(tx, ty), texture.at(read.x + sx, read.y + sy), 4);
        }
    }
    return read;
}

bool isPowerOfTwo(int value)
{
    // Subtracting 1 flips the lowest set bit and those below it, so the AND is 0 when just one bit
    // was set: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass that test too and is ruled out
    // first.
    return value > 0 && (value & (value - 1)) == 0;
}

struct Written {
    std::vector<Pixels> textures;
    std::vector<ReadFrame> frames;
    // An index into textures, which is filled in the order of sheet.texturePaths.
    std::map<const SpriteFrame*, std::size_t> textureOf;
    // Has to be kept with the rest, as ReadFrame::frame and the keys of textureOf point at the
    // frames it holds.
    SpriteFrameCache::Sheet sheet;
};

// Writes the frames as a sheet and reads it back with the app's reading rules.
Written writeAndRead(const test::TempDir& dir, const std::vector<SheetFrame>& frames, const SheetOptions& options)
{
    Written written;
    const Result<void> sheetWritten = writeSheet(dir.path(), "sheet.plist", "sheet.png", frames, options);
    EXPECT_TRUE(sheetWritten) << sheetWritten.error();
    Result<SpriteFrameCache::Sheet> read = SpriteFrameCache::readSheet(dir.file("sheet.plist"));
    EXPECT_TRUE(read) << read.error();
    // A sheet that cannot be read leaves an empty one here, with the failure already recorded. The
    // caller finds too few frames.
    written.sheet = std::move(read).valueOr({});
    for (const auto& path : written.sheet.texturePaths)
        written.textures.push_back(decoded(test::readFile(path)));
    for (const auto& frame : written.sheet.frames) {
        auto at = std::find(written.sheet.texturePaths.begin(), written.sheet.texturePaths.end(), frame->getTextureFile());
        // For a texture file that is not in the list, find gives end and this equals the number of
        // paths, which the check below turns down before it is used as an index.
        const std::size_t texture = static_cast<std::size_t>(at - written.sheet.texturePaths.begin());
        EXPECT_LT(texture, written.textures.size()) << frame->getName();
        if (texture >= written.textures.size())
            continue;
        written.textureOf[frame.get()] = texture;
        written.frames.push_back(readBack(*frame, written.textures[texture]));
    }
    return written;
}

long long areaOf(const Written& written)
{
    long long area = 0;
    for (const auto& texture : written.textures)
        area += static_cast<long long>(texture.width) * texture.height;
    return area;
}

// The tests pass 0 for both maxW and maxH where they set no largest size.
SheetOptions optionsOf(bool trim, int padding, int extrude, int maxW, int maxH, bool pot, bool rotate)
{
    SheetOptions options;
    options.trim = trim;
    options.extrude = extrude;
    options.packing.padding = padding;
    options.packing.maxWidth = maxW;
    options.packing.maxHeight = maxH;
    options.packing.powerOfTwo = pot;
    options.packing.rotate = rotate;
    return options;
}

TEST(SheetWriter, EveryOptionKeepsEachFrameWholeInsideItsTextureApartFromTheOthersAndWithinTheSizesAsked)
{
    struct Case {
        const char* name;
        SheetOptions options;
        // 0 asks for more than one texture without fixing how many, so the packer may divide the
        // frames differently.
        std::size_t parts; // textures expected
    };
    const Case cases[] = {
        { "default", optionsOf(false, 2, 0, 0, 0, false, false), 1 },
        { "trim", optionsOf(true, 2, 0, 0, 0, false, false), 1 },
        { "no padding", optionsOf(true, 0, 0, 0, 0, false, false), 1 },
        { "wide padding", optionsOf(false, 7, 0, 0, 0, false, false), 1 },
        { "extrude", optionsOf(true, 1, 3, 0, 0, false, false), 1 },
        { "power of two", optionsOf(true, 2, 0, 0, 0, true, false), 1 },
        { "rotate", optionsOf(true, 2, 0, 0, 0, false, true), 1 },
        { "max size, several parts", optionsOf(false, 2, 0, 160, 128, false, false), 0 },
        { "everything", optionsOf(true, 3, 2, 256, 128, true, true), 0 },
    };
    const auto frames = sampleFrames();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        test::TempDir dir;
        Written written = writeAndRead(dir, frames, row.options);
        // Stops the row when a frame was lost, since the loops below look at just the frames that
        // came back.
        ASSERT_EQ(written.frames.size(), frames.size());
        if (row.parts)
            EXPECT_EQ(written.textures.size(), row.parts);
        else
            EXPECT_GT(written.textures.size(), 1u);
        for (const auto& texture : written.textures) {
            const PackingOptions& packing = row.options.packing;
            if (packing.maxWidth > 0) {
                EXPECT_LE(texture.width, packing.maxWidth);
                EXPECT_LE(texture.height, packing.maxHeight);
            }
            if (packing.powerOfTwo) {
                EXPECT_TRUE(isPowerOfTwo(texture.width) && isPowerOfTwo(texture.height)) << texture.width << "x" << texture.height;
            }
            // With no largest size given, the longer side may be at most twice the shorter:
            // 200x100 passes, 201x100 does not.
            if (packing.maxWidth == 0) {
                EXPECT_LE(std::max(texture.width, texture.height), 2 * std::min(texture.width, texture.height));
            }
        }
        const int extrude = row.options.extrude, padding = row.options.packing.padding;
        for (std::size_t i = 0; i < written.frames.size(); ++i) {
            const ReadFrame& a = written.frames[i];
            const Pixels& texture = written.textures[written.textureOf[a.frame]];
            SCOPED_TRACE(a.frame->getName());
            // Inside its texture, with room for its extruded edge.
            EXPECT_TRUE(a.x - extrude >= 0 && a.y - extrude >= 0 && a.x + a.w + extrude <= texture.width && a.y + a.h + extrude <= texture.height);
            // The picture it stands for is the source's, pixel for pixel.
            const auto source = std::find_if(frames.begin(), frames.end(), [&](const SheetFrame& f) { return f.name == a.frame->getName(); });
            // The iterator is dereferenced from here on, so an unknown name has to end the test.
            ASSERT_NE(source, frames.end());
            EXPECT_EQ(a.source.width, source->pixels.width);
            EXPECT_EQ(a.source.height, source->pixels.height);
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both pictures' bytes on a
            // failure.
            EXPECT_TRUE(a.source.rgba == source->pixels.rgba);
            if (!row.options.trim) {
                EXPECT_EQ(a.frame->getRect().size, Size(static_cast<float>(source->pixels.width), static_cast<float>(source->pixels.height)));
            }
            // The extruded band repeats the nearest edge pixel.
            for (int k = 1; k <= extrude && a.x - k >= 0 && a.y - k >= 0; ++k) {
                // Samples the band at three places for each distance k: left at half height, right
                // along the top row, and the top left corner, which has to repeat the corner
                // pixel.
                EXPECT_EQ(std::memcmp(texture.at(a.x - k, a.y + a.h / 2), texture.at(a.x, a.y + a.h / 2), 4), 0);
                EXPECT_EQ(std::memcmp(texture.at(a.x + a.w - 1 + k, a.y), texture.at(a.x + a.w - 1, a.y), 4), 0);
                EXPECT_EQ(std::memcmp(texture.at(a.x - k, a.y - k), texture.at(a.x, a.y), 4), 0);
            }
            // Apart from every other frame of its texture by the padding, extruded edges included.
            for (std::size_t j = i + 1; j < written.frames.size(); ++j) {
                const ReadFrame& b = written.frames[j];
                // Frames in different textures may have the same coordinates, so they are not
                // compared.
                if (written.textureOf[b.frame] != written.textureOf[a.frame])
                    continue;
                // Both frames have an extruded edge and the padding lies between those edges. With
                // extrude 2 and padding 3, a frame ending at x = 50 needs its right neighbour to
                // start at 57 or later. A gap on one of the four sides is enough.
                const int reach = extrude + padding;
                const bool apart = a.x + a.w + reach <= b.x - extrude || b.x + b.w + reach <= a.x - extrude || a.y + a.h + reach <= b.y - extrude
                    || b.y + b.h + reach <= a.y - extrude;
                EXPECT_TRUE(apart) << "overlaps " << b.frame->getName();
            }
        }
    }
}

TEST(SheetWriter, TrimmingCutsTheTransparentMarginsAndFillsMoreOfASmallerTexture)
{
    const auto frames = sampleFrames();
    test::TempDir whole, trimmed;
    Written plain = writeAndRead(whole, frames, optionsOf(false, 2, 0, 0, 0, false, false));
    Written cut = writeAndRead(trimmed, frames, optionsOf(true, 2, 0, 0, 0, false, false));
    // Asks for a real gain: the trimmed textures have to cover less than three quarters of the
    // area.
    EXPECT_LT(areaOf(cut), areaOf(plain) * 3 / 4);
    for (const auto& read : cut.frames) {
        const SpriteFrame& frame = *read.frame;
        // A picture with nothing visible still keeps one pixel and its full source size of 23x13.
        // That pixel is transparent, so the edge check below would fail on it and is skipped.
        if (frame.getName() == "blank.png") {
            EXPECT_EQ(frame.getRect().size, Size(1, 1));
            EXPECT_EQ(frame.getOriginalSize(), Size(23, 13));
            continue;
        }
        // No edge row or column of a trimmed frame is wholly transparent.
        const Pixels& texture = cut.textures[cut.textureOf[read.frame]];
        // y counts from the top of the stored rectangle, and byte 3 of a pixel is its alpha. A
        // single pixel that is not fully transparent settles the answer.
        auto clearRow = [&](int y) {
            for (int x = 0; x < read.w; ++x) {
                if (texture.at(read.x + x, read.y + y)[3] != 0)
                    return false;
            }
            return true;
        };
        auto clearColumn = [&](int x) {
            for (int y = 0; y < read.h; ++y) {
                if (texture.at(read.x + x, read.y + y)[3] != 0)
                    return false;
            }
            return true;
        };
        EXPECT_FALSE(clearRow(0) || clearRow(read.h - 1) || clearColumn(0) || clearColumn(read.w - 1)) << frame.getName();
    }
    // Figure/1.png has wide margins that are not even on opposite sides, so trimming has to give
    // both a narrower rectangle and an offset other than zero.
    const SpriteFrame* figure = nullptr;
    for (const auto& frame : cut.sheet.frames) {
        if (frame->getName() == "Figure/1.png")
            figure = frame.get();
    }
    ASSERT_NE(figure, nullptr);
    EXPECT_LT(figure->getRect().size.width, figure->getOriginalSize().width);
    EXPECT_NE(figure->getOffset(), Vec2());
}

TEST(SheetWriter, ASheetInPartsLoadsWholeAndAMissingPartOrAFrameLargerThanTheLargestSheetFails)
{
    const auto frames = sampleFrames();
    test::TempDir dir;
    // 160x128 is too small to hold all the sample frames in one texture, which forces a second
    // part.
    const Result<void> inParts = writeSheet(dir.path(), "sheet.plist", "sheet.png", frames, optionsOf(false, 2, 0, 160, 128, false, false));
    ASSERT_TRUE(inParts) << inParts.error();
    ASSERT_TRUE(fs::exists(dir.file("sheet-part2.plist")));
    ASSERT_TRUE(fs::exists(dir.file("sheet-part2.png")));
    // Names just the first plist; the frames of the other parts have to come along with it.
    ASSERT_TRUE(SpriteFrameCache::shared().addSpriteFramesWithFile(dir.file("sheet.plist")));
    for (const auto& frame : frames)
        EXPECT_NE(SpriteFrameCache::shared().getSpriteFrameByName(frame.name), nullptr) << frame.name;
    SpriteFrameCache::destroyInstance();

    // The part's picture stays in place, so the error has to come from the missing plist alone.
    fs::remove(dir.file("sheet-part2.plist"));
    EXPECT_EQ(SpriteFrameCache::readSheet(dir.file("sheet.plist")).error(), "has its part sheet-part2.plist missing");

    test::TempDir small;
    // The button is 105 wide against a limit of 100 and may not be turned. The bar is too wide as
    // well, but the button stands before it in the list and is the one named.
    EXPECT_EQ(writeSheet(small.path(), "sheet.plist", "sheet.png", frames, optionsOf(false, 2, 0, 100, 100, false, false)).error(),
              "cannot pack sheet.plist: a 105x38 picture is larger than the largest sheet, 100x100");
    // Turned, the button fits, but the bar is longer than either side.
    EXPECT_EQ(writeSheet(small.path(), "sheet.plist", "sheet.png", frames, optionsOf(false, 2, 0, 100, 120, false, true)).error(),
              "cannot pack sheet.plist: a 150x10 picture is larger than the largest sheet, 100x120");
}

TEST(SheetWriter, SheetSizesReadAsWidthByHeight)
{
    // nullopt marks a text that has to be refused. The rows cover a capital X, both ends of the
    // range and the first values past them, a missing side, a space, a sign, a third side, and a
    // number too large for an int.
    const std::pair<const char*, std::optional<std::pair<int, int>>> cases[] = {
        { "2048x1024", std::make_pair(2048, 1024) }, { "1X1", std::make_pair(1, 1) },   { "16384x16384", std::make_pair(16384, 16384) },
        { "16385x16", std::nullopt },                { "0x16", std::nullopt },          { "2048", std::nullopt },
        { "2048x", std::nullopt },                   { "x2048", std::nullopt },         { "20 48x10", std::nullopt },
        { "-1x5", std::nullopt },                    { "99999999999x1", std::nullopt }, { "8x8x8", std::nullopt },
    };
    for (const auto& [text, expected] : cases) {
        const Result<std::pair<int, int>> size = parseSheetSize(text);
        // Has to hold before the size is dereferenced or its error read below.
        ASSERT_EQ(size.ok(), expected.has_value()) << text;
        if (expected)
            EXPECT_EQ(*size, *expected) << text;
        else
            EXPECT_EQ(size.error(), "not WxH, each 1 to 16384") << text;
    }
}

}
}
