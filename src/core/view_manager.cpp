/*
 * Launches the loading scene, starts the ad, update and promotion services, and loads the pack's
 * sprite sheets. Two entry points share one start-up sequence and differ in their guards: both
 * require the foreground, and one also requires ServerPrority to be false. Neither remembers an
 * earlier run, so each call that passes its guard runs the whole sequence again.
 */
#include "src/core/view_manager.h"

#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/core/utility.h"
#include "src/delivery/progressbar.h"
#include "src/delivery/update_version.h"
#include "src/promo/installation_detection_handler.h"

namespace raro::app {

void ViewManager::showScene()
{
    UpdateVersion::getInstance()->useractive();
    SceneRunner::shared().runWithScene(Progressbar::createScene());
}

void ViewManager::runStartupSequence()
{
    PlacementHandler::getInstance()->initializePlacement();
    UpdateVersion::getInstance()->checkLevelUpdateNeeded();
    InstallationDetectionHandler::initialize();
    AdsHandler::getInstance()->initializeAds();
}

void ViewManager::updateStoreChecker()
{
    UpdateVersion::getInstance()->checkStoreUpdateNeeded();
}

void ViewManager::initmethods()
{
    if (!Utility::isAppInForeGround)
        return;
    runStartupSequence();
}

void ViewManager::isserverLoadedData()
{
    if (Utility::ServerPrority || !Utility::isAppInForeGround)
        return;
    runStartupSequence();
}

void ViewManager::loadSpriteSheets()
{
    // The sheets are read from the unpacked pack's folder, so the pack must be installed before
    // this call.
    const std::string folder = Utility::getCachepath();
    for (const char* sheet : kSpriteSheets)
        SpriteFrameCache::shared().addSpriteFramesWithFile(folder + sheet);
    Utility::isSpriteSheetsLoaded = true;
}

Node* ViewManager::getPopupLayer()
{
    Scene* scene = SceneRunner::shared().getRunningScene();
    // Only direct children of the scene are searched; a layer nested deeper is not found.
    return scene ? scene->getChildByName(Utility::popupLayerName) : nullptr;
}

bool ViewManager::isMainMenuSceneLoaded()
{
    Scene* scene = SceneRunner::shared().getRunningScene();
    // The null test comes first because no scene may be running yet.
    return scene && screenNameOf(scene) == "MainMenu";
}

}
