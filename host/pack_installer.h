// Puts an unpacked content pack into the writable folder as a completed download leaves it: the
// tree under the pack folder, "isDownloadsuccess" true, "AND_Version" 3 and "localVesrionNo" from
// the pack's version file. For content work without a server.
#pragma once

#include "engine/base/result.h"

#include <string>

namespace raro::sim {

// The reason when the tree cannot be copied.
Result<void> installPack(const std::string& packTree);

}
