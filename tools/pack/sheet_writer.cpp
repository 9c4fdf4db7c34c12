#include "tools/pack/sheet_writer.h"

#include "tools/pack/art.h"
#include "tools/pack/files.h"
#include "tools/pack/plist_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace raro::pack {

void writeSpriteSheet(const std::string& folder, const std::string& sheetName, const std::vector<SheetPicture>& pictures)
{
    std::vector<Pixels> decoded;
    for (const auto& picture : pictures)
        decoded.push_back(decodePng(picture.png));
    // Shelf packing: rows of pictures, each row as tall as its tallest, at most maxWidth wide.
    int total = 0;
    for (const auto& pixels : decoded)
        total += pixels.width * pixels.height;
    int maxWidth = std::max(64, static_cast<int>(std::sqrt(static_cast<double>(total)) * 1.2));
    for (const auto& pixels : decoded)
        maxWidth = std::max(maxWidth, pixels.width + 2);
    struct Place {
        int x, y;
    };
    std::vector<Place> places;
    int x = 0, y = 0, rowHeight = 0, width = 0;
    for (const auto& pixels : decoded) {
        if (x + pixels.width + 2 > maxWidth) {
            x = 0;
            y += rowHeight + 2;
            rowHeight = 0;
        }
        places.push_back({ x, y });
        x += pixels.width + 2;
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, pixels.height);
    }
    Pixels texture;
    texture.width = std::max(1, width);
    texture.height = std::max(1, y + rowHeight);
    texture.rgba.assign(static_cast<std::size_t>(texture.width) * texture.height * 4, '\0');
    VariantMap frames;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const Pixels& pixels = decoded[i];
        for (int row = 0; row < pixels.height; ++row)
            std::memcpy(&texture.rgba[(static_cast<std::size_t>(places[i].y + row) * texture.width + places[i].x) * 4],
                        &pixels.rgba[static_cast<std::size_t>(row) * pixels.width * 4], static_cast<std::size_t>(pixels.width) * 4);
        std::string w = std::to_string(pixels.width), h = std::to_string(pixels.height);
        frames[pictures[i].frameName] = VariantMap {
            { "frame", "{{" + std::to_string(places[i].x) + "," + std::to_string(places[i].y) + "},{" + w + "," + h + "}}" },
            { "offset", "{0,0}" },
            { "rotated", false },
            { "sourceColorRect", "{{0,0},{" + w + "," + h + "}}" },
            { "sourceSize", "{" + w + "," + h + "}" },
        };
    }
    std::string base = sheetName.substr(0, sheetName.rfind('.'));
    std::string textureName = base + ".png";
    VariantMap metadata { { "format", 2 },
                          { "textureFileName", textureName },
                          { "size", "{" + std::to_string(texture.width) + "," + std::to_string(texture.height) + "}" } };
    writeBytes(folder + "/" + sheetName, propertyListXml(VariantMap { { "frames", frames }, { "metadata", metadata } }));
    writeBytes(folder + "/" + textureName, encodePng(texture));
}

}
