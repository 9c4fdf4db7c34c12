// Files as the app sees them: a writable folder of its own, its bundled resources, and a list of
// search paths along which a relative name is resolved.
//
// Resolution of a relative name N (first existing file wins; nothing is remembered outside a
// RememberedLookups scope, so a file unpacked later is found at once):
//   for each search path S, in order:  for each relative resolution entry R, in order: S + R + "/" + N
//                                       then S + N
//   then the bundle root B + N.
// A relative search path S is taken inside the bundle root (B + S + "/"); an absolute one stands
// as it is. Absolute resolution entries cannot be joined to a search path and are skipped.
// An absolute N is returned as it is when it exists: the app's own names may be absolute.
//
// A name read from a content pack or a server answer goes through insideName first: one that is
// absolute or climbs with ".." would reach files outside the app's folders, so it is refused and
// looks up as "", found nowhere, and the picture it names is missing as any missing file is.
//
// Reads never fail loudly: a missing or unreadable file reads as empty.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace raro {

class FileUtils {
public:
    static FileUtils& shared();
    static void destroyInstance(); // tests: ends the instance; the next shared() makes a new one

    // The app's writable folder; always ends with '/'. The host sets it before launch.
    const std::string& getWritablePath() const { return m_writablePath; }
    void setWritablePath(const std::string& path);
    // The folder of the app's bundled files; ends with '/'.
    const std::string& getBundleRoot() const { return m_bundleRoot; }
    void setBundleRoot(const std::string& path);

    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return m_searchPaths; } // as resolved folders
    void setSearchResolutionsOrder(const std::vector<std::string>& order);
    const std::vector<std::string>& getSearchResolutionsOrder() const { return m_resolutionOrder; }

    // The full path of an existing file, or "" when it is found nowhere.
    std::string fullPathForFilename(const std::string& name) const;

    // While one lives, the lookups of the thread that made it are remembered: a name resolved
    // again resolves as it did the first time, without going to the disk. For building a screen
    // in one go, which adds and removes no files while hundreds of its labels ask for one font.
    // Scopes nest; the outermost forgets when it ends, and a change of the bundle root, search
    // paths or resolution order forgets at once.
    class RememberedLookups {
    public:
        RememberedLookups();
        ~RememberedLookups();
        RememberedLookups(const RememberedLookups&) = delete;
        RememberedLookups& operator=(const RememberedLookups&) = delete;

    private:
        std::unordered_map<std::string, std::string> m_paths;
        bool m_outermost;
    };

    bool isFileExist(const std::string& path) const;          // a regular file (a relative name is resolved)
    bool isDirectoryExist(const std::string& path) const;     // absolute path
    bool createDirectory(const std::string& path) const;      // with its parents; true when it exists after
    bool removeDirectory(const std::string& path) const;      // recursively; true when it is gone after
    bool removeFile(const std::string& path) const;           // true when it is gone after
    std::string getStringFromFile(const std::string& path) const;  // whole file; "" when missing
    std::vector<unsigned char> getDataFromFile(const std::string& path) const; // bytes; empty when missing
    // Whether the file still holds these bytes, as getStringFromFile reads it: read in pieces
    // that are compared and dropped, so checking a large file for a change fills no second copy
    // of it. A file whose size on disk is not theirs counts as changed without being read.
    bool fileStillHolds(const std::string& path, const std::string& bytes) const;

private:
    FileUtils();
    std::string findPath(const std::string& name) const;
    std::string readWhole(const std::string& path) const;
    // Reads the file found for path piece by piece until `piece` returns false; false when the file
    // is missing or cannot be read to its end, or `piece` stopped the read.
    template <typename Piece> bool readPieces(const std::string& path, std::uintmax_t* size, Piece piece) const;

    std::string m_writablePath;
    std::string m_bundleRoot;
    std::vector<std::string> m_searchPaths;
    std::vector<std::string> m_resolutionOrder;
};

// The parts of a name between '/' or '\\' (either separates, as in the archives that carry names).
std::vector<std::string> partsOf(const std::string& name);
// Whether a name stays inside the folder it is joined to: it starts with no '/', '\\' or drive
// letter and has no ".." part.
bool staysInside(const std::string& name);
// A name read from a content pack or a server answer, ready to look up: the name itself when it
// stays inside, otherwise "" and the log line "WHAT: 'NAME' refused: it names a file outside the
// app's folders".
std::string insideName(const std::string& name, const std::string& what);

// Joins a folder and a name with exactly one '/'.
std::string joinPath(const std::string& folder, const std::string& name);
std::string withTrailingSlash(const std::string& path);

}
