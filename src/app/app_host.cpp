/*
 * Connects the platform's life-cycle hooks to the app. Construction installs the upward calls,
 * launch prepares the view, search paths and pack and then opens the first scene, and the pause
 * and resume hooks switch the foreground flag that the ad and placement code tests before acting.
 * The order inside each hook matters, because later calls read what earlier ones set.
 */
#include "src/app/app_host.h"

#include "engine/base/format.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "src/ads/placement_handler.h"
#include "src/app/app_wiring.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/delivery/pack_install.h"
#include "src/delivery/update_version.h"
#include "src/promo/more_apps_handler.h"

#include <string>
#include <vector>

namespace raro::app {

AppHost::AppHost()
{
    // Done at construction so that the start-up hooks and the screen maker are in place before
    // launch reaches ViewManager::showScene.
    wireTheApp();
}

AppHost::~AppHost() = default;

void AppHost::initContextAttributes()
{
    ContextAttributes attributes;
    attributes.redBits = 8;
    attributes.greenBits = 8;
    attributes.blueBits = 8;
    attributes.alphaBits = 8;
    attributes.depthBits = 24;
    attributes.stencilBits = 8;
    attributes.multisamplingCount = 0;
    View::setContextAttributes(attributes);
}

ResolutionClass AppHost::applyResolutionClass(View& view)
{
    view.setDesignResolutionSize(kDesignWidth, kDesignHeight, ResolutionPolicy::FixedWidth);

    // One choice, made from the frame's height in pixels, sets the content scale, the resource
    // type and the last search folder together, so these three cannot disagree.
    const ResolutionClass& chosen = resolutionClassForFrameHeight(view.getFrameSize().height);
    SceneRunner::shared().setContentScaleFactor(chosen.contentScaleFactor);
    Utility::resourceTYPE = chosen.name;

    const std::string writable = FileUtils::shared().getWritablePath();
    const char* folder = Utility::kFolderName;
    // The folders in writable storage, where the pack lives, are listed ahead of the bundled
    // "Resources", and the folder of the chosen resolution class comes last.
    const std::vector<std::string> searchList = {
        writable + format("%s/", folder),
        writable + format("%s/fonts/", folder),
        writable + format("%s/MoreApps/", folder),
        "Resources",
        chosen.name,
    };
    FileUtils::shared().setSearchResolutionsOrder(searchList);
    FileUtils::shared().setSearchPaths(searchList);
    return chosen;
}

bool AppHost::applicationDidFinishLaunching()
{
    SceneRunner& runner = SceneRunner::shared();
    // A view that already exists is kept. One must be set by this point, because
    // applyResolutionClass below dereferences it.
    if (!runner.getView())
        runner.setView(View::create(kViewName));

    runner.setAnimationInterval(1.0f / 60);
    applyResolutionClass(*runner.getView());
    // Before anything reads the pack: a pack install that a killed run left part way is finished
    // or undone.
    PackInstall().recover();

    ViewManager::showScene();
    return true;
}

void AppHost::applicationDidEnterBackground()
{
    UpdateVersion::getInstance()->userinactive();
    // From here until the return to the foreground, placement hits, configuration loads and ad
    // requests do nothing.
    Utility::isAppInForeGround = false;
    Utility::m_isfirstload = false;
    SceneRunner::shared().stopAnimation();
}

void AppHost::applicationWillEnterForeground()
{
    // The flag is raised before the calls below: showPlacementAt would otherwise return without
    // counting or showing anything.
    Utility::isAppInForeGround = true;
    SceneRunner::shared().startAnimation();
    UpdateVersion::getInstance()->useractive();
    MoreAppsHandler::getInstance()->askAgainWhatWasDropped();
    // Before the sprite sheets are in (during the first download) nothing is shown on return.
    if (Utility::isSpriteSheetsLoaded)
        PlacementHandler::showPlacementAt("OnEnter");
}

}
