#include "tools/pack/pack_check.h"

#include "engine/services/archive_extractor.h"
#include "tools/pack/check_sections.h"

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::random_device random;
        m_path = (fs::temp_directory_path() / ("raro-pack-check-" + std::to_string(random()))).string();
        fs::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

Findings checkArchive(const std::string& zipPath)
{
    Findings findings;
    const std::string name = fs::path(zipPath).filename().string();
    ScratchFolder scratch;
    ExtractionResult result = extractArchive(zipPath, scratch.path());
    switch (result.status) {
    case ExtractionResult::Status::Done:
        break;
    case ExtractionResult::Status::CannotOpen:
        findings.error(name, "", "the app cannot open it as a zip archive: " + result.error);
        return findings;
    case ExtractionResult::Status::Empty:
        findings.error(name, "", "holds no entries: the app unpacks nothing");
        return findings;
    case ExtractionResult::Status::Failed:
        findings.error(name, "", "the app's extraction fails, so the download counts as failed: " + result.error);
        return findings;
    }
    if (result.skipped > 0)
        findings.error(name, "", std::to_string(result.skipped) + " entries the app refuses to unpack");
    findings.append(checkFolder(scratch.path()));
    return findings;
}

}

Findings checkFolder(const std::string& folder)
{
    PackCheck check;
    check.folder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    checkSpriteSheets(check);
    checkLayouts(check);
    checkCodeNeeds(check);
    checkContent(check);
    checkPropertyLists(check);
    checkUnused(check);
    return check.findings;
}

Findings checkPack(const std::string& path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        return checkFolder(path);
    if (fs::is_regular_file(path, error))
        return checkArchive(path);
    Findings findings;
    findings.error(path, "", "neither a pack folder nor a zip archive");
    return findings;
}

}
