/*
 * Defines the process-wide variables with their starting values and wraps the engine's key-value
 * store, file paths and Java calls for the screens. Preferences go straight to the shared store
 * with no copy kept here, so a read reflects what the store holds. The variables are plain memory
 * and return to these values at each launch.
 */
#include "src/core/utility.h"

#include "engine/base/format.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/layer.h"
#include "engine/services/file_utils.h"
#include "engine/services/key_value_store.h"
#include "src/bridge/native_bridge.h"

namespace raro::app {

bool Utility::isAppInForeGround = true;
bool Utility::m_isfirstload = true;
// While this is true ViewManager::isserverLoadedData does nothing, so the repeated start-up
// sequence waits for it to be cleared.
bool Utility::ServerPrority = true;
bool Utility::isInternetConnected = true;
bool Utility::isNetActive = false;
// Raised by httpDownloader when the pack cannot be unpacked or its follow-up update reports
// failure.
bool Utility::isZipError = false;
bool Utility::isSpriteSheetsLoaded = false;
bool Utility::MoreApps = false;
int32_t Utility::screensChangedCount = 0;
// ViewManager::getPopupLayer looks for a direct child of the running scene under this name, so a
// popup must carry the same one to be found.
std::string Utility::popupLayerName = "PopupLayer";
// Becomes part of the pack's download address, so it has to be set before the download starts.
std::string Utility::resourceTYPE = " ";
std::string Utility::CateName = " ";
std::string Utility::subCateName = " ";
std::string Utility::ineerCateName = " ";
int32_t Utility::btncount = 0;
bool Utility::boolcond = false;
std::vector<std::string> Utility::_eximgString;
std::vector<int32_t> Utility::actionid;
std::string Utility::prewvalue = " ";
int32_t Utility::imgsnumber = 0;
int32_t Utility::previewPosition = -1;

void Utility::setboolDefaults(const char* key, bool value)
{
    KeyValueStore::shared().setBool(key, value);
}

bool Utility::getboolDefaults(const char* key)
{
    return KeyValueStore::shared().getBool(key, false);
}

void Utility::stringDefaults(const char* key, const std::string& value)
{
    KeyValueStore::shared().setString(key, value);
}

std::string Utility::getstringDefaults(const char* key)
{
    return KeyValueStore::shared().getString(key, "");
}

void Utility::setInitialValueForKey(const char* key, const char* value)
{
    // A null value is stored as an empty string, because a std::string cannot be built from a null
    // pointer.
    KeyValueStore::shared().setString(key, value ? value : "");
}

std::string Utility::getInitialValueForKey(const char* key)
{
    return KeyValueStore::shared().getString(key, "");
}

void Utility::setFirstRunKey(bool value)
{
    KeyValueStore::shared().setBool(PrefKey::FirstFun, value);
}

bool Utility::isFirstRun()
{
    // Defaults to true, unlike getboolDefaults, so a fresh install counts as a first run.
    return KeyValueStore::shared().getBool(PrefKey::FirstFun, true);
}

std::string Utility::getCachepath()
{
    // The closing '/' lets callers append a file name directly, as loadSpriteSheets does.
    return FileUtils::shared().getWritablePath() + format("%s/", kFolderName);
}

void Utility::setBackKeyboardEnabled(Layer* layer)
{
    if (!layer)
        return;
    auto listener = KeyboardListener::create();
    // The listener goes with the layer (cleanup removes it), so the raw pointer never outlives it.
    listener->onKeyReleased = [layer](KeyCode code, Event& event) { layer->onKeyReleased(code, event); };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(listener, layer);
}

void Utility::setupNativeBridge(const std::string& classPath, const std::string& methodName, bool isStatic)
{
    NativeBridge::callJavaMethod(classPath, methodName, isStatic);
}

}
