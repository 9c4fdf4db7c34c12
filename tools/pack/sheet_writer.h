// Sprite sheets for the demo pack: pictures packed into one texture in rows, and the property list
// that names each frame's rectangle (the "frame"/"offset"/"rotated"/"sourceSize" spelling).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace raro::pack {

struct SheetPicture {
    std::string frameName; // "Back.png", "Sun_Salutation/1.png"
    std::string png;       // the encoded picture at the class's scale
};

// Writes folder/sheetName (the list) and its texture beside it (same name, ".png").
void writeSpriteSheet(const std::string& folder, const std::string& sheetName, const std::vector<SheetPicture>& pictures);

}
