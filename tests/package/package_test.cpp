// The package a content maker installs: cpack makes the .deb and the .tar.gz from this build, the
// .deb is unpacked into a fresh folder as dpkg would install it, and its programs run from there on
// their own files, never the build's. Its control fields name the packages of every library the
// programs need.
#include "tests/support/network_guard.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace raro;
namespace fs = std::filesystem;

namespace {

// The program's path on PATH, "" when it is not there.
std::string onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder) / program;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

// The one file in folder whose name ends with suffix, "" unless there is exactly one.
std::string onlyFileEndingWith(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(entry.path().string());
    }
    return found.size() == 1 ? found.front() : "";
}

// Every file and link under root, by its path from root: the contents, a link's target, and
// whether it is executable.
std::map<std::string, std::string> treeOf(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) {
            const bool executable = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
            tree[name] = (executable ? "x " : "- ") + test::readFile(entry.path().string());
        }
    }
    return tree;
}

// The libraries a program names as needed (readelf -d), by soname.
std::vector<std::string> neededLibraries(const std::string& program, std::string& runPaths)
{
    std::vector<std::string> needed;
    for (const std::string& line : test::linesOf(test::runProcess({ onPath("readelf"), "-d", program }).out)) {
        const std::size_t open = line.find('['), close = line.rfind(']');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        if (line.find("(NEEDED)") != std::string::npos)
            needed.push_back(line.substr(open + 1, close - open - 1));
        else if (line.find("PATH)") != std::string::npos)
            runPaths += line.substr(open + 1, close - open - 1) + ":";
    }
    return needed;
}

// Where the loader finds each library a program needs (ldd's "soname => path" lines).
std::map<std::string, std::string> loadedFrom(const std::string& program)
{
    std::map<std::string, std::string> paths;
    for (const std::string& line : test::linesOf(test::runProcess({ onPath("ldd"), program }).out)) {
        const std::size_t arrow = line.find(" => "), address = line.rfind(" (");
        if (arrow != std::string::npos && address != std::string::npos && address > arrow) {
            std::string soname = line.substr(0, arrow);
            soname.erase(0, soname.find_first_not_of(" \t"));
            paths[soname] = line.substr(arrow + 4, address - arrow - 4);
        }
    }
    return paths;
}

// Where the loader's cache has a library (ldconfig -p), "" when it has none.
std::string cachedLibrary(const std::string& soname)
{
    for (const std::string& line : test::linesOf(test::runProcess({ onPath("ldconfig"), "-p" }).out)) {
        const std::size_t arrow = line.find(" => ");
        if (arrow != std::string::npos && line.find(soname + " (") != std::string::npos)
            return line.substr(arrow + 4);
    }
    return "";
}

// The installed Debian package that holds the file, asked under /usr and without it (Debian
// ships some libraries in /lib, some in /usr/lib); "" when none does.
std::string packageHolding(const std::string& file)
{
    const std::string other = file.rfind("/usr/", 0) == 0 ? file.substr(4) : "/usr" + file;
    for (const std::string& path : { file, other }) {
        auto owner = test::runProcess({ onPath("dpkg-query"), "-S", path });
        if (owner.exitCode == 0)
            return owner.out.substr(0, owner.out.find_first_of(":, "));
    }
    return "";
}

// The package names in a Depends field, without their versions or architectures.
std::set<std::string> packageNames(const std::string& field)
{
    std::set<std::string> names;
    std::string name;
    bool inName = true;
    for (char c : field + ",") {
        if (c == ',' || c == '|') {
            if (!name.empty())
                names.insert(name);
            name.clear();
            inName = true;
        } else if (c == ' ' || c == '\n' || c == '(' || c == ':') {
            inName = inName && name.empty();
        } else if (inName) {
            name += c;
        }
    }
    return names;
}

TEST(PackageTest, TheDebInstalledInAFreshFolderRunsOnItsOwnFilesAndNamesItsLibrariesPackages)
{
    for (const char* tool : { "dpkg-deb", "dpkg-shlibdeps", "dpkg-query", "dpkg", "readelf", "ldd", "ldconfig", "tar" }) {
        if (onPath(tool).empty())
            GTEST_SKIP() << tool << " is missing (scripts/setup.sh installs dpkg-dev and build-essential)";
    }
    if (!fs::exists(RARO_CPACK_COMMAND))
        GTEST_SKIP() << "cpack is missing beside cmake";

    test::TempDir dir;
    auto packed = test::runProcess({ RARO_CPACK_COMMAND, "--config", RARO_BUILD_DIR "/CPackConfig.cmake", "-B", dir.file("out") }, 240);
    ASSERT_EQ(packed.exitCode, 0) << packed.out << packed.err;
    const std::string deb = onlyFileEndingWith(dir.file("out"), ".deb"), tarball = onlyFileEndingWith(dir.file("out"), ".tar.gz");
    ASSERT_FALSE(deb.empty()) << packed.out;
    ASSERT_FALSE(tarball.empty()) << packed.out;

    const std::string root = dir.file("root");
    auto unpacked = test::runProcess({ onPath("dpkg-deb"), "-x", deb, root });
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
    const std::string prefix = root + "/usr";
    for (const char* file : { "bin/raro-pack", "bin/raro-devserver", "bin/raro-sim", "share/raro/demo/resources/fonts/arial.ttf", "share/raro/demo/HD/data.zip",
                              "share/raro/demo/HD/pack", "share/raro/flows/demo.flow", "share/doc/Raro/README.md", "share/doc/Raro/LICENSE" })
        EXPECT_TRUE(fs::exists(prefix + "/" + file)) << file;

    {
        SCOPED_TRACE("the tarball holds what the .deb installs under /usr, nothing more");
        fs::create_directories(dir.file("tarball"));
        auto extracted = test::runProcess({ onPath("tar"), "-xzf", tarball, "-C", dir.file("tarball") });
        ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
        const std::map<std::string, std::string> fromDeb = treeOf(root);
        std::vector<fs::path> tops;
        for (const auto& entry : fs::directory_iterator(dir.file("tarball")))
            tops.push_back(entry.path());
        ASSERT_EQ(tops.size(), 1u) << "the tarball unpacks into one folder";
        const std::map<std::string, std::string> fromTarball = treeOf(tops.front());
        std::map<std::string, std::string> debUnderUsr;
        for (const auto& [name, contents] : fromDeb) {
            EXPECT_EQ(name.rfind("usr/", 0), 0u) << name << " lies outside /usr";
            debUnderUsr[name.substr(4)] = contents;
        }
        EXPECT_GT(debUnderUsr.size(), 100u);
        EXPECT_EQ(debUnderUsr.size(), fromTarball.size());
        for (const auto& [name, contents] : debUnderUsr) {
            auto found = fromTarball.find(name);
            EXPECT_TRUE(found != fromTarball.end() && found->second == contents) << name << " differs or is missing in the tarball";
        }
        // Unpacked anywhere, its programs find their files beside them.
        auto check = test::runProcess({ (tops.front() / "bin/raro-pack").string(), "check", (tops.front() / "share/raro/demo/HD/data.zip").string() });
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
        auto help = test::runProcess({ (tops.front() / "bin/raro-sim").string(), "--help" });
        EXPECT_NE(help.out.find("Docs: " + (tops.front() / "share/doc/Raro/raro-sim.md").string()), std::string::npos) << help.out;
    }

    {
        SCOPED_TRACE("the control fields");
        auto fields = test::runProcess({ onPath("dpkg-deb"), "-f", deb, "Package", "Version", "Architecture" });
        const std::string architecture = test::runProcess({ onPath("dpkg"), "--print-architecture" }).out;
        EXPECT_EQ(fields.out, "Package: raro\nVersion: " RARO_VERSION "\nArchitecture: " + architecture);
        const std::set<std::string> depends = packageNames(test::runProcess({ onPath("dpkg-deb"), "-f", deb, "Depends" }).out);
        // Every library a program links, where this machine's loader finds it, and those the
        // programs open by name or read by path.
        std::map<std::string, std::string> files;
        // Through links of other names: runProcess gives any argument named raro-sim the options
        // of a raro-sim run.
        fs::create_directories(dir.file("links"));
        for (const char* program : { "raro-pack", "raro-devserver", "raro-sim", "raro-report" }) {
            const std::string path = dir.file("links/") + program + ".elf";
            fs::create_symlink(prefix + "/bin/" + program, path);
            std::string runPaths;
            const std::vector<std::string> needed = neededLibraries(path, runPaths);
            EXPECT_FALSE(needed.empty()) << program;
            EXPECT_TRUE(runPaths.find(RARO_SOURCE_DIR) == std::string::npos && runPaths.find(RARO_BUILD_DIR) == std::string::npos)
                << program << " looks for libraries in " << runPaths;
            const std::map<std::string, std::string> loaded = loadedFrom(path);
            for (const std::string& soname : needed) {
                auto found = loaded.find(soname);
                ASSERT_TRUE(found != loaded.end()) << program << " needs " << soname << ", which the loader does not find";
                files[soname] = found->second;
            }
        }
        for (const char* soname : { RARO_SDL2_LIBRARY, RARO_SDL2_TTF_LIBRARY, RARO_SDL2_IMAGE_LIBRARY })
            files[soname] = cachedLibrary(soname);
        files["the demo's font"] = RARO_DEMO_FONT;
        for (const auto& [what, file] : files) {
            const std::string package = packageHolding(file);
            ASSERT_FALSE(package.empty()) << "no package holds " << what << " (" << file << ")";
            EXPECT_TRUE(depends.count(package)) << "Depends lacks " << package << ", which holds " << what;
        }
    }

    {
        SCOPED_TRACE("the installed programs on the installed demo");
        for (const char* pack : { "HDR/data.zip", "HD/data.zip", "SD/data.zip", "HD/pack" }) {
            auto check = test::runProcess({ prefix + "/bin/raro-pack", "check", prefix + "/share/raro/demo/" + pack });
            EXPECT_EQ(check.exitCode, 0) << pack << ": " << check.out << check.err;
            EXPECT_EQ(check.out, "0 errors, 0 warnings\n") << pack;
        }
        auto help = test::runProcess({ prefix + "/bin/raro-sim", "--help" });
        EXPECT_EQ(help.exitCode, 0) << help.err;
        EXPECT_NE(help.out.find("Docs: " + prefix + "/share/doc/Raro/raro-sim.md"), std::string::npos) << help.out;
        auto version = test::runProcess({ prefix + "/bin/raro-devserver", "--version" });
        EXPECT_EQ(version.exitCode, 0) << version.err;
        EXPECT_NE(version.out.find(RARO_VERSION), std::string::npos) << version.out;
    }

    // The shipped demo flow, run by the installed raro-sim on the installed demo and its built-in
    // server; strace lists every file it touches, and none is the build's or the sources'.
    const std::string strace = onPath("strace");
    const bool traced = !strace.empty() && test::runProcess({ strace, "-o", "/dev/null", "/bin/true" }).exitCode == 0;
    std::vector<std::string> run = { prefix + "/bin/raro-sim", "--writable", dir.file("w"), "--flow", prefix + "/share/raro/flows/demo.flow",
                                     "--java", "sim", "--store", test::failingServerUrl() };
    if (traced)
        run.insert(run.begin(), { strace, "-f", "-qq", "-e", "trace=%file", "-E", test::asanOptionsWithoutLeakCheck(), "-o", dir.file("files.txt") });
    auto demo = test::runProcess(run, 120);
    ASSERT_EQ(demo.exitCode, 0) << demo.err;
    if (!traced)
        GTEST_SKIP() << "strace is missing or cannot trace here: the demo ran, but which files it read is not known";
    const std::string touched = test::readFile(dir.file("files.txt"));
    EXPECT_NE(touched.find(prefix + "/share/raro/demo/resources/"), std::string::npos) << "strace saw no read of the installed demo";
    EXPECT_NE(touched.find(prefix + "/share/raro/demo/HD/data.zip"), std::string::npos) << "strace saw no read of the installed pack";
    // The folder it was started in is the test's, in the build; the sanitizers' suppression files
    // are the test run's too.
    std::vector<std::string> theRunsOwn = { " getcwd(" };
    for (const char* options : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS" }) {
        const char* given = std::getenv(options);
        std::istringstream settings(given ? given : "");
        for (std::string setting; std::getline(settings, setting, ':');) {
            if (setting.rfind("suppressions=", 0) == 0)
                theRunsOwn.push_back(setting.substr(setting.find('=') + 1));
        }
    }
    std::string fromTheBuild;
    for (const std::string& line : test::linesOf(touched)) {
        const bool theBuilds = line.find(RARO_SOURCE_DIR) != std::string::npos || line.find(RARO_BUILD_DIR) != std::string::npos;
        const bool theRuns = std::any_of(theRunsOwn.begin(), theRunsOwn.end(), [&](const std::string& part) { return line.find(part) != std::string::npos; });
        if (theBuilds && !theRuns)
            fromTheBuild += line + "\n";
    }
    EXPECT_EQ(fromTheBuild, "") << "the installed raro-sim touched the build's or the sources' files";
}

}
