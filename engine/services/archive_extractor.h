// Unpacks a zip archive into a folder, safely and entry by entry.
//
//  - An entry whose name ends with '/' is a folder; any other entry is a file (with or without a
//    dot). Missing parent folders of a file are created.
//  - Names that are absolute, carry a drive letter, or climb with ".." (between '/' or '\'
//    separators) are skipped with one log line; so are symbolic-link entries, which are never
//    created. Every other name is joined to the folder component by component, so nothing is
//    ever written outside it.
//  - Bytes stream from the archive to the file, so memory stays small whatever the size.
//  - An entry that cannot be read, fails its CRC check or cannot be written fails the whole
//    extraction, and leaves no partial file behind.
#pragma once

#include <cstddef>
#include <string>

namespace raro {

struct ExtractionResult {
    enum class Status { Done, CannotOpen, Empty, Failed };
    Status status { Status::Failed };
    std::string error;        // what went wrong, for the log
    std::size_t files { 0 };  // files written
    std::size_t skipped { 0 };// entries refused by the name rules
};

ExtractionResult extractArchive(const std::string& zipPath, const std::string& folder);
// True when the name may be written inside the target folder (the rules above).
bool isSafeEntryName(const std::string& name);

}
