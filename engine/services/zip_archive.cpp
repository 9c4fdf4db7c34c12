#include "engine/services/zip_archive.h"

#include <zip.h>

#include <vector>

namespace raro {

ZipArchive::~ZipArchive()
{
    if (m_archive)
        zip_discard(m_archive);
}

bool ZipArchive::open(const std::string& path, std::string& error)
{
    int code = 0;
    m_archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_archive) {
        zip_error_t failure;
        zip_error_init_with_code(&failure, code);
        error = zip_error_strerror(&failure);
        zip_error_fini(&failure);
        return false;
    }
    return true;
}

std::size_t ZipArchive::entryCount() const
{
    zip_int64_t count = m_archive ? zip_get_num_entries(m_archive, 0) : 0;
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::string ZipArchive::entryName(std::size_t index) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (!m_archive || zip_stat_index(m_archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
        return "";
    // libzip hands names as C strings: a name with a NUL inside ends there, never beyond it.
    const char* raw = zip_get_name(m_archive, index, ZIP_FL_ENC_RAW);
    return raw ? std::string(raw) : "";
}

bool ZipArchive::isSymbolicLink(std::size_t index) const
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (!m_archive || zip_file_get_external_attributes(m_archive, index, 0, &opsys, &attributes) != 0)
        return false;
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    return ((attributes >> 16) & 0170000u) == 0120000u;
}

bool ZipArchive::readEntry(std::size_t index, const std::function<bool(const char*, std::size_t)>& sink, std::string& error) const
{
    zip_file_t* file = m_archive ? zip_fopen_index(m_archive, index, 0) : nullptr;
    if (!file) {
        error = m_archive ? zip_strerror(m_archive) : "no archive";
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    while (true) {
        zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            error = zip_file_strerror(file);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!sink(buffer.data(), static_cast<std::size_t>(got))) {
            error = "cannot be written";
            ok = false;
            break;
        }
    }
    zip_fclose(file);
    return ok;
}

}
