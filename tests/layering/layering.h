// The layers' rules, checked over source text: the engine includes nothing of the app, the host or
// the tools; the app includes nothing of the host or the tools, nor the desktop-only simulation of
// the Java side, and of the system's headers only the C++ standard library's and rapidjson's; an
// engine header the app includes (directly or through other engine headers) neither includes a
// system library's header nor names one of its types, so a device build can swap the
// implementations behind it. Inside src/ and inside engine/, a folder includes only the folders
// its row of the folder table lists; and no two units of src/ (a header with its source) include
// each other, directly or through others.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace raro::test {

struct SourceFile {
    std::string path; // relative to the source root: "engine/scene/node.h"
    std::string text;
};

// One folder's row of the table: the other folders of its layer it may include.
struct FolderRule {
    std::string folder; // "src/screens"
    std::vector<std::string> mayInclude;
};
const std::vector<FolderRule>& folderRules();

// One line per broken rule: "PATH: WHAT". Engine headers in `exceptions` may name system types.
std::vector<std::string> layeringFaults(const std::vector<SourceFile>& files, const std::set<std::string>& exceptions = {});

// The engine headers that files under src/ include, directly or through engine headers.
std::set<std::string> engineHeadersTheAppSees(const std::vector<SourceFile>& files);

// Every .h and .cpp file under the folders of the source root.
std::vector<SourceFile> readSources(const std::string& root, const std::vector<std::string>& folders);

}
