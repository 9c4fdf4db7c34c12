#include "tests/layering/layering.h"

#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace raro::test;

namespace {

// Engine headers the app includes that still hold a system library's handle types, until each
// gets a private implementation. An entry that no longer needs its place fails the tree test, so
// the list only shrinks.
const std::set<std::string> kHeadersAwaitingAPrivateImplementation = {};

// An app source that includes the engine header at path.
SourceFile appIncluding(const std::string& path)
{
    return { "src/core/uses.cpp", "#include \"" + path + "\"\n" };
}

TEST(LayeringTest, EachRuleCatchesItsFaultAndLetsTheRightThingsThrough)
{
    struct Case {
        std::vector<SourceFile> files;
        const char* fault; // empty: no fault
    };
    const Case cases[] = {
        { { { "engine/scene/a.cpp", "#include \"src/core/utility.h\"\n" } }, "engine/scene/a.cpp: includes src/core/utility.h from a layer above" },
        { { { "engine/scene/b.h", "#  include \"host/trace.h\"\n" } }, "engine/scene/b.h: includes host/trace.h from a layer above" },
        { { { "engine/ui/c.cpp", "#include \"tools/pack/art.h\"\n" } }, "engine/ui/c.cpp: includes tools/pack/art.h from a layer above" },
        { { { "src/core/d.cpp", "#include \"host/simulator.h\"\n" } }, "src/core/d.cpp: includes host/simulator.h from a layer above" },
        { { { "src/ads/e.h", "#include \"tools/devserver/demo_server.h\"\n" } }, "src/ads/e.h: includes tools/devserver/demo_server.h from a layer above" },
        { { { "src/ads/f.cpp", "#include <curl/curl.h>\n" } }, "src/ads/f.cpp: includes the system header <curl/curl.h>" },
        { { { "src/bridge/f.cpp", "#include \"engine/services/simulated_java.h\"\n" } },
          "src/bridge/f.cpp: includes the desktop-only engine/services/simulated_java.h" },
        { { { "src/app/g.h", "#include <SDL2/SDL.h>\n" } }, "src/app/g.h: includes the system header <SDL2/SDL.h>" },
        { { { "src/app/g.cpp", "#include <unistd.h>\n" } }, "src/app/g.cpp: includes the system header <unistd.h>" },
        { { appIncluding("engine/services/h.h"), { "engine/services/h.h", "#include <sqlite3.h>\n" } },
          "engine/services/h.h: includes the system header <sqlite3.h>" },
        { { appIncluding("engine/services/i.h"), { "engine/services/i.h", "class A {\n    sqlite3* m_db;\n};\n" } },
          "engine/services/i.h: names the system library's sqlite3" },
        { { appIncluding("engine/services/j.h"), { "engine/services/j.h", "typedef void CURLM;\n" } },
          "engine/services/j.h: names the system library's CURLM" },
        { { appIncluding("engine/services/k.h"), { "engine/services/k.h", "typedef struct zip zip_t;\n" } },
          "engine/services/k.h: names the system library's struct zip" },
        // Seen through another engine header.
        { { appIncluding("engine/ui/sprite.h"), { "engine/ui/sprite.h", "#include \"engine/scene/l.h\"\n" },
            { "engine/scene/l.h", "struct SDL_Surface;\n" } },
          "engine/scene/l.h: names the system library's SDL_Surface" },
        // Inside a layer, a folder includes only what its row of the folder table lists.
        { { { "src/screens/s.cpp", "#include \"src/popups/normal_popup.h\"\n" } },
          "src/screens/s.cpp: includes src/popups/normal_popup.h, but src/screens/ may include only src/ads/, src/bridge/, src/core/" },
        { { { "src/core/t.cpp", "#include \"src/delivery/progressbar.h\"\n" } },
          "src/core/t.cpp: includes src/delivery/progressbar.h, but src/core/ may include only src/bridge/" },
        { { { "src/delivery/u.cpp", "#include \"src/screens/main_menu.h\"\n" } },
          "src/delivery/u.cpp: includes src/screens/main_menu.h, but src/delivery/ may include only src/core/, src/popups/" },
        { { { "src/bridge/v.h", "#include \"src/core/utility.h\"\n" } },
          "src/bridge/v.h: includes src/core/utility.h, but src/bridge/ may include nothing else of src/" },
        { { { "src/extras/w.cpp", "#include \"src/core/utility.h\"\n" } }, "src/extras/w.cpp: src/extras/ is not in the folder table" },
        { { { "engine/base/x.h", "#include \"engine/scene/node.h\"\n" } },
          "engine/base/x.h: includes engine/scene/node.h, but engine/base/ may include nothing else of engine/" },
        { { { "engine/scene/y.cpp", "#include \"engine/ui/button.h\"\n" } },
          "engine/scene/y.cpp: includes engine/ui/button.h, but engine/scene/ may include only engine/base/, engine/services/" },
        // Two units of src/ that include each other, directly or round a loop.
        { { { "src/screens/a.cpp", "#include \"src/screens/a.h\"\n#include \"src/screens/b.h\"\n" }, { "src/screens/a.h", "" },
            { "src/screens/b.cpp", "#include \"src/screens/a.h\"\n" } },
          "an include cycle among 2 units: src/screens/a src/screens/b" },
        { { { "src/delivery/c.h", "#include \"src/delivery/d.h\"\n" }, { "src/delivery/d.cpp", "#include \"src/delivery/e.h\"\n" },
            { "src/delivery/e.cpp", "#include \"src/delivery/c.h\"\n" } },
          "an include cycle among 3 units: src/delivery/c src/delivery/d src/delivery/e" },
        // What is allowed: the engine's own and the standard library's headers, rapidjson in the
        // app, system headers in engine sources and in engine headers the app never sees, system
        // names in comments and texts, anything in the host and the tools, and the includes the
        // folder table allows.
        { { { "src/screens/m.cpp", "#include \"engine/scene/node.h\"\n#include <rapidjson/document.h>\n#include <vector>\n" } }, "" },
        { { { "engine/services/n.cpp", "#include <curl/curl.h>\nCURL* handle;\n" } }, "" },
        { { { "engine/render/n.h", "#include <SDL2/SDL.h>\nSDL_Surface* surface;\n" } }, "" },
        { { appIncluding("engine/services/o.h"),
            { "engine/services/o.h", "// Reads with sqlite3 and libcurl's CURL handles.\nconst char* kText = \"SDL_Surface\";\n" } }, "" },
        { { appIncluding("engine/scene/p.h"), { "engine/scene/p.h", "#include \"engine/services/file_utils.h\"\n#include <string>\n" } }, "" },
        { { { "host/q.cpp", "#include \"src/app/app_host.h\"\n#include <SDL2/SDL.h>\n" } }, "" },
        { { { "src/app/z.cpp", "#include \"src/screens/main_menu.h\"\n#include \"src/popups/normal_popup.h\"\n" } }, "" },
        { { { "src/screens/z.cpp", "#include \"src/screens/z.h\"\n#include \"src/ads/placement_handler.h\"\n" }, { "src/screens/z.h", "" } }, "" },
        { { { "engine/render/z.cpp", "#include \"engine/ui/button.h\"\n#include \"engine/base/log.h\"\n" } }, "" },
        { { { "tools/r.cpp", "#include \"host/trace.h\"\n" } }, "" },
    };
    for (const Case& row : cases) {
        const auto faults = layeringFaults(row.files);
        if (*row.fault)
            EXPECT_EQ(faults, std::vector<std::string> { row.fault }) << row.files.back().path;
        else
            EXPECT_TRUE(faults.empty()) << row.files.back().path << ": " << (faults.empty() ? "" : faults[0]);
    }
    // A listed header may name system types, nothing more.
    const std::vector<SourceFile> names = { appIncluding("engine/services/j.h"), { "engine/services/j.h", "typedef void CURLM;\n" } };
    EXPECT_TRUE(layeringFaults(names, { "engine/services/j.h" }).empty());
    const std::vector<SourceFile> includes = { appIncluding("engine/services/j.h"), { "engine/services/j.h", "#include <curl/curl.h>\n" } };
    EXPECT_EQ(layeringFaults(includes, { "engine/services/j.h" }).size(), 1u);
}

TEST(LayeringTest, TheTreeKeepsItsLayers)
{
    const auto files = readSources(RARO_SOURCE_DIR, { "engine", "src" });
    ASSERT_GT(files.size(), 100u);
    std::ostringstream faults;
    for (const std::string& fault : layeringFaults(files, kHeadersAwaitingAPrivateImplementation))
        faults << fault << "\n";
    EXPECT_EQ(faults.str(), "");

    // Every listed header still needs its place on the list.
    const auto unexcused = layeringFaults(files);
    for (const std::string& header : kHeadersAwaitingAPrivateImplementation) {
        const bool stillNeeded = std::any_of(unexcused.begin(), unexcused.end(), [&](const std::string& fault) { return fault.rfind(header + ":", 0) == 0; });
        EXPECT_TRUE(stillNeeded) << header << " no longer shows the app a system type: take it off the list";
    }
}

// The rows of the folder tables under "## Inside src/" and "## Inside engine/" of the architecture
// document, as "folder: may include".
std::vector<std::string> documentedRows(const std::string& text)
{
    std::vector<std::string> rows;
    std::istringstream lines(text);
    std::string line, layer;
    while (std::getline(lines, line)) {
        if (line.rfind("## ", 0) == 0)
            layer = line == "## Inside src/" ? "src/" : line == "## Inside engine/" ? "engine/" : "";
        if (layer.empty() || line.rfind("| `", 0) != 0)
            continue;
        std::istringstream cells(line.substr(1));
        std::string from, to;
        std::getline(cells, from, '|');
        std::getline(cells, to, '|');
        auto names = [&](const std::string& cell) {
            std::string out;
            for (std::size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
                const std::size_t close = cell.find('`', open + 1);
                out += (out.empty() ? "" : ", ") + layer + cell.substr(open + 1, close - open - 1);
                open = close;
            }
            return out;
        };
        rows.push_back(names(from) + ": " + names(to));
    }
    return rows;
}

TEST(LayeringTest, TheArchitectureDocumentShowsTheFolderTableTheTestHolds)
{
    std::vector<std::string> held;
    for (const FolderRule& rule : folderRules()) {
        std::string row = rule.folder + "/: ";
        for (std::size_t i = 0; i < rule.mayInclude.size(); ++i)
            row += (i ? ", " : "") + rule.mayInclude[i] + "/";
        held.push_back(row);
    }
    EXPECT_EQ(documentedRows(readFile(std::string(RARO_SOURCE_DIR) + "/docs/architecture.md")), held);
}

TEST(LayeringTest, TheEngineLibraryHandsNoSystemLibraryOnToTheApp)
{
    // The engine target's link interface as CMake recorded it, one entry a line. A private
    // dependency of a static library appears only as "$<LINK_ONLY:...>": linked, its headers unseen.
    std::istringstream entries(readFile(RARO_ENGINE_LINK_INTERFACE));
    std::string entry;
    int count = 0;
    while (std::getline(entries, entry)) {
        if (entry.empty())
            continue;
        ++count;
        EXPECT_EQ(entry.rfind("$<LINK_ONLY:", 0), 0u) << entry << " reaches the app with its headers";
    }
    EXPECT_GT(count, 0) << "no link interface recorded at " << RARO_ENGINE_LINK_INTERFACE;
}

}
