/*
 * Checks a content pack and returns the findings, printing nothing itself. checkPack goes by the
 * kind of path: a folder goes straight to checkFolder, a regular file is taken as an archive. An
 * archive is opened, inspected, tested and unpacked, and a failure at one of these steps ends the
 * check there; what was unpacked then goes through checkFolder too. checkFolder runs its sections
 * on one shared PackCheck and returns the findings gathered in it.
 */
#include "tools/pack/pack_check.h"

#include "engine/services/archive_extractor.h"
#include "tools/pack/check_sections.h"
#include "tools/pack/files.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {

// A name as the report shows it: bytes that are not printable written as \xNN.
std::string printable(const std::string& name)
{
    static const char* const digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable. A byte 0x1b becomes
        // \x1b: the high half gives 1, the low half 11, which is b.
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Findings checkArchive(const std::string& zipPath, const CheckOptions& options)
{
    Findings findings;
    const std::string name = fs::path(zipPath).filename().string();
    const Result<ZipArchive> archive = ZipArchive::open(zipPath);
    if (!archive) {
        findings.error("bad-zip", name, "", "the app cannot open it as a zip archive (it logs \"zip file corrupt\"): " + archive.error());
        return findings;
    }
    // The same inspection the app's extractor makes before it writes anything.
    InspectOptions inspect;
    inspect.freeBytes = options.freeBytes;
    ArchiveInspection inspection = inspectArchive(*archive, inspect);
    if (inspection.refusal != ArchiveInspection::Refusal::None) {
        findings.error("refused-archive", name, "", "the app refuses the whole archive: " + inspection.log);
        return findings;
    }
    // A skipped entry is an error but does not stop the check, so the remaining entries are still
    // unpacked and examined.
    for (const auto& verdict : inspection.entries) {
        if (verdict.kind == EntryVerdict::Kind::Skipped || verdict.kind == EntryVerdict::Kind::Superseded)
            findings.error("skipped-entry", name, printable(archive->entry(verdict.index).name), verdict.reason);
    }
    // The entry data is tested before a scratch folder is made for it.
    if (const Result<void> verified = verifyEntryData(*archive, inspection); !verified) {
        findings.error("failed-extraction", name, "", "the app's extraction fails, so the download counts as failed: " + verified.error());
        return findings;
    }
    ScratchFolder scratch;
    ExtractionResult result = extractInspected(*archive, inspection, scratch.path());
    if (result.status != ExtractionResult::Status::Done) {
        findings.error("failed-extraction", name, "", "the app's extraction fails, so the download counts as failed: " + result.error);
        return findings;
    }
    findings.append(checkFolder(scratch.path()));
    return findings;
}

}

Findings checkFolder(const std::string& folder)
{
    PackCheck check;
    // The sections get the folder with a closing slash. An empty path stays empty, since adding
    // one would turn it into the root of the file system.
    check.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    checkSpriteSheets(check);
    checkLayouts(check);
    checkCodeNeeds(check);
    checkContent(check);
    checkPropertyLists(check);
    checkUnused(check);
    check.noteSkipped();
    return check.findings;
}

Findings checkPack(const std::string& path, const CheckOptions& options)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        return checkFolder(path);
    if (fs::is_regular_file(path, error))
        return checkArchive(path, options);
    Findings findings;
    // Something that exists but is neither kind, such as a device, is told apart from a missing
    // path, because the command line gives the latter its own exit code.
    if (fs::exists(path, error))
        findings.error("not-a-pack", path, "", "neither a pack folder nor a zip archive");
    else
        findings.error("no-such-path", path, "", "does not exist");
    return findings;
}

}
