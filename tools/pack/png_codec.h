// PNG pictures read and written with libpng in straight RGBA, so that a picture read and written
// again keeps every pixel (a premultiplied surface would round semi-transparent colours away).
// Written pictures take the smallest lossless colour form the pixels allow (palette, grey, with
// or without alpha) at zlib's best level, the filtering that compresses best kept.
#pragma once

#include "engine/base/result.h"
#include "tools/pack/pixels.h"

#include <string>

namespace raro::pack {

// The pixels of a PNG file (16-bit channels are reduced to 8), or libpng's reason when the bytes
// are not a whole, readable PNG.
Result<Pixels> readPng(const std::string& bytes);

enum class PngEffort {
    Plain, // RGBA at zlib's default level with adaptive filtering: what a plain encoder writes
    Best,  // the smallest colour form at zlib's level 9, the better of two filter choices
};
std::string writePng(const Pixels& pixels, PngEffort effort = PngEffort::Best);

}
