// The commonest pictures, 8-bit RGB or RGBA PNGs without a transparent colour, read with libpng
// straight into the RGBA bytes a texture keeps: the pixels SDL2_image and a conversion to RGBA
// give (RGB gains an opaque alpha), without SDL2_image or the surfaces between, several times
// the picture's size in memory touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raro {

// True with rgba filled (width * height * 4 bytes, rows top first) when the file is such a PNG of
// exactly this size and reads whole; false for any other file, which is left to SDL2_image, and
// for one that cannot be read, which SDL2_image then fails on as well. Touches nothing shared:
// several threads may read pictures at once.
bool readPlainPng(const std::string& path, int width, int height, std::vector<uint8_t>& rgba);

}
