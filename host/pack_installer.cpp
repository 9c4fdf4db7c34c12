/*
 * Replaces the pack folder with a copy of the given tree, then records the preferences that mark a
 * finished download. The copy comes first, so a failed one returns before any preference is
 * changed.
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

bool installPack(const std::string& packTree, std::string& error)
{
    std::error_code failure;
    if (!fs::is_directory(packTree, failure)) {
        error = "--install-pack: " + packTree + " is not a folder";
        return false;
    }
    const std::string folder = app::Utility::getCachepath();
    // Emptied first so that files of an earlier pack do not mix with the new tree; after a failed
    // copy the earlier pack is therefore gone.
    fs::remove_all(folder, failure);
    fs::create_directories(folder, failure);
    fs::copy(packTree, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing, failure);
    if (failure) {
        error = "--install-pack: cannot copy " + packTree + ": " + failure.message();
        return false;
    }
    app::Utility::setboolDefaults(app::PrefKey::isDownloadsuccess, true);
    // The generation is kept as text and stored as a float, hence the conversion.
    KeyValueStore::shared().setFloat(app::PrefKey::AND_Version, std::strtof(app::Progressbar::kPackGeneration, nullptr));
    app::UpdateVersion::getInstance()->updateResouceData();
    return true;
}

}
