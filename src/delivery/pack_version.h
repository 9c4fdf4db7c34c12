// The content pack's version file and the version it gives this platform: read by the pack
// install before it takes a pack and by UpdateVersion once the pack is in place.
#pragma once

#include "engine/base/variant.h"

#include <string>

namespace raro::app {

inline constexpr const char* kPackVersionFile = "UpdateVersion.plist";

// The pack version a version file gives this platform: the first "android" entry, else the last
// "all" entry; empty when neither (or no "Version"). False when it has no "results".
bool packVersionOf(const VariantMap& file, std::string& version);

}
