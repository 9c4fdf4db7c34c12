// Where raro-sim finds the demo's files and its docs (the app's bundled resources and the packs its built-in
// server serves): beside its own executable, so an installed copy and the build tree both work
// wherever they are.
#pragma once

#include <string>

namespace raro::sim {

// The demo folder (with resources/, HD/, HDR/, SD/ and moreapps.zip) for an executable at
// executablePath: the installed share folder when it exists, else the build tree's demo folder;
// "" when neither is there.
std::string demoFolderFor(const std::string& executablePath);
// The same for the running program.
std::string demoFolder();
// Where raro-sim's docs are for the running program: the installed docs folder when it is there,
// else docs/ of the source tree it was built from.
std::string docsFolder();

}
