#include "src/app/process_state.h"

#include "engine/scene/action_manager.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/scheduler.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "engine/services/key_value_store.h"
#include "engine/services/message_bridge.h"
#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/update_version.h"
#include "src/promo/installation_detection_handler.h"
#include "src/promo/more_apps_handler.h"

#include <tuple>

namespace raro::app {

namespace {

auto utilityGlobals()
{
    return std::tie(Utility::isAppInForeGround, Utility::m_isfirstload, Utility::ServerPrority, Utility::isInternetConnected,
                    Utility::isNetActive, Utility::isZipError, Utility::isSpriteSheetsLoaded, Utility::MoreApps,
                    Utility::screensChangedCount, Utility::popupLayerName, Utility::resourceTYPE, Utility::CateName,
                    Utility::subCateName, Utility::ineerCateName, Utility::btncount, Utility::boolcond, Utility::_eximgString,
                    Utility::actionid, Utility::prewvalue, Utility::imgsnumber, Utility::previewPosition);
}

auto utilityValues()
{
    return std::apply([](auto&... value) { return std::make_tuple(value...); }, utilityGlobals());
}

const decltype(utilityValues())& firstUtilityValues()
{
    static const auto values = utilityValues();
    return values;
}

}

void rememberFirstProcessState()
{
    firstUtilityValues();
}

void endProcessState()
{
    AdsHandler::destroyInstance();
    PlacementHandler::destroyInstance();
    MoreAppsHandler::destroyInstance();
    InstallationDetectionHandler::destroyInstance();
    UpdateVersion::destroyInstance();
    httpDownloader::destroyInstance();
    SceneRunner::destroyInstance();
    Scheduler::destroyInstance();
    ActionManager::destroyInstance();
    EventDispatcher::destroyInstance();
    MessageBridge::destroyInstance();
    HttpClient::destroyInstance();
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
    KeyValueStore::destroyInstance();
    FileUtils::destroyInstance();
    utilityGlobals() = firstUtilityValues();
}

}
