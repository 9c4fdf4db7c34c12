// A picture as the pack tools handle it: straight (not premultiplied) RGBA, 8 bits a channel.
#pragma once

#include <string>

namespace raro::pack {

struct Pixels {
    int width { 0 };
    int height { 0 };
    std::string rgba; // straight RGBA rows, top first, 4 bytes a pixel

    unsigned char* at(int x, int y) { return reinterpret_cast<unsigned char*>(&rgba[(static_cast<std::size_t>(y) * width + x) * 4]); }
    const unsigned char* at(int x, int y) const
    {
        return reinterpret_cast<const unsigned char*>(&rgba[(static_cast<std::size_t>(y) * width + x) * 4]);
    }
};

}
