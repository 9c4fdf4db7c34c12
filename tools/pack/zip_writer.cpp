/*
 * Writes a list of entries to a new zip archive, and turns a folder tree into such a list.
 * entriesOfTree reads every file into memory and sorts by name, and writeZip keeps the order it is
 * given, so the order in which the file system lists a folder does not reach the archive. An error
 * while adding or closing discards the archive and comes back as text.
 */
#include "tools/pack/zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {
// 2026-01-01 00:00:00 UTC: archives carry this time, never the build's.
constexpr time_t kFixedTime = 1767225600;
}

Result<void> writeZip(const std::string& path, const std::vector<ZipEntry>& entries)
{
    std::error_code ignored;
    fs::remove(path, ignored);
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return Error { "cannot create " + path };
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (!entry.name.empty() && entry.name.back() == '/') {
            // libzip adds the closing slash of a folder entry itself, so the name goes in without
            // it.
            index = zip_dir_add(archive, entry.name.substr(0, entry.name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The source refers to the entry's bytes without copying them (the last argument 0
            // leaves their ownership here), and libzip reads them only in zip_close. The entries
            // must therefore stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.contents.data(), entry.contents.size(), 0);
            index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            // A successful zip_file_add hands the source to the archive; after a failed one it
            // still belongs to this code.
            if (index < 0 && source)
                zip_source_free(source);
            if (index >= 0)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
        }
        if (index < 0) {
            // The text is copied before zip_discard, which frees the archive that holds it.
            Error failed { "cannot add " + entry.name + ": " + zip_strerror(archive) };
            zip_discard(archive);
            return failed;
        }
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), kFixedTime, 0);
        // The same external attributes everywhere, whatever the umask.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         (entry.name.back() == '/' ? 040755u : 0100644u) << 16);
    }
    // The file is written here, so problems such as a full disk show up now. A failed close leaves
    // the archive open, hence the discard.
    if (zip_close(archive) != 0) {
        Error failed { "cannot write " + path + ": " + zip_strerror(archive) };
        zip_discard(archive);
        return failed;
    }
    return {};
}

std::vector<ZipEntry> entriesOfTree(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        // Generic form uses '/' between folders, as zip names do.
        std::string relative = fs::relative(item.path(), folder).generic_string();
        names.push_back(item.is_directory() ? relative + "/" : relative);
    }
    // The trailing slash puts a folder ahead of its contents, since "a/" is the beginning of
    // "a/b.png".
    std::sort(names.begin(), names.end());
    std::vector<ZipEntry> entries;
    for (const auto& name : names) {
        ZipEntry entry { name, "" };
        if (name.back() != '/') {
            std::ifstream in(fs::path(folder) / name, std::ios::binary);
            std::ostringstream buffer;
            buffer << in.rdbuf();
            entry.contents = buffer.str();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}
