/*
 * Draws frames into textures and describes them in property lists. composeSheet prepares each
 * frame, has packRectangles place them, then copies the pixels and builds the list entries from
 * the same placements. writeSheet encodes each resulting part and writes its two files, and
 * writeSpriteSheet decodes PNG pictures, passes them to writeSheet and turns a failure into an
 * exception. Frames, prepared pictures, sizes and placements share one index. Offsets given and
 * written are measured between centres with y up, while Prepared uses top-left corners with y
 * down.
 */
#include "tools/pack/sheet_writer.h"

#include "engine/base/format.h"
#include "engine/scene/sprite_frame_cache.h"
#include "tools/pack/files.h"
#include "tools/pack/plist_writer.h"
#include "tools/pack/png_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace raro::pack {

namespace {

// Whole numbers come out without a decimal point, and halves as "1.5"; %g keeps six significant
// digits.
std::string numberText(double value)
{
    return format("%g", value);
}

// A frame as it goes into the sheet: its picture (trimmed when asked) and where that picture's
// top-left corner lies in the source, top-left origin.
struct Prepared {
    Pixels pixels;
    // Not whole numbers, because centring may leave a half: a picture 8 wide in a source of 11
    // starts at 1.5.
    double left { 0 }, top { 0 };
    int sourceWidth { 0 }, sourceHeight { 0 };
};

// Copies row by row, four bytes a pixel. The rectangle must lie within the picture, as nothing is
// checked here.
Pixels cut(const Pixels& pixels, int x0, int y0, int width, int height)
{
    Pixels out;
    out.width = width;
    out.height = height;
    out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row)
        std::memcpy(out.at(0, row), pixels.at(x0, y0 + row), static_cast<std::size_t>(width) * 4);
    return out;
}

Prepared prepare(const SheetFrame& frame, bool trim)
{
    Prepared prepared;
    const Pixels& pixels = frame.pixels;
    prepared.sourceWidth = frame.sourceWidth > 0 ? frame.sourceWidth : pixels.width;
    prepared.sourceHeight = frame.sourceHeight > 0 ? frame.sourceHeight : pixels.height;
    // Turns a centre offset into a corner. A picture 60x40 in a source of 100x80 with offset (5,
    // 10) has left 20 + 5 = 25 and top 20 - 10 = 10; the vertical offset is subtracted because it
    // points up while `top` counts down.
    prepared.left = (prepared.sourceWidth - pixels.width) / 2.0 + frame.offsetX;
    prepared.top = (prepared.sourceHeight - pixels.height) / 2.0 - frame.offsetY;
    prepared.pixels = pixels;
    if (!trim || pixels.width <= 0 || pixels.height <= 0)
        return prepared;
    // The bounds start inside out, so the first visible pixel sets all four, and maxX stays -1
    // when there is none.
    int minX = pixels.width, minY = pixels.height, maxX = -1, maxY = -1;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            // Only an alpha of exactly 0 counts as empty; the faintest visible pixel is kept.
            if (pixels.at(x, y)[3] == 0)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // A picture with nothing to show keeps one transparent pixel: a frame has a rectangle.
    if (maxX < 0)
        minX = maxX = minY = maxY = 0;
    prepared.pixels = cut(pixels, minX, minY, maxX - minX + 1, maxY - minY + 1);
    // The corner moves by the margin cut off, so the remaining pixels keep their position in the
    // source.
    prepared.left += minX;
    prepared.top += minY;
    return prepared;
}

// The picture as the sheet stores it: turned 90 degrees clockwise when rotated, so that its top
// row runs down the stored picture's right column.
Pixels stored(const Pixels& pixels, bool rotated)
{
    if (!rotated)
        return pixels;
    Pixels out;
    out.width = pixels.height;
    out.height = pixels.width;
    out.rgba.resize(pixels.rgba.size());
    // Walks the turned picture and fetches each pixel from the source. For a picture 3 wide and 2
    // high, the result is 2 wide and 3 high: the source's (0, 0) lands at (1, 0) and its
    // bottom-left (0, 1) at (0, 0).
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.at(x, y), pixels.at(y, pixels.height - 1 - x), 4);
    }
    return out;
}

// Copies the picture into the texture at (x, y), its edge pixels repeated `extrude` pixels out.
void place(Pixels& texture, const Pixels& picture, int x, int y, int extrude)
{
    // The texture must have room for `extrude` pixels on every side of the picture, which
    // composeSheet reserves in the size it packs. Clamping picks the nearest edge pixel: with
    // height 4 and extrude 2, rows -2 and -1 repeat row 0, and rows 4 and 5 repeat row 3.
    for (int row = -extrude; row < picture.height + extrude; ++row) {
        const int from = std::clamp(row, 0, picture.height - 1);
        for (int column = -extrude; column < picture.width + extrude; ++column)
            std::memcpy(texture.at(x + column, y + row), picture.at(std::clamp(column, 0, picture.width - 1), from), 4);
    }
}

std::string rectText(int x, int y, int w, int h)
{
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," + std::to_string(h) + "}}";
}

}

Result<std::vector<SheetPart>> composeSheet(const std::vector<SheetFrame>& frames, const SheetOptions& options)
{
    std::vector<Prepared> prepared;
    std::vector<std::pair<int, int>> sizes;
    const int extrude = std::max(0, options.extrude);
    for (const auto& frame : frames) {
        // writeSpriteSheet relies on this check to report a picture that could not be decoded.
        if (frame.pixels.width <= 0 || frame.pixels.height <= 0)
            return Error { "the frame " + frame.name + " has no pixels" };
        prepared.push_back(prepare(frame, options.trim));
        // The packed rectangle includes the extruded border on both sides: 30x20 with extrude 1
        // asks for 32x22. The packer's padding comes on top of that.
        sizes.emplace_back(prepared.back().pixels.width + 2 * extrude, prepared.back().pixels.height + 2 * extrude);
    }
    const Result<Packing> packing = packRectangles(sizes, options.packing);
    if (!packing)
        return Error { packing.error() };
    std::vector<SheetPart> parts(packing->bins.size());
    for (std::size_t b = 0; b < parts.size(); ++b) {
        Pixels& texture = parts[b].texture;
        texture.width = packing->bins[b].width;
        texture.height = packing->bins[b].height;
        // Zero bytes make the texture fully transparent, so gaps between frames show nothing.
        texture.rgba.assign(static_cast<std::size_t>(texture.width) * texture.height * 4, '\0');
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Prepared& frame = prepared[i];
        const Placement& placement = packing->placements[i];
        SheetPart& part = parts[placement.bin];
        // The placement is the corner of the extruded border; the picture itself, and the
        // rectangle in the list, start `extrude` pixels further in.
        const int x = placement.x + extrude, y = placement.y + extrude;
        place(part.texture, stored(frame.pixels, placement.rotated), x, y, extrude);
        // The size before turning, also for a rotated frame: the list gives the upright size, and
        // "rotated" says that the two sides are swapped in the texture.
        const int w = frame.pixels.width, h = frame.pixels.height;
        part.framePixels += static_cast<long long>(w) * h;
        // The reverse of the sum in prepare: left 25, width 60 and source width 100 give 25 + 30 -
        // 50 = 5 again. If trimming took 10 columns off the left, left 35 and width 50 give 10.
        const double offsetX = frame.left + w / 2.0 - frame.sourceWidth / 2.0;
        const double offsetY = frame.sourceHeight / 2.0 - frame.top - h / 2.0;
        // Entries are keyed by name, so names have to be distinct for each frame to keep its own
        // entry.
        part.frames[frames[i].name] = VariantMap {
            { "frame", rectText(x, y, w, h) },
            { "offset", "{" + numberText(offsetX) + "," + numberText(offsetY) + "}" },
            { "rotated", placement.rotated },
            { "sourceColorRect", "{{" + numberText(std::round(frame.left)) + "," + numberText(std::round(frame.top)) + "},{"
                                     + std::to_string(w) + "," + std::to_string(h) + "}}" },
            { "sourceSize", "{" + std::to_string(frame.sourceWidth) + "," + std::to_string(frame.sourceHeight) + "}" },
        };
    }
    return parts;
}

Result<void> writeSheet(const std::string& folder, const std::string& sheetName, const std::string& textureName,
                        const std::vector<SheetFrame>& frames, const SheetOptions& options)
{
    const Result<std::vector<SheetPart>> parts = composeSheet(frames, options);
    if (!parts)
        return Error { "cannot pack " + sheetName + ": " + parts.error() };
    for (std::size_t p = 0; p < parts->size(); ++p) {
        const SheetPart& part = (*parts)[p];
        // Parts count from 1. The first keeps the names given, so a sheet that fits one texture
        // looks the same as one that was never split.
        const int number = static_cast<int>(p) + 1;
        const std::string list = number == 1 ? sheetName : SpriteFrameCache::partName(sheetName, number);
        const std::string texture = number == 1 ? textureName : SpriteFrameCache::partName(textureName, number);
        VariantMap metadata { { "format", 2 },
                              { "textureFileName", texture },
                              { "size", "{" + std::to_string(part.texture.width) + "," + std::to_string(part.texture.height) + "}" } };
        if (number == 1 && parts->size() > 1)
            metadata["parts"] = static_cast<int>(parts->size());
        const std::pair<std::string, std::string> files[] = {
            { list, propertyListXml(VariantMap { { "frames", part.frames }, { "metadata", metadata } }) },
            { texture, writePng(part.texture) },
        };
        // The first failure ends the writing; files written before it stay in the folder.
        for (const auto& [name, bytes] : files) {
            if (const Result<void> written = writeFile(folder + "/" + name, bytes); !written)
                return Error { "cannot write " + name + ": " + written.error() };
        }
    }
    return {};
}

void writeSpriteSheet(const std::string& folder, const std::string& sheetName, const std::vector<SheetPicture>& pictures)
{
    std::vector<SheetFrame> frames;
    for (const auto& picture : pictures) {
        const Result<Pixels> pixels = readPng(picture.png);
        // A picture that cannot be decoded goes in as empty pixels, and composeSheet then refuses
        // it by its frame name.
        frames.push_back({ picture.frameName, pixels ? *pixels : Pixels {}, 0, 0, 0, 0 });
    }
    // "Sun.plist" gives "Sun.png"; a name without a dot just gets ".png" added.
    if (const Result<void> written = writeSheet(folder, sheetName, sheetName.substr(0, sheetName.rfind('.')) + ".png", frames, SheetOptions {});
        !written)
        throw std::runtime_error(written.error());
}

}
