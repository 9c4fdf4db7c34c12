/*
 * Replaces the pack folder with a copy of the given tree, then sets the preferences that mark a
 * finished download and calls UpdateVersion. The source is checked before the old pack is deleted,
 * and the marks come only after a copy that succeeded.
 */
#include "host/pack_installer.h"

#include "engine/services/key_value_store.h"
#include "src/core/utility.h"
#include "src/delivery/progressbar.h"
#include "src/delivery/update_version.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace raro::sim {

Result<void> installPack(const std::string& packTree)
{
    std::error_code failure;
    if (!fs::is_directory(packTree, failure))
        return Error { "--install-pack: " + packTree + " is not a folder" };
    const std::string folder = app::Utility::getCachepath();
    fs::remove_all(folder, failure);
    fs::create_directories(folder, failure);
    // Copies what the tree holds, not the tree's own folder, into the pack folder.
    fs::copy(packTree, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, failure);
    if (failure)
        return Error { "--install-pack: cannot copy " + packTree + ": " + failure.message() };
    app::Utility::setboolDefaults(app::PrefKey::isDownloadsuccess, true);
    KeyValueStore::shared().setFloat(app::PrefKey::AND_Version, std::strtof(app::Progressbar::kPackGeneration, nullptr));
    app::UpdateVersion::getInstance()->updateResouceData();
    return {};
}

}
