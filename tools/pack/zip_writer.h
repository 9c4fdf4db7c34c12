// Writes a zip archive with libzip that is the same to the byte on every run: entries in the order
// given, one fixed timestamp, deflate for every file, folder entries before their files.
#pragma once

#include "engine/base/result.h"

#include <string>
#include <utility>
#include <vector>

namespace raro::pack {

struct ZipEntry {
    std::string name;       // "a/b.png"; a name ending in '/' is a folder entry
    std::string contents;
};

// The reason when the archive cannot be written.
Result<void> writeZip(const std::string& path, const std::vector<ZipEntry>& entries);
// Every file below folder as entries named relative to it, folders first, in name order.
std::vector<ZipEntry> entriesOfTree(const std::string& folder);

}
