/*
 * Turns names into paths of existing files and reads those files in pieces. The setters fill the
 * folder lists that findPath walks, and fullPathForFilename puts a per-thread memory in front of
 * that walk while a RememberedLookups scope lives. Both whole-file reading and comparing go
 * through readPieces, which resolves its path the same way. The free functions at the top work on
 * the text of names alone and never touch the disk.
 */
#include "engine/services/file_utils.h"

#include "engine/base/instance_slot.h"
#include "engine/base/log.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace raro {

// An empty path stays empty, since a slash added to it would name the root folder.
std::string withTrailingSlash(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + '/';
}

// Slashes at the start of the name are dropped: "res" and "//a.png" give "res/a.png". With an
// empty folder the name comes back unchanged, its leading slashes included.
std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    std::string start = withTrailingSlash(folder);
    std::size_t skip = 0;
    while (skip < name.size() && name[skip] == '/')
        ++skip;
    return start + name.substr(skip);
}

// Empty parts are kept: "a//b/" gives "a", "", "b" and "", and an empty name gives one empty part.
std::vector<std::string> partsOf(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(std::move(part));
            // A string that was moved from has no guaranteed content, so it is emptied before the
            // next part.
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(std::move(part));
    return parts;
}

bool staysInside(const std::string& name)
{
    if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        return false;
    // The cast matters because isalpha is undefined for negative values, which bytes above 127 are
    // where char is signed.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    // Only a whole part counts: "a/../b" is turned down although it ends up inside, while "a..b/c"
    // passes.
    for (const auto& part : partsOf(name)) {
        if (part == "..")
            return false;
    }
    return true;
}

std::string insideName(const std::string& name, const std::string& what)
{
    if (staysInside(name))
        return name;
    Log::write(what + ": '" + name + "' refused: it names a file outside the app's folders");
    return "";
}

namespace {
// The remembered lookups of this thread's outermost RememberedLookups scope; null outside one.
thread_local std::unordered_map<std::string, std::string>* t_rememberedPaths = nullptr;

void forgetLookups()
{
    if (t_rememberedPaths)
        t_rememberedPaths->clear();
}
}

// An inner scope leaves the outer map in use and its own empty, so its end forgets nothing. The
// pointer is per thread, so a scope must end on the thread that began it.
FileUtils::RememberedLookups::RememberedLookups() : m_outermost(!t_rememberedPaths)
{
    if (m_outermost)
        t_rememberedPaths = &m_paths;
}

FileUtils::RememberedLookups::~RememberedLookups()
{
    if (m_outermost)
        t_rememberedPaths = nullptr;
}

FileUtils& FileUtils::shared()
{
    return sharedInstance<FileUtils>([] { return new FileUtils(); }, [](FileUtils* instance) { delete instance; });
}

void FileUtils::destroyInstance()
{
    endInstance<FileUtils>();
}

// Until the setters are called, both folders are the current directory of the process.
FileUtils::FileUtils()
{
    std::error_code error;
    m_writablePath = withTrailingSlash(fs::current_path(error).string());
    m_bundleRoot = m_writablePath;
}

void FileUtils::setWritablePath(const std::string& path)
{
    m_writablePath = withTrailingSlash(path);
}

void FileUtils::setBundleRoot(const std::string& path)
{
    forgetLookups();
    m_bundleRoot = withTrailingSlash(path);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths)
{
    forgetLookups();
    m_searchPaths.clear();
    for (const auto& path : paths) {
        if (path.empty())
            continue;
        // Relative paths are joined to the bundle root as it is now, and a later setBundleRoot
        // does not move them: set the root first.
        m_searchPaths.push_back(path.front() == '/' ? withTrailingSlash(path) : withTrailingSlash(joinPath(m_bundleRoot, path)));
    }
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& order)
{
    forgetLookups();
    m_resolutionOrder = order;
}

namespace {
// A regular file, symbolic links followed; stat() on the text itself, since a lookup runs for
// every label and picture and building a filesystem path splits the text first.
bool isRegularFile(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}
}

std::string FileUtils::fullPathForFilename(const std::string& name) const
{
    if (!t_rememberedPaths)
        return findPath(name);
    auto known = t_rememberedPaths->find(name);
    if (known != t_rememberedPaths->end())
        return known->second;
    // A miss is remembered as well, as "", so within the scope a file created after the first
    // lookup stays unfound.
    return t_rememberedPaths->emplace(name, findPath(name)).first->second;
}

std::string FileUtils::findPath(const std::string& name) const
{
    if (name.empty())
        return "";
    if (name.front() == '/')
        return isRegularFile(name) ? name : "";
    std::string result;
    for (const auto& folder : m_searchPaths) {
        for (const auto& resolution : m_resolutionOrder) {
            // An empty entry would only repeat the plain folder, which is tried below.
            if (resolution.empty() || resolution.front() == '/')
                continue;
            std::string candidate = joinPath(joinPath(folder, resolution), name);
            if (isRegularFile(candidate)) {
                result = candidate;
                break;
            }
        }
        // The break above leaves only the inner loop; without this one the plain folder or a later
        // search path could replace the match.
        if (!result.empty())
            break;
        std::string candidate = joinPath(folder, name);
        if (isRegularFile(candidate)) {
            result = candidate;
            break;
        }
    }
    if (result.empty() && isRegularFile(joinPath(m_bundleRoot, name)))
        result = joinPath(m_bundleRoot, name);
    return result;
}

bool FileUtils::isFileExist(const std::string& path) const
{
    return !fullPathForFilename(path).empty();
}

bool FileUtils::isDirectoryExist(const std::string& path) const
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool FileUtils::createDirectory(const std::string& path) const
{
    std::error_code error;
    fs::create_directories(path, error);
    // Asked of the disk because create_directories also returns false for a folder that already
    // existed.
    return fs::is_directory(path, error);
}

bool FileUtils::removeDirectory(const std::string& path) const
{
    std::error_code error;
    fs::remove_all(path, error);
    // symlink_status looks at a link itself, so a link left behind with a missing target still
    // counts as there. A path that never existed gives true.
    return !fs::exists(fs::symlink_status(path, error));
}

bool FileUtils::removeFile(const std::string& path) const
{
    std::error_code error;
    fs::remove(path, error);
    return !fs::exists(fs::symlink_status(path, error));
}

template <typename Piece> bool FileUtils::readPieces(const std::string& path, std::uintmax_t* size, Piece piece) const
{
    std::string full = fullPathForFilename(path);
    if (full.empty())
        return false;
    std::ifstream in(full, std::ios::binary);
    if (!in)
        return false;
    std::error_code error;
    *size = fs::file_size(full, error);
    // On an error file_size returns the largest possible value, which callers would take for a
    // real size. Reading goes on regardless.
    if (error)
        *size = 0;
    char buffer[64 * 1024];
    // The last, short read fails yet leaves its bytes in gcount: a file of 100 KiB comes as 65536
    // and then 36864 bytes, and the next round ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (!piece(buffer, static_cast<std::size_t>(in.gcount())))
            return false;
    }
    // Reaching the end sets only eof and fail; bad marks a real read error.
    return !in.bad();
}

std::string FileUtils::readWhole(const std::string& path) const
{
    // Room for the whole file at once rather than a buffer that grows and is copied at the end;
    // a file that grows meanwhile is still read to its end.
    std::string contents;
    bool reserved = false;
    std::uintmax_t size = 0;
    bool read = readPieces(path, &size, [&](const char* data, std::size_t length) {
        // The size is known only once readPieces has opened the file, hence the reservation at the
        // first piece. The max_size test keeps reserve from throwing length_error.
        if (!reserved && size <= contents.max_size())
            contents.reserve(static_cast<std::size_t>(size));
        reserved = true;
        contents.append(data, length);
        return true;
    });
    // What was read before an error is dropped, so callers never get half a file.
    return read ? contents : "";
}

bool FileUtils::fileStillHolds(const std::string& path, const std::string& bytes) const
{
    std::size_t compared = 0;
    bool differs = false;
    std::uintmax_t size = 0;
    bool read = readPieces(path, &size, [&](const char* data, std::size_t length) {
        // The size is compared at the first piece only. The length test catches a file that grew
        // since: with 10 bytes expected and 8 compared, a piece of 3 differs. As a difference
        // stops the read, the subtraction cannot wrap below zero.
        differs = (compared == 0 && size != bytes.size()) || length > bytes.size() - compared
                  || bytes.compare(compared, length, data, length) != 0;
        compared += length;
        return !differs;
    });
    if (differs)
        return false;
    // A file that is missing or cannot be read reads as empty.
    return read ? compared == bytes.size() : bytes.empty();
}

std::string FileUtils::getStringFromFile(const std::string& path) const
{
    return readWhole(path);
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& path) const
{
    std::string bytes = readWhole(path);
    // Parentheses would not change the result: the iterator pair copies each char into an unsigned
    // char.
    return { bytes.begin(), bytes.end() };
}

}
