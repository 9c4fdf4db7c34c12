// Writes straight RGBA pixels as a PNG file, fast: deflate at level 1 and every row filtered by its
// left neighbour (Sub). libpng's default (level 6 and the best of five filters tried on every row)
// takes several times as long for files about a fifth smaller; any PNG reader decodes the same
// pixels either way.
#pragma once

#include "engine/base/result.h"

#include <string>

namespace raro {

// Rows top first, width * 4 bytes each. The reason when the file cannot be written; no
// half-written file is left under the path then.
Result<void> writePngFile(const std::string& path, int width, int height, const unsigned char* rgba);

}
