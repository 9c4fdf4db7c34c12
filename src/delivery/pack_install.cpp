#include "src/delivery/pack_install.h"

#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/services/archive_extractor.h"
#include "engine/services/file_utils.h"
#include "engine/services/property_list.h"
#include "engine/services/zip_archive.h"
#include "engine/services/zip_stream.h"
#include "src/core/utility.h"
#include "src/delivery/pack_version.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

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

PackInstall::PackInstall() : m_writable(FileUtils::shared().getWritablePath()), m_staged(m_writable, Utility::kFolderName)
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
    if (stage(zipPath, nullptr) && putInPlace())
        return true;
    m_staged.abandon();
    return false;
}

bool PackInstall::beginStaging()
{
    const Result<void> begun = m_staged.begin();
    if (begun)
        return true;
    Log::write("content pack: " + begun.error());
    return false;
}

void PackInstall::abandon()
{
    m_staged.abandon();
}

bool PackInstall::stage(const std::string& zipPath, const StreamedEntries* streamed)
{
    if (!unpack(zipPath, streamed))
        return false;
    // The archive is of no more use. Removing a large one takes a while (the system lets go of its
    // cached pages), so it is done beside the flush, which mostly waits for the disk.
    std::thread removal([&zipPath] { std::remove(zipPath.c_str()); });
    const Result<void> flushed = m_staged.flush();
    removal.join();
    if (!flushed) {
        Log::write("content pack: " + flushed.error());
        return false;
    }
    return true;
}

bool PackInstall::unpack(const std::string& zipPath, const StreamedEntries* streamed)
{
    const Result<ZipArchive> archive = ZipArchive::open(zipPath);
    if (!archive) {
        Log::write("zip file corrupt");
        return false;
    }
    const std::string& writable = m_writable;
    InspectOptions options;
    // The installed pack stays until the new one is whole: both must fit. What the stream wrote
    // is in the staging folder already, and counts as free for the new pack.
    options.freeBytes = freeBytesAt(writable) + (streamed ? streamed->bytes : 0);
    ArchiveInspection inspection = inspectArchive(*archive, options);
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
    std::vector<bool> written;
    bool again = false;
    if (!streamed) {
        if (const Result<void> begun = m_staged.begin(); !begun) {
            Log::write("content pack: " + begun.error());
            return false;
        }
    } else {
        if (!confirmStreamed(*archive, inspection, *streamed, written)) {
            Log::write("content pack: what was unpacked while it downloaded is not what its central directory describes; it is unpacked "
                       "again from the whole archive");
            written.clear();
            again = true;
            if (!replaceWithEmptyFolder(writable, m_staged.staging()))
                return false;
        }
    }
    ExtractionResult result = extractInspected(*archive, inspection, m_staged.staging(), 0, written.empty() ? nullptr : &written);
    if (result.status != ExtractionResult::Status::Done) {
        Log::write("content pack: extraction failed: " + result.error);
        return false;
    }
    const auto streamedFiles = static_cast<int>(std::count(written.begin(), written.end(), true));
    // Where the unpacking that followed the download stopped early, and why: the rest came from
    // the whole archive (data descriptors, as streaming writers leave, are the usual reason).
    VariantMap unpacked { { "files", static_cast<int>(result.files) }, { "streamed", streamedFiles }, { "again", again } };
    if (streamed && !streamed->stopped.empty()) {
        unpacked["stopped"] = streamed->stopped;
        unpacked["stopped_at"] = static_cast<double>(streamed->stoppedAt);
    }
    Monitor::report("pack_unpacked", unpacked);
    if (!versionIn(m_staged.staging(), m_version)) {
        Log::write(std::string("content pack: refused: its \"") + kPackVersionFile + "\" is missing or lists no results");
        return false;
    }
    return true;
}

bool PackInstall::putInPlace()
{
    if (const Result<void> swapped = m_staged.swap(); !swapped) {
        Log::write("content pack: " + swapped.error());
        return false;
    }
    record(m_version);
    m_staged.finish();
    return true;
}

}
