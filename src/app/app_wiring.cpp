/*
 * Installs the functions through which lower folders reach the screens, services and promotion
 * code without including them. The start-up work is only handed over here; ViewManager holds the
 * hooks and runs them later.
 */
#include "src/app/app_wiring.h"

#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/app/screen_catalog.h"
#include "src/core/screens_by_name.h"
#include "src/core/view_manager.h"
#include "src/delivery/update_version.h"
#include "src/promo/installation_detection_handler.h"
#include "src/promo/more_apps_handler.h"

#include <string>

namespace raro::app {

namespace {

void startServices()
{
    // Loads the local placements and then sends the request for the server's values, whose answer
    // is handled later.
    PlacementHandler::getInstance()->initializePlacement();
    UpdateVersion::getInstance()->checkLevelUpdateNeeded();
    InstallationDetectionHandler::initialize();
    AdsHandler::getInstance()->initializeAds();
}

}

void wireTheApp()
{
    setScreenMaker(&createScreenNamed);
    ViewManager::StartUpHooks hooks;
    // The hooks fetch the instance when they run instead of capturing a pointer now. They
    // therefore stay valid after endProcessState has destroyed the instances, and the next call
    // makes a new one.
    hooks.pingUserActive = [] { UpdateVersion::getInstance()->useractive(); };
    hooks.startServices = &startServices;
    hooks.checkStoreVersion = [] { UpdateVersion::getInstance()->checkStoreUpdateNeeded(); };
    hooks.startPromotion = [] { MoreAppsHandler::getInstance()->initializeMoreapps(); };
    ViewManager::setStartUpHooks(hooks);
    InstallationDetectionHandler::setInstalledAppDrop([](const std::string& package) { MoreAppsHandler::getInstance()->removeEntriesWithPackage(package); });
}

}
