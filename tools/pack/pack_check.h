// `raro-pack check`: everything the app reads from a content pack, read with the app's own
// readers and matching rules (src/screens/content_pack.h, the sprite-sheet, layout and property
// list readers of the engine, and the names the screens ask for in src/screens/pack_needs.h),
// reported as findings. See docs/pack-tools.md.
#pragma once

#include "tools/pack/findings.h"

#include <string>

namespace raro::pack {

// An unpacked pack folder.
Findings checkFolder(const std::string& folder);
// A folder, or a zip archive (checked entry by entry, then unpacked by the app's extractor into a
// temporary folder and checked as a folder). A path that is neither gives one error.
Findings checkPack(const std::string& path);

}
