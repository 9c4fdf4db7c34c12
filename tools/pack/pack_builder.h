// Builds the demo content pack: for each resolution class the unpacked tree exactly as the app
// finds it in its pack folder (OUT/<class>/pack) and the same tree as a zip (OUT/<class>/data.zip);
// the app's own bundled resources (OUT/resources); the promoted apps' pictures (OUT/moreapps.zip).
// The same bytes on every run. One pack a resolution class of the app (src/core/resolution_class.h).
#pragma once

#include "engine/base/result.h"

#include <string>

namespace raro::pack {

// The unpacked pack of one class into folder.
void writePackTree(const std::string& folder, double scale);
// The app's bundled files into folder; fontSource is the TrueType file installed as "fonts/arial.ttf".
void writeResources(const std::string& folder, const std::string& fontSource);
// Everything above under out: the tree of the largest class, made into the three classes by
// makePacks (pack_maker.h) on `jobs` threads. The reason when something cannot be written.
Result<void> buildDemoPack(const std::string& out, const std::string& fontSource, unsigned jobs);
// The tree of the largest class alone, the source `make` starts from (`raro-pack init`), into
// folder, which must be missing or an empty folder. It is written beside folder and moved into
// place in one rename, so a failure leaves folder as it was; the reason when it cannot be.
Result<void> writeDemoSource(const std::string& folder);

}
