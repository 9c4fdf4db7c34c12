#include "src/promo/installation_detection_handler.h"

#include "src/bridge/native_bridge.h"
#include "src/core/utility.h"

namespace raro::app {

void InstallationDetectionHandler::initialize()
{
    Utility::setupNativeBridge(NativeBridge::kModuleInstallationDetectionClass, NativeBridge::kInitializeMethod, true);
}

}
