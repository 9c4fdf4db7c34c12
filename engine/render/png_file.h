// Writes straight RGBA pixels as a PNG file, fast: every row filtered by its left neighbour (Sub)
// and deflated by ISA-L at its level 1, several times faster than zlib's level 1 for files no
// larger. The PNG's chunks are few and fixed (a header, the image data, the end); any PNG reader
// decodes the same pixels.
#pragma once

#include "engine/base/result.h"

#include <string>

namespace raro {

// Rows top first, width * 4 bytes each. The reason when the file cannot be written; no
// half-written file is left under the path then.
Result<void> writePngFile(const std::string& path, int width, int height, const unsigned char* rgba);

}
