#include "src/core/view_manager.h"

#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/base/log.h"
#include "src/core/screens_by_name.h"
#include "src/core/utility.h"

#include <string>

namespace raro::app {

namespace {
ViewManager::StartUpHooks g_hooks;

void run(void (*hook)(), const char* what)
{
    if (hook)
        hook();
    else
        Log::write(std::string("start-up: nothing handed down for ") + what);
}
}

void ViewManager::setStartUpHooks(const StartUpHooks& hooks)
{
    g_hooks = hooks;
}

void ViewManager::showScene()
{
    run(g_hooks.pingUserActive, "the user-active ping");
    SceneRunner::shared().runWithScene(newScreen(ScreenName::Progressbar));
}

void ViewManager::runStartupSequence()
{
    run(g_hooks.startServices, "the start-up sequence");
}

void ViewManager::updateStoreChecker()
{
    run(g_hooks.checkStoreVersion, "the store-version check");
}

void ViewManager::startPromotion()
{
    run(g_hooks.startPromotion, "the more-apps catalogue");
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
