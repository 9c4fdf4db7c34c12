/*
 * Judges the project's layers from source text alone, without compiling anything. readSources
 * loads files with paths relative to the source root, and layeringFaults takes the first folder of
 * a path as the file's layer. Before any file is judged, engineHeadersTheAppSees follows quoted
 * includes outwards from src/ to find the engine headers that count as app-side, because those are
 * held to stricter rules. Both steps read include lines through includesOf, while codeOf and
 * systemNameIn look for system library names in the code that is left.
 */
#include "tests/layering/layering.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace raro::test {

namespace {

const std::set<std::string>& standardHeaders()
{
    // Names stand as they do between the angle brackets. C headers in their .h form, such as
    // <math.h>, are not in the set, so an app-side file that includes one gets a fault.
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

std::string folderOf(const std::string& path)
{
    // Without a slash, find gives npos and substr takes the whole text: "engine/scene/a.h" gives
    // "engine", but "node.h" gives "node.h", which is no layer.
    return path.substr(0, path.find('/'));
}

struct Include {
    bool angled;
    std::string name;
};

std::vector<Include> includesOf(const std::string& text)
{
    // Group 1 is the opening mark, which tells the two include forms apart, and group 2 is the
    // name. Blanks may stand around the '#', but nothing else may come before it, so an include
    // behind // does not match.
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
    enum class In { Code, Line, Block, String, Char } in = In::Code;
    bool lineStart = true, directive = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
        // A newline ends a // comment and a directive but leaves a block comment open. It is kept
        // in the output in any state, so words on neighbouring lines do not run together.
        if (c == '\n') {
            if (in == In::Line)
                in = In::Code;
            directive = false;
            lineStart = true;
            out += '\n';
            continue;
        }
        // Has to run before lineStart is cleared below, since '#' is itself not a blank. The rest
        // of a directive is dropped, yet its comments and quotes are still tracked, so a block
        // comment opened there carries on into the next line.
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
            // Steps over the escaped character, so the \" inside "a\"b" does not end the literal.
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
    // The word boundaries let CURL match in "CURL* handle" but not inside CURLOPT_URL. The
    // leftmost match wins: "typedef struct zip zip_t;" gives "struct zip".
    static const std::regex name(R"(\b(CURLM?|CURLcode|curl_\w+|sqlite3\w*|zip_t|zip_\w+|struct\s+zip|SDL_\w+|TTF_\w+|IMG_\w+|)"
                                 R"(plist_t|plist_\w+|cairo_\w+|FT_\w+|httplib)\b)");
    std::smatch match;
    return std::regex_search(code, match, name) ? match.str(1) : "";
}

}

std::set<std::string> engineHeadersTheAppSees(const std::vector<SourceFile>& files)
{
    std::map<std::string, const SourceFile*> byPath;
    for (const SourceFile& file : files)
        byPath[file.path] = &file;
    // Serves as the result and as the visited mark: a header is queued only when its insertion is
    // new, so headers that include each other cannot loop.
    std::set<std::string> seen;
    std::vector<std::string> pending;
    auto follow = [&](const SourceFile& file) {
        for (const Include& include : includesOf(file.text)) {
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
        // A header that is not among the given files stays in the result, but its own includes
        // cannot be followed.
        if (byPath.count(header))
            follow(*byPath[header]);
    }
    return seen;
}

std::vector<std::string> layeringFaults(const std::vector<SourceFile>& files, const std::set<std::string>& exceptions)
{
    const std::set<std::string> seenByTheApp = engineHeadersTheAppSees(files);
    std::vector<std::string> faults;
    for (const SourceFile& file : files) {
        const std::string layer = folderOf(file.path);
        if (layer != "engine" && layer != "src")
            continue;
        // Include names are matched with file paths as plain text, so both must be written from
        // the source root.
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
            if (isAppSide && !standardHeaders().count(include.name) && !startsWith(include.name, "rapidjson/"))
                faults.push_back(file.path + ": includes the system header <" + include.name + ">");
        }
        // Exceptions excuse names in the code, not the system includes judged above. systemNameIn
        // gives the first name it finds, so a file gets at most one fault of this kind.
        if (layer == "engine" && isAppSide && !exceptions.count(file.path)) {
            const std::string name = systemNameIn(codeOf(file.text));
            if (!name.empty())
                faults.push_back(file.path + ": names the system library's " + name);
        }
    }
    return faults;
}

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
            // Forward slashes and a path relative to the root are what folderOf relies on to find
            // the layer.
            files.push_back({ std::filesystem::relative(entry.path(), root).generic_string(), text.str() });
        }
    }
    return files;
}

}
