// `raro-pack check`: everything the app reads from a content pack, read with the app's own
// readers and matching rules (src/screens/content_pack.h, the sprite-sheet, layout and property
// list readers of the engine, and the names the screens ask for in src/app/pack_needs.h),
// reported as findings. See docs/pack-tools.md.
#pragma once

#include "tools/pack/findings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace raro::pack {

struct CheckOptions {
    // The free space of the device the archive is for; unset, its unpacked total is not checked.
    std::optional<std::uint64_t> freeBytes;
};

// An unpacked pack folder.
Findings checkFolder(const std::string& folder);
// A folder, or a zip archive: inspected entry by entry as the app's extractor inspects it (every
// entry it would skip, every reason it would refuse the whole archive or fail), then unpacked by
// it into a temporary folder and checked as a folder. A path that is neither gives one error.
Findings checkPack(const std::string& path, const CheckOptions& options = {});

}
