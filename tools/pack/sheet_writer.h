// Sprite sheets: pictures packed into textures (sheet_packer.h), and the property list that names
// each frame's rectangle (the "frame"/"offset"/"rotated"/"sourceSize" spelling). Frames may be
// trimmed of their fully transparent margins (the offset and the source size say where the rest
// stood), spaced, extruded, turned and spread over several textures when one of the largest size
// does not hold them (the first list gives the count in "parts", the others are named by
// SpriteFrameCache::partName). The same pictures and options always give the same bytes.
#pragma once

#include "tools/pack/art.h"
#include "tools/pack/sheet_packer.h"

#include "engine/base/result.h"
#include "engine/base/variant.h"

#include <string>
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
    double offsetX { 0 }, offsetY { 0 };       // the trimmed centre's offset from the source's, y up
    int sourceWidth { 0 }, sourceHeight { 0 }; // 0: the picture's own size
};

struct SheetOptions {
    PackingOptions packing;
    bool trim { false }; // cut the rows and columns of fully transparent pixels around each frame
    int extrude { 0 };   // repeat each frame's edge pixels this far outward, around its rectangle
};

// One texture of a sheet and the frames it holds ("frames" entries by name).
struct SheetPart {
    Pixels texture;
    VariantMap frames;
    long long framePixels { 0 }; // the pixels of its frames' rectangles
};

// The frames packed into one or more textures, or the reason when a frame does not fit the
// largest texture allowed.
Result<std::vector<SheetPart>> composeSheet(const std::vector<SheetFrame>& frames, const SheetOptions& options);

// Writes folder/sheetName (the list) and its texture beside it (same name, ".png"); throws
// std::runtime_error when it cannot (the demo art's writer, which fails as a whole).
void writeSpriteSheet(const std::string& folder, const std::string& sheetName, const std::vector<SheetPicture>& pictures);
// Writes folder/sheetName and folder/textureName (and their further parts), the frames packed into
// the textures; the reason ("cannot write NAME: why", or why the frames cannot be packed) when it
// cannot.
Result<void> writeSheet(const std::string& folder, const std::string& sheetName, const std::string& textureName,
                        const std::vector<SheetFrame>& frames, const SheetOptions& options);

}
