/*
 * Asks over the native bridge whether a package is on the device and hands the names of installed
 * ones to a function set from outside. checkIsGameInstalled sends the question, the callback
 * registered through getInstance passes the answer to isGameInstalledStatus, and that calls the
 * drop function, which has to be set before answers come in.
 */
#include "src/promo/installation_detection_handler.h"

#include "engine/base/instance_slot.h"
#include "engine/base/log.h"
#include "src/bridge/native_bridge.h"
#include "src/core/utility.h"

#include <string>
#include <utility>

namespace raro::app {

namespace {
// Kept outside the instance, so destroyInstance leaves it set; null until setInstalledAppDrop is
// called.
InstallationDetectionHandler::InstalledAppDrop g_drop = nullptr;
}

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
    // The view may point into text that goes away after this call, as a server answer does, so the
    // parameters get a string of their own.
    params.emplace(NativeBridge::Param::packageName, std::string(packageName));
    NativeBridge::sendToAdsModule(NativeBridge::Message::isGameInstalled, std::move(params));
}

void InstallationDetectionHandler::isGameInstalledStatus(Node*, const Variant& params)
{
    const VariantMap& map = params.mapRef();
    // An app that is not installed needs no action: it was put in the catalogue before the
    // question went out.
    if (!valueOf(map, NativeBridge::Param::isInstalled).asBool())
        return;
    const std::string package = valueOf(map, NativeBridge::Param::packageName).asString();
    if (g_drop)
        g_drop(package);
    else
        Log::write("installed apps: nothing handed down to drop \"" + package + "\" with");
}

void InstallationDetectionHandler::setInstalledAppDrop(InstalledAppDrop drop)
{
    g_drop = drop;
}

}
