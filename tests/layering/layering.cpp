/*
 * Checks the include rules of a source tree by matching text, without compiling anything.
 * readSources loads the files, and layeringFaults runs the checks: it works out which engine
 * headers src/ reaches, tests each file's includes and names against that, then adds the faults of
 * the folder table and the include cycles within src/. Each fault is one line of text, and an
 * empty list means that none was found. Folders are compared as strings, so paths must be relative
 * to the root and use forward slashes, as the include lines do.
 */
#include "tests/layering/layering.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace raro::test {

namespace {

// Only the C++ names are listed, so on the app's side <cstdio> passes while <stdio.h> is reported.
const std::set<std::string>& standardHeaders()
{
    static const std::set<std::string> headers = {
        "algorithm", "any", "array", "atomic", "bitset", "cassert", "cctype", "cerrno", "cfenv", "cfloat", "charconv", "chrono",
        "cinttypes", "climits", "clocale", "cmath", "codecvt", "complex", "condition_variable", "csetjmp", "csignal", "cstdarg",
        "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar", "cwchar", "cwctype", "deque", "exception",
        "execution", "filesystem", "forward_list", "fstream", "functional", "future", "initializer_list", "iomanip", "ios",
        "iosfwd", "iostream", "istream", "iterator", "limits", "list", "locale", "map", "memory", "memory_resource", "mutex",
        "new", "numeric", "optional", "ostream", "queue", "random", "ratio", "regex", "scoped_allocator", "set", "shared_mutex",
        "sstream", "stack", "stdexcept", "streambuf", "string", "string_view", "system_error", "thread", "tuple", "type_traits",
        "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector",
    };
    return headers;
}

// Engine headers of the desktop platform alone, which a device build does not have.
const std::set<std::string>& desktopOnlyHeaders()
{
    static const std::set<std::string> headers = { "engine/services/simulated_java.h" };
    return headers;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The first part of the path: "src/core/a.h" gives "src". A name without a slash comes back whole
// and so matches no layer.
std::string folderOf(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

// "src/screens" for "src/screens/beauty.cpp"; empty for a file at the top of its layer.
std::string subFolderOf(const std::string& path)
{
    const std::size_t first = path.find('/');
    const std::size_t second = first == std::string::npos ? first : path.find('/', first + 1);
    // Deeper folders count as part of the second one: "src/screens/a/b.cpp" gives "src/screens".
    return second == std::string::npos ? "" : path.substr(0, second);
}

// A header and its source are one unit: "src/screens/beauty".
std::string unitOf(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder's name and is left alone. Without a slash,
    // npos + 1 wraps to 0, so "a.cpp" still gives "a".
    return dot == std::string::npos || dot < path.rfind('/') + 1 ? path : path.substr(0, dot);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name + "/";
    return out;
}

// Null for a folder without a row, the empty name included. The pointer leads into a static table
// and stays valid.
const FolderRule* ruleOf(const std::string& folder)
{
    for (const FolderRule& rule : folderRules()) {
        if (rule.folder == folder)
            return &rule;
    }
    return nullptr;
}

struct Include {
    bool angled;
    std::string name;
};

std::vector<Include> includesOf(const std::string& text)
{
    // Looks at single lines only and does not evaluate conditions, so an include inside an
    // inactive #if branch counts as well.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, include))
            out.push_back({ match[1] == "<", match[2] });
    }
    return out;
}

// The code without comments, string and character literals, or preprocessor lines.
std::string codeOf(const std::string& text)
{
    std::string out;
    // One state at a time, so that "//" inside a string opens no comment and a quote inside a
    // comment opens no string. Literals vanish with their quotes: f("x") becomes f().
    enum class In { Code, Line, Block, String, Char } in = In::Code;
    bool lineStart = true, directive = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A newline ends a line comment and a directive, but a block comment carries on over it.
        if (c == '\n') {
            if (in == In::Line)
                in = In::Code;
            directive = false;
            lineStart = true;
            out += '\n';
            continue;
        }
        // Only a # that is the first non-blank character of its line starts a directive. This has
        // to come before lineStart is cleared below, or the # itself would clear it.
        if (in == In::Code && lineStart && c == '#')
            directive = true;
        if (c != ' ' && c != '\t')
            lineStart = false;
        switch (in) {
        case In::Code:
            if (c == '/' && next == '/')
                in = In::Line;
            else if (c == '/' && next == '*')
                in = In::Block, ++i;
            else if (c == '"')
                in = In::String;
            else if (c == '\'')
                in = In::Char;
            else if (!directive)
                out += c;
            break;
        case In::Block:
            if (c == '*' && next == '/')
                in = In::Code, ++i;
            break;
        case In::String:
        case In::Char:
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if ((in == In::String && c == '"') || (in == In::Char && c == '\''))
                in = In::Code;
            break;
        case In::Line:
            break;
        }
    }
    return out;
}

// A name of libcurl, SQLite, libzip, SDL (with its image and font parts), libplist, Cairo,
// FreeType or cpp-httplib.
std::string systemNameIn(const std::string& code)
{
    // The word boundaries keep a name such as mySDL_Init from matching, and \w+ takes in the full
    // name for the message. Only the first hit is returned.
    static const std::regex name(R"(\b(CURLM?|CURLcode|curl_\w+|sqlite3\w*|zip_t|zip_\w+|struct\s+zip|SDL_\w+|TTF_\w+|IMG_\w+|)"
                                 R"(plist_t|plist_\w+|cairo_\w+|FT_\w+|httplib)\b)");
    std::smatch match;
    return std::regex_search(code, match, name) ? match.str(1) : "";
}

}

// Permission is not passed on from row to row: src/delivery may include src/core, and src/core may
// include src/bridge, but src/delivery may not include src/bridge. Includes within one folder need
// no entry, while a folder of either layer without a row is itself a fault.
const std::vector<FolderRule>& folderRules()
{
    static const std::vector<FolderRule> rules = {
        // src/, from the top down.
        { "src/app", { "src/ads", "src/bridge", "src/core", "src/delivery", "src/popups", "src/promo", "src/screens" } },
        { "src/screens", { "src/ads", "src/bridge", "src/core" } },
        { "src/promo", { "src/ads", "src/bridge", "src/core", "src/delivery" } },
        { "src/ads", { "src/bridge", "src/core", "src/delivery" } },
        { "src/delivery", { "src/core", "src/popups" } },
        { "src/popups", { "src/core" } },
        { "src/core", { "src/bridge" } },
        { "src/bridge", {} },
        // engine/, from the top down.
        { "engine/render", { "engine/base", "engine/scene", "engine/services", "engine/ui" } },
        { "engine/ui", { "engine/base", "engine/scene", "engine/services" } },
        { "engine/scene", { "engine/base", "engine/services" } },
        { "engine/app", { "engine/base", "engine/services" } },
        { "engine/services", { "engine/base" } },
        { "engine/base", {} },
    };
    return rules;
}

namespace {

std::vector<std::string> folderFaults(const std::vector<SourceFile>& files)
{
    std::vector<std::string> faults;
    for (const SourceFile& file : files) {
        const std::string layer = folderOf(file.path), folder = subFolderOf(file.path);
        if (layer != "engine" && layer != "src")
            continue;
        // A file right under its layer has no folder and so no rule; it is reported under the
        // layer's name. Without a rule its includes cannot be judged, so it gets this one fault
        // and is left.
        const FolderRule* rule = ruleOf(folder);
        if (!rule) {
            faults.push_back(file.path + ": " + (folder.empty() ? layer : folder) + "/ is not in the folder table");
            continue;
        }
        for (const Include& include : includesOf(file.text)) {
            const std::string target = subFolderOf(include.name);
            // Includes that cross into another layer are judged in layeringFaults.
            if (include.angled || folderOf(include.name) != layer || target == folder)
                continue;
            // A target right under the layer, such as "src/a.h", has an empty folder name, which
            // no row lists, so it is always a fault here.
            if (std::find(rule->mayInclude.begin(), rule->mayInclude.end(), target) == rule->mayInclude.end()) {
                faults.push_back(file.path + ": includes " + include.name + ", but " + folder + "/ may include "
                                 + (rule->mayInclude.empty() ? "nothing else of " + layer + "/" : "only " + joined(rule->mayInclude)));
            }
        }
    }
    return faults;
}

// Works on units, not files: if a.cpp includes b.h and b.cpp includes a.h, each header may compile
// alone, yet a and b form a cycle.
std::vector<std::string> unitCycles(const std::vector<SourceFile>& files, const std::string& layer)
{
    std::map<std::string, std::set<std::string>> includes; // unit: the other units it includes
    for (const SourceFile& file : files) {
        if (folderOf(file.path) != layer)
            continue;
        const std::string unit = unitOf(file.path);
        // Creates the entry even for a unit that includes nothing. The search below takes a unit
        // without an entry as not being among the files and skips it.
        includes[unit];
        for (const Include& include : includesOf(file.text)) {
            if (!include.angled && folderOf(include.name) == layer && unitOf(include.name) != unit)
                includes[unit].insert(unitOf(include.name));
        }
    }
    // Tarjan's strongly connected components; each one of more than one unit is a cycle.
    struct Mark {
        // index is the order of the first visit; low is the smallest index found to be reachable
        // through units still on the stack.
        int index, low;
        bool onStack;
    };
    std::map<std::string, Mark> marks;
    std::vector<std::string> stack, cycles;
    int next = 0;
    // A std::function, because the lambda has to call itself.
    std::function<void(const std::string&)> visit = [&](const std::string& unit) {
        marks[unit] = { next, next, true };
        ++next;
        stack.push_back(unit);
        for (const std::string& target : includes[unit]) {
            if (!includes.count(target))
                continue;
            auto found = marks.find(target);
            if (found == marks.end()) {
                visit(target);
                marks[unit].low = std::min(marks[unit].low, marks[target].low);
            } else if (found->second.onStack) {
                // A target that has left the stack belongs to a finished group and must not lower
                // the value, or separate groups would run together.
                marks[unit].low = std::min(marks[unit].low, found->second.index);
            }
        }
        // An earlier unit can be reached from here, so this one stays on the stack for that unit
        // to collect. With a and b including each other, a gets index 0 and b index 1; b sees a,
        // its low drops to 0, and it returns here. Then a, with low and index both 0, takes both
        // off the stack.
        if (marks[unit].low != marks[unit].index)
            return;
        std::vector<std::string> members;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            marks[member].onStack = false;
            members.push_back(member);
        } while (member != unit);
        // A group of one is no cycle; a unit's includes of itself were not recorded above.
        if (members.size() < 2)
            return;
        // The order on the stack depends on where the search began; sorting makes the message
        // stable.
        std::sort(members.begin(), members.end());
        std::string line = "an include cycle among " + std::to_string(members.size()) + " units:";
        for (const std::string& name : members)
            line += " " + name;
        cycles.push_back(line);
    };
    // Starts again at each unit not yet reached, so parts of the graph that do not touch are
    // covered too.
    for (const auto& entry : includes) {
        if (!marks.count(entry.first))
            visit(entry.first);
    }
    return cycles;
}

}

// Follows quoted includes from src/ through engine headers, however many steps it takes. The
// result holds names as the include lines spell them.
std::set<std::string> engineHeadersTheAppSees(const std::vector<SourceFile>& files)
{
    std::map<std::string, const SourceFile*> byPath;
    for (const SourceFile& file : files)
        byPath[file.path] = &file;
    std::set<std::string> seen;
    std::vector<std::string> pending;
    auto follow = [&](const SourceFile& file) {
        for (const Include& include : includesOf(file.text)) {
            // insert reports true only for a new name, so each header is queued once and headers
            // that include each other cannot keep the loop going.
            if (!include.angled && folderOf(include.name) == "engine" && seen.insert(include.name).second)
                pending.push_back(include.name);
        }
    };
    for (const SourceFile& file : files) {
        if (folderOf(file.path) == "src")
            follow(file);
    }
    while (!pending.empty()) {
        const std::string header = pending.back();
        pending.pop_back();
        // A header that is not among the files stays in the result, but there is no text to
        // follow.
        if (byPath.count(header))
            follow(*byPath[header]);
    }
    return seen;
}

// The exceptions are paths of engine files that may name a system library in their code. They lift
// that check alone; the include rules still hold for them.
std::vector<std::string> layeringFaults(const std::vector<SourceFile>& files, const std::set<std::string>& exceptions)
{
    const std::set<std::string> seenByTheApp = engineHeadersTheAppSees(files);
    std::vector<std::string> faults;
    for (const SourceFile& file : files) {
        const std::string layer = folderOf(file.path);
        if (layer != "engine" && layer != "src")
            continue;
        // An engine file that src/ reaches is held to the same rule on system headers as src/
        // itself, since its includes come along with it.
        const bool isAppSide = layer == "src" || seenByTheApp.count(file.path);
        for (const Include& include : includesOf(file.text)) {
            const std::string top = folderOf(include.name);
            if (!include.angled) {
                const bool upward = layer == "engine" ? top == "src" || top == "host" || top == "tools" : top == "host" || top == "tools";
                if (upward)
                    faults.push_back(file.path + ": includes " + include.name + " from a layer above");
                else if (layer == "src" && desktopOnlyHeaders().count(include.name))
                    faults.push_back(file.path + ": includes the desktop-only " + include.name);
                continue;
            }
            // On the app's side only standard headers and rapidjson may be included with angle
            // brackets. Other engine files may include system headers freely.
            if (isAppSide && !standardHeaders().count(include.name) && !startsWith(include.name, "rapidjson/"))
                faults.push_back(file.path + ": includes the system header <" + include.name + ">");
        }
        if (layer == "engine" && isAppSide && !exceptions.count(file.path)) {
            // Searched without comments and literals, so a library mentioned in a remark is no
            // fault.
            const std::string name = systemNameIn(codeOf(file.text));
            if (!name.empty())
                faults.push_back(file.path + ": names the system library's " + name);
        }
    }
    for (const std::string& fault : folderFaults(files))
        faults.push_back(fault);
    for (const std::string& cycle : unitCycles(files, "src"))
        faults.push_back(cycle);
    return faults;
}

// The folders are taken relative to root, and one that does not exist makes the iterator throw.
// The order of the files is whatever the file system gives.
std::vector<SourceFile> readSources(const std::string& root, const std::vector<std::string>& folders)
{
    std::vector<SourceFile> files;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root + "/" + folder)) {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // generic_string writes forward slashes on every platform, giving paths like
            // "src/core/a.h" that the folder functions can split and compare with include lines.
            files.push_back({ std::filesystem::relative(entry.path(), root).generic_string(), text.str() });
        }
    }
    return files;
}

}
