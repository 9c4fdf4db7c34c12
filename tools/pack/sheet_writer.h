// Sprite sheets: pictures packed into one texture by stb_rect_pack's skyline packer, and the
// property list that names each frame's rectangle (the "frame"/"offset"/"rotated"/"sourceSize"
// spelling). The same pictures always give the same bytes.
#pragma once

#include "tools/pack/art.h"

#include <string>
#include <utility>
#include <vector>

namespace raro::pack {

struct SheetPicture {
    std::string frameName; // "Back.png", "Sun_Salutation/1.png"
    std::string png;       // the encoded picture at the class's scale
};

// One frame of a sheet: its picture, and where the picture sits in its untrimmed source.
struct SheetFrame {
    std::string name;
    Pixels pixels;
    double offsetX { 0 }, offsetY { 0 };     // the trimmed centre's offset from the source's
    int sourceWidth { 0 }, sourceHeight { 0 }; // 0: the picture's own size
};

// Writes folder/sheetName (the list) and its texture beside it (same name, ".png"); throws
// std::runtime_error when it cannot (the demo art's writer, which fails as a whole).
void writeSpriteSheet(const std::string& folder, const std::string& sheetName, const std::vector<SheetPicture>& pictures);
// Writes folder/sheetName and folder/textureName, the frames packed into the texture; false with
// the reason in fault ("cannot write NAME: why") when a file cannot be written.
bool writeSheet(const std::string& folder, const std::string& sheetName, const std::string& textureName,
                const std::vector<SheetFrame>& frames, std::string& fault);

// Places rectangles of these sizes without overlap, each `padding` pixels from the next; the
// positions (in the order given) and the size of the texture that holds them.
struct Packing {
    std::vector<std::pair<int, int>> positions;
    int width { 1 };
    int height { 1 };
};
Packing packRectangles(const std::vector<std::pair<int, int>>& sizes, int padding);

}
