// Places a sheet's rectangles without overlap in one texture or, when a maximum size is set and
// they do not fit it, in several. Each texture's width (and height, for power-of-two sizes) is
// searched for the smallest area with an aspect ratio of at most 2; stb_rect_pack's skyline
// packer places the rectangles at each width tried. The same sizes and options always give the
// same placements.
#pragma once

#include "engine/base/result.h"

#include <string>
#include <utility>
#include <vector>

namespace raro::pack {

struct PackingOptions {
    int padding { 2 };       // pixels between neighbouring rectangles
    int maxWidth { 0 };      // 0: no limit
    int maxHeight { 0 };
    bool powerOfTwo { false }; // texture sides of 1, 2, 4, 8... pixels
    bool rotate { false };     // a rectangle may be stored turned 90 degrees where that fills better
};

struct Placement {
    std::size_t bin { 0 };   // which texture
    int x { 0 }, y { 0 };    // top-left corner in it
    bool rotated { false };  // stored turned: it takes height x width pixels there
};

struct Bin {
    int width { 1 };
    int height { 1 };
};

struct Packing {
    std::vector<Placement> placements; // in the order of the sizes given
    std::vector<Bin> bins;
};

// The placements of rectangles of these sizes (width, height; each at least 1), or the reason when
// one cannot fit the maximum size.
Result<Packing> packRectangles(const std::vector<std::pair<int, int>>& sizes, const PackingOptions& options);

// "WxH" as a width and a height, each 1 to 16384; "not WxH, each 1 to 16384" when the text is not that.
Result<std::pair<int, int>> parseSheetSize(const std::string& text);

// The smallest power of two at least value (value at least 1).
int powerOfTwoAtLeast(int value);

}
