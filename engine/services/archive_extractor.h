// Unpacks a zip archive into a folder, safely, on several threads.
//
// Every decision about what is written is taken first, by inspectArchive(), from the central
// directory alone; the extraction then only carries it out. The same inspection serves tools that
// check a pack before it ships, so what they report is what the app does.
//
// Refused whole, before anything on disk is touched (the archive-level checks):
//  - entries whose data overlap (one body shared by several names, or bodies that cross): a small
//    file could otherwise unpack to any size;
//  - an unpacked total, as declared, larger than the space the caller says is free (with a margin);
//  - an entry that is encrypted or uses a method other than stored or deflated.
// Skipped, each with one log line, and the rest still written (the entry-level rules):
//  - names that are absolute, carry a drive letter, or climb with ".." (between '/' or '\'):
//    nothing is ever written outside the folder; symbolic-link entries, which are never created;
//  - names the file system cannot hold: a NUL byte inside, a part longer than the folder's
//    name limit, a file where an earlier entry needs a folder or a folder where an earlier entry
//    wrote a file;
//  - with topLevelOnly, every name inside a folder, and folder entries.
// An entry whose name ends with '/' or '\' is a folder; any other is a file (with or without a dot).
// Folders are created once each, parents first, before any file is written. Of several entries
// with one name the last one in the archive is the one written, as a walk in archive order leaves it.
//
// Failures of the medium or of the data (a read or write error, a full disk, an entry whose
// inflated byte count or CRC differs from what it declares) fail the whole extraction; no partially
// written file is left behind.
#pragma once

#include "engine/base/result.h"
#include "engine/services/zip_archive.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace raro {

struct EntryVerdict {
    enum class Kind { File, Folder, Skipped, Superseded };
    std::size_t index { 0 };  // in the archive
    Kind kind { Kind::File };
    std::string target;       // relative path inside the folder, parts joined with '/'
    std::string reason;       // for Skipped and Superseded: why, and the line that goes to the log
};

struct ArchiveInspection {
    enum class Refusal { None, CannotOpen, Empty, Overlap, TooLarge, Unsupported };
    Refusal refusal { Refusal::None };
    std::string log;                     // the log line of a refusal
    std::vector<EntryVerdict> entries;   // one per entry, in archive order
    std::vector<std::string> folders;    // to create, parents before children
    std::uint64_t declaredBytes { 0 };   // the unpacked total the archive declares
};

struct InspectOptions {
    bool topLevelOnly { false };
    std::size_t nameMax { 255 };                    // the longest name part the target can hold
    std::optional<std::uint64_t> freeBytes;         // unset: the space check is not made
};

// Bytes that must be free to unpack declaredBytes in files: the total and a margin for the file
// system's blocks (one per file) and for what else the app writes meanwhile.
std::uint64_t spaceNeededFor(std::uint64_t declaredBytes, std::size_t files);

ArchiveInspection inspectArchive(const ZipArchive& archive, const InspectOptions& options);

struct ExtractionResult {
    enum class Status { Done, CannotOpen, Empty, Refused, Failed };
    Status status { Status::Failed };
    std::string error;        // what went wrong, for the log
    std::size_t files { 0 };  // files written
    std::size_t skipped { 0 };// entries skipped by the name rules
};

// How many threads an extraction uses: min(4, cores) unless set otherwise (1 is the single-threaded
// path; 0 goes back to the default). For measuring and for tests that compare the two paths.
unsigned extractionWorkers();
void setExtractionWorkers(unsigned workers);

// Carries out an inspection that refused nothing into folder, which must exist. Writes the log line
// of every skipped entry. workers 0 means extractionWorkers(). The entries i for which written[i]
// holds are in the folder already (an unpacking that followed the download, zip_stream.h) and
// count as written; all others that the inspection writes are written, over what stands there.
ExtractionResult extractInspected(const ZipArchive& archive, const ArchiveInspection& inspection, const std::string& folder,
                                  unsigned workers = 0, const std::vector<bool>* written = nullptr);

// Opens, inspects (space checked against the folder's volume) and extracts in one go.
ExtractionResult extractArchive(const std::string& zipPath, const std::string& folder, bool topLevelOnly = false, unsigned workers = 0);

// Reads every entry that would be written, as the extraction would, and fails with the first data
// fault (count or CRC) or read error. For tools that check an archive.
Result<void> verifyEntryData(const ZipArchive& archive, const ArchiveInspection& inspection);

// Where the name rules put an entry of this name inside the folder (links aside, which only the
// central directory tells): target, its parts joined with '/' ("" for the folder itself), and the
// folders it needs, parents first (itself last for a folder entry). Why, for a name the rules
// skip.
struct EntryPlace {
    std::string target;
    std::vector<std::string> folders;
    bool folder { false };
};
Result<EntryPlace> placeEntry(const std::string& name, const InspectOptions& options);

// True when the name may be written inside the target folder (no absolute path, drive or "..").
bool isSafeEntryName(const std::string& name);

// True when an error opening an entry's file says its name cannot stand in this file system; any
// other error is the medium's.
bool isNameError(int error);
// Writes the bytes to fd, through short writes and interruptions, while stop is not set. False once
// stop is set or a write fails; writeError then holds why (ENOSPC for a write that took nothing).
bool writeEntryBytes(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop, int& writeError);
// Starts writing an entry's file to disk now, without waiting: the flush before a swap (staged_
// install.h) then finds the data on disk already, written while the rest was still arriving, where
// the system would otherwise write it all only then. Best effort: a failure shows in that flush.
void startWriteback(int fd);

// Free bytes of the volume that holds path (0 when unknown).
std::uint64_t freeBytesAt(const std::string& path);
// Bytes of the regular files under folder, links not followed: what removing it gives back.
std::uint64_t bytesUnder(const std::string& folder);

// Makes folder an empty directory of its own: what stands at its place is removed without being
// followed (a symbolic link as a link, a file as a file, a directory with its contents; links met
// inside are removed, never their targets), with one log line for a link or a file. Every part of
// folder below inside must be a directory and not a link, else nothing is touched and false is
// returned with a log line.
bool replaceWithEmptyFolder(const std::string& inside, const std::string& folder);

}
