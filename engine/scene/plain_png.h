// The commonest pictures, 8-bit RGB or RGBA PNGs without a transparent colour or interlacing,
// read straight into the RGBA bytes a texture keeps: the pixels SDL2_image and a conversion to
// RGBA give (RGB gains an opaque alpha), without SDL2_image or the surfaces between, and inflated
// by ISA-L, several times faster than zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raro {

// True with rgba filled (width * height * 4 bytes, rows top first) when the file is such a PNG of
// exactly this size, every chunk's CRC and the data's checksum hold and the data fills every row;
// false for any other file, which is left to SDL2_image, which also fails on the broken ones.
// Touches nothing shared: several threads may read pictures at once.
bool readPlainPng(const std::string& path, int width, int height, std::vector<uint8_t>& rgba);

}
