#include "tools/pack/sheet_writer.h"

#include "engine/base/format.h"
#include "tools/pack/files.h"
#include "tools/pack/plist_writer.h"
#include "tools/pack/png_codec.h"

#include <stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace raro::pack {

namespace {
constexpr int kPadding = 2;

std::string numberText(double value)
{
    return format("%g", value);
}
}

Packing packRectangles(const std::vector<std::pair<int, int>>& sizes, int padding)
{
    Packing packing;
    packing.positions.assign(sizes.size(), { 0, 0 });
    if (sizes.empty())
        return packing;
    long long area = 0;
    int widest = 1, total = 0;
    std::vector<stbrp_rect> rects(sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        rects[i].id = static_cast<int>(i);
        rects[i].w = sizes[i].first + padding;
        rects[i].h = sizes[i].second + padding;
        area += static_cast<long long>(rects[i].w) * rects[i].h;
        widest = std::max(widest, rects[i].w);
        total += rects[i].h;
    }
    // A near-square bin, never narrower than the widest picture; tall enough for any placement.
    int width = std::max(widest, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(area) * 1.1))));
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, width, total, nodes.data(), width);
    if (!stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size())))
        throw std::runtime_error("cannot pack the sheet's pictures");
    int right = 1, bottom = 1;
    for (const auto& rect : rects) {
        packing.positions[static_cast<std::size_t>(rect.id)] = { rect.x, rect.y };
        right = std::max(right, rect.x + rect.w - padding);
        bottom = std::max(bottom, rect.y + rect.h - padding);
    }
    packing.width = right;
    packing.height = bottom;
    return packing;
}

bool writeSheet(const std::string& folder, const std::string& sheetName, const std::string& textureName,
                const std::vector<SheetFrame>& frames, std::string& fault)
{
    std::vector<std::pair<int, int>> sizes;
    for (const auto& frame : frames)
        sizes.emplace_back(frame.pixels.width, frame.pixels.height);
    Packing packing = packRectangles(sizes, kPadding);
    Pixels texture;
    texture.width = packing.width;
    texture.height = packing.height;
    texture.rgba.assign(static_cast<std::size_t>(texture.width) * texture.height * 4, '\0');
    VariantMap list;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Pixels& pixels = frames[i].pixels;
        auto [x, y] = packing.positions[i];
        for (int row = 0; row < pixels.height; ++row)
            std::memcpy(&texture.rgba[(static_cast<std::size_t>(y + row) * texture.width + x) * 4],
                        &pixels.rgba[static_cast<std::size_t>(row) * pixels.width * 4], static_cast<std::size_t>(pixels.width) * 4);
        std::string w = std::to_string(pixels.width), h = std::to_string(pixels.height);
        int sourceWidth = frames[i].sourceWidth > 0 ? frames[i].sourceWidth : pixels.width;
        int sourceHeight = frames[i].sourceHeight > 0 ? frames[i].sourceHeight : pixels.height;
        // Where the trimmed picture starts inside its source, top-left origin.
        double left = (sourceWidth - pixels.width) / 2.0 + frames[i].offsetX;
        double top = (sourceHeight - pixels.height) / 2.0 - frames[i].offsetY;
        list[frames[i].name] = VariantMap {
            { "frame", "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + w + "," + h + "}}" },
            { "offset", "{" + numberText(frames[i].offsetX) + "," + numberText(frames[i].offsetY) + "}" },
            { "rotated", false },
            { "sourceColorRect", "{{" + numberText(std::round(left)) + "," + numberText(std::round(top)) + "},{" + w + "," + h + "}}" },
            { "sourceSize", "{" + std::to_string(sourceWidth) + "," + std::to_string(sourceHeight) + "}" },
        };
    }
    VariantMap metadata { { "format", 2 },
                          { "textureFileName", textureName },
                          { "size", "{" + std::to_string(texture.width) + "," + std::to_string(texture.height) + "}" } };
    const std::pair<std::string, std::string> files[] = {
        { sheetName, propertyListXml(VariantMap { { "frames", list }, { "metadata", metadata } }) },
        { textureName, writePng(texture) },
    };
    for (const auto& [name, bytes] : files) {
        if (!writeFile(folder + "/" + name, bytes, fault)) {
            fault = "cannot write " + name + ": " + fault;
            return false;
        }
    }
    return true;
}

void writeSpriteSheet(const std::string& folder, const std::string& sheetName, const std::vector<SheetPicture>& pictures)
{
    std::vector<SheetFrame> frames;
    std::string fault;
    for (const auto& picture : pictures)
        frames.push_back({ picture.frameName, readPng(picture.png, fault).value_or(Pixels {}), 0, 0, 0, 0 });
    if (!writeSheet(folder, sheetName, sheetName.substr(0, sheetName.rfind('.')) + ".png", frames, fault))
        throw std::runtime_error(fault);
}

}
