#include "src/promo/installation_detection_handler.h"

#include "engine/base/instance_slot.h"
#include "src/bridge/native_bridge.h"
#include "src/core/utility.h"
#include "src/promo/more_apps_handler.h"

#include <utility>

namespace raro::app {

InstallationDetectionHandler* InstallationDetectionHandler::getInstance()
{
    auto listen = [](InstallationDetectionHandler& handler) {
        NativeBridge::listen(NativeBridge::Group::CheckGameInstalled, NativeBridge::Callback::isGameInstalledStatus,
                             [weak = handler.m_weakFactory.getWeakPtr()](const Variant& params) {
                                 if (InstallationDetectionHandler* live = weak.get())
                                     live->isGameInstalledStatus(nullptr, params);
                             });
    };
    return &sharedInstance<InstallationDetectionHandler>(
        [] { return new InstallationDetectionHandler(); }, [](InstallationDetectionHandler* instance) { delete instance; }, listen);
}

void InstallationDetectionHandler::destroyInstance()
{
    endInstance<InstallationDetectionHandler>();
}

void InstallationDetectionHandler::initialize()
{
    Utility::setupNativeBridge(NativeBridge::kModuleInstallationDetectionClass, NativeBridge::kInitializeMethod, true);
}

void InstallationDetectionHandler::checkIsGameInstalled(std::string_view packageName)
{
    // Asked for every app of a catalogue: the parameters are made in place rather than copied
    // from a list.
    VariantMap params;
    params.emplace(NativeBridge::Param::packageName, std::string(packageName));
    NativeBridge::sendToAdsModule(NativeBridge::Message::isGameInstalled, std::move(params));
}

void InstallationDetectionHandler::isGameInstalledStatus(Node*, const Variant& params)
{
    const VariantMap& map = params.mapRef();
    if (!valueOf(map, NativeBridge::Param::isInstalled).asBool())
        return;
    MoreAppsHandler::getInstance()->removeEntriesWithPackage(valueOf(map, NativeBridge::Param::packageName).asString());
}

}
