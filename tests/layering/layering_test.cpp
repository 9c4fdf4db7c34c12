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
        { { appIncluding("engine/scene/sprite.h"), { "engine/scene/sprite.h", "#include \"engine/render/l.h\"\n" },
            { "engine/render/l.h", "struct SDL_Surface;\n" } },
          "engine/render/l.h: names the system library's SDL_Surface" },
        // What is allowed: the engine's own and the standard library's headers, rapidjson in the
        // app, system headers in engine sources and in engine headers the app never sees, system
        // names in comments and texts, and anything in the host and the tools.
        { { { "src/screens/m.cpp", "#include \"engine/scene/node.h\"\n#include <rapidjson/document.h>\n#include <vector>\n" } }, "" },
        { { { "engine/services/n.cpp", "#include <curl/curl.h>\nCURL* handle;\n" } }, "" },
        { { { "engine/render/n.h", "#include <SDL2/SDL.h>\nSDL_Surface* surface;\n" } }, "" },
        { { appIncluding("engine/services/o.h"),
            { "engine/services/o.h", "// Reads with sqlite3 and libcurl's CURL handles.\nconst char* kText = \"SDL_Surface\";\n" } }, "" },
        { { appIncluding("engine/scene/p.h"), { "engine/scene/p.h", "#include \"engine/services/file_utils.h\"\n#include <string>\n" } }, "" },
        { { { "host/q.cpp", "#include \"src/app/app_host.h\"\n#include <SDL2/SDL.h>\n" } }, "" },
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
