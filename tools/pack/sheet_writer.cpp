#include "tools/pack/sheet_writer.h"

#include "tools/pack/art.h"
#include "tools/pack/files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace raro::pack {

std::string plistString(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return "<string>" + out + "</string>";
}

std::string plistXml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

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
    std::string frames;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const Pixels& pixels = decoded[i];
        for (int row = 0; row < pixels.height; ++row)
            std::memcpy(&texture.rgba[(static_cast<std::size_t>(places[i].y + row) * texture.width + places[i].x) * 4],
                        &pixels.rgba[static_cast<std::size_t>(row) * pixels.width * 4], static_cast<std::size_t>(pixels.width) * 4);
        std::string w = std::to_string(pixels.width), h = std::to_string(pixels.height);
        frames += "<key>" + pictures[i].frameName + "</key><dict>"
            + "<key>frame</key>" + plistString("{{" + std::to_string(places[i].x) + "," + std::to_string(places[i].y) + "},{" + w + "," + h + "}}")
            + "<key>offset</key>" + plistString("{0,0}") + "<key>rotated</key><false/>"
            + "<key>sourceColorRect</key>" + plistString("{{0,0},{" + w + "," + h + "}}")
            + "<key>sourceSize</key>" + plistString("{" + w + "," + h + "}") + "</dict>\n";
    }
    std::string base = sheetName.substr(0, sheetName.rfind('.'));
    std::string textureName = base + ".png";
    std::string metadata = "<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key>"
        + plistString(textureName) + "<key>size</key>" + plistString("{" + std::to_string(texture.width) + "," + std::to_string(texture.height) + "}")
        + "</dict>";
    writeBytes(folder + "/" + sheetName, plistXml("<dict><key>frames</key><dict>\n" + frames + "</dict>" + metadata + "</dict>"));
    writeBytes(folder + "/" + textureName, encodePng(texture));
}

}
