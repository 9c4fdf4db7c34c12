#include "src/delivery/pack_install.h"

#include "engine/base/log.h"
#include "engine/services/archive_extractor.h"
#include "engine/services/file_utils.h"
#include "engine/services/property_list.h"
#include "engine/services/zip_archive.h"
#include "src/core/utility.h"
#include "src/delivery/pack_version.h"

#include <string>

namespace raro::app {

namespace {

// What a pack in place is recorded as: its version, and that a whole pack is there.
void record(const std::string& version)
{
    Utility::stringDefaults(PrefKey::localVesrionNo, version);
    Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
}

bool versionIn(const std::string& folder, std::string& version)
{
    return packVersionOf(PropertyList::readMapFromFile(folder + kPackVersionFile), version);
}

std::size_t filesOf(const ArchiveInspection& inspection)
{
    std::size_t files = 0;
    for (const auto& verdict : inspection.entries)
        files += verdict.kind == EntryVerdict::Kind::File;
    return files;
}

}

PackInstall::PackInstall() : m_staged(FileUtils::shared().getWritablePath(), Utility::kFolderName)
{
}

void PackInstall::recover()
{
    std::string version;
    if (m_staged.recover() == StagedInstall::Recovery::Finished && versionIn(m_staged.folder(), version))
        record(version);
}

bool PackInstall::install(const std::string& zipPath)
{
    recover();
    if (installChecked(zipPath))
        return true;
    m_staged.abandon();
    return false;
}

bool PackInstall::installChecked(const std::string& zipPath)
{
    ZipArchive archive;
    std::string error;
    if (!archive.open(zipPath, error)) {
        Log::write("zip file corrupt");
        return false;
    }
    const std::string writable = FileUtils::shared().getWritablePath();
    InspectOptions options;
    // The installed pack stays until the new one is whole: both must fit.
    options.freeBytes = freeBytesAt(writable);
    ArchiveInspection inspection = inspectArchive(archive, options);
    if (inspection.refusal == ArchiveInspection::Refusal::TooLarge) {
        const std::uint64_t needed = spaceNeededFor(inspection.declaredBytes, filesOf(inspection));
        if (needed <= *options.freeBytes + bytesUnder(m_staged.folder())) {
            Log::write("content pack: the new pack needs " + std::to_string(needed) + " bytes free and " + std::to_string(*options.freeBytes)
                       + " are; it fits only in place of the installed pack, which stays; tried again at the next launch");
            return false;
        }
    }
    if (inspection.refusal != ArchiveInspection::Refusal::None) {
        if (!inspection.log.empty())
            Log::write(inspection.log);
        return false;
    }
    if (!m_staged.begin(error)) {
        Log::write("content pack: " + error);
        return false;
    }
    ExtractionResult result = extractInspected(archive, inspection, m_staged.staging());
    if (result.status != ExtractionResult::Status::Done) {
        Log::write("content pack: extraction failed: " + result.error);
        return false;
    }
    std::string version;
    if (!versionIn(m_staged.staging(), version)) {
        Log::write(std::string("content pack: refused: its \"") + kPackVersionFile + "\" is missing or lists no results");
        return false;
    }
    if (!m_staged.flush(error) || !m_staged.swap(error)) {
        Log::write("content pack: " + error);
        return false;
    }
    record(version);
    m_staged.finish();
    return true;
}

}
