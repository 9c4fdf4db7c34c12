#include "engine/services/archive_extractor.h"

#include "engine/base/log.h"
#include "engine/services/zip_archive.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace raro {

namespace {
std::vector<std::string> componentsOf(const std::string& name)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}
}

bool isSafeEntryName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':')
        return false;
    for (const auto& part : componentsOf(name)) {
        if (part == "..")
            return false;
    }
    return true;
}

ExtractionResult extractArchive(const std::string& zipPath, const std::string& folder)
{
    ExtractionResult result;
    ZipArchive archive;
    if (!archive.open(zipPath, result.error)) {
        result.status = ExtractionResult::Status::CannotOpen;
        return result;
    }
    if (archive.entryCount() == 0) {
        result.status = ExtractionResult::Status::Empty;
        return result;
    }
    const fs::path root(folder);
    std::error_code failure;
    for (std::size_t i = 0; i < archive.entryCount(); ++i) {
        const std::string name = archive.entryName(i);
        if (!isSafeEntryName(name) || archive.isSymbolicLink(i)) {
            // Names come from outside: at most 200 bytes of one go into the log.
            Log::write("archive: skipped the entry '" + name.substr(0, 200) + "' of " + zipPath
                       + (archive.isSymbolicLink(i) ? " (a link)" : " (outside the folder)"));
            ++result.skipped;
            continue;
        }
        // Joined part by part: the name can only go down from the folder.
        fs::path target = root;
        for (const auto& part : componentsOf(name)) {
            if (!part.empty() && part != ".")
                target /= part;
        }
        if (name.back() == '/') {
            fs::create_directories(target, failure);
            if (failure) {
                result.error = "cannot create " + target.string() + ": " + failure.message();
                return result;
            }
            continue;
        }
        fs::create_directories(target.parent_path(), failure);
        std::FILE* file = failure ? nullptr : std::fopen(target.c_str(), "wb");
        if (!file) {
            result.error = "cannot write the entry '" + name.substr(0, 200) + "'";
            return result;
        }
        std::string error;
        bool read = archive.readEntry(i, [&](const char* data, std::size_t size) { return std::fwrite(data, 1, size, file) == size; }, error);
        bool closed = std::fclose(file) == 0;
        if (!read || !closed) {
            fs::remove(target, failure);
            result.error = "entry '" + name + "' " + (read ? "cannot be written" : error);
            return result;
        }
        ++result.files;
    }
    result.status = ExtractionResult::Status::Done;
    return result;
}

}
