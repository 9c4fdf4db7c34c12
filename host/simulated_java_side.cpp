/*
 * Plays the Java half of the app's message bridge in the same process. install() registers the two
 * module classes the app calls and becomes the bridge's Java endpoint; from then on each message
 * the app sends reaches onMessageFromApp(), and sendToApp() carries the answers back. The answers
 * rest on the ads snapshot and the list of installed packages, which the simulator hands over
 * before it calls install().
 */
#include "host/simulated_java_side.h"

#include "engine/services/simulated_java.h"
#include "engine/services/json_text.h"
#include "engine/services/message_bridge.h"
#include "src/bridge/native_bridge.h"

#include <algorithm>

namespace raro::sim {

Result<void> SimulatedJavaSide::install()
{
    SimulatedJavaEnvironment::attach();
    SimulatedJavaEnvironment* environment = SimulatedJavaEnvironment::current();
    JavaClassDefinition ads;
    // Calling initialize is answered at once with the snapshot, so the app need not ask for it
    // first. The lambdas here hold this, so the object must outlive their registration.
    ads.instanceMethods[app::NativeBridge::kInitializeMethod] = [this](JavaObject&) {
        sendToApp(app::NativeBridge::Callback::setAdsCacheStatus, m_adsSnapshot);
    };
    environment->registerClass(app::NativeBridge::kModuleAdsClass, std::move(ads));
    JavaClassDefinition installed;
    installed.staticMethods[app::NativeBridge::kInitializeMethod] = [] {};
    environment->registerClass(app::NativeBridge::kModuleInstallationDetectionClass, std::move(installed));
    MessageBridge::shared().setJavaEndpoint([this](const std::string& text) { onMessageFromApp(text); });
    return {};
}

void SimulatedJavaSide::onMessageFromApp(const std::string& text)
{
    const Result<MessageBridge::IncomingMessage> message = MessageBridge::parseIncomingText(text);
    if (!message)
        return;
    const std::string& method = message->method;
    const Variant& params = message->params;
    namespace Message = app::NativeBridge::Message;
    // A request to show an ad gets the same unchanged snapshot as a status request: no ad is
    // played or used up.
    const bool showsAnAd = method == Message::showInterstitialAd || method == Message::showVideoAd || method == Message::showBannerAd;
    if (showsAnAd || method == Message::updateAdsCacheStatus)
        sendToApp(app::NativeBridge::Callback::setAdsCacheStatus, m_adsSnapshot);
    if (method == Message::isGameInstalled) {
        // A request without a package name is still answered, with "" as the package.
        std::string package = params.mapRef().count(app::NativeBridge::Param::packageName)
            ? params.mapRef().at(app::NativeBridge::Param::packageName).asString()
            : "";
        bool installed = std::find(m_installed.begin(), m_installed.end(), package) != m_installed.end();
        sendToApp(app::NativeBridge::Callback::isGameInstalledStatus,
                  toJsonText(VariantMap { { app::NativeBridge::Param::isInstalled, installed }, { app::NativeBridge::Param::packageName, package } }));
    }
}

void SimulatedJavaSide::sendToApp(const std::string& method, const std::string& paramsJson)
{
    // paramsJson goes in unquoted, so it must be valid JSON already: method m with {"a":1} gives
    // {"calling_method_name":"m","calling_method_params":{"a":1}}.
    MessageBridge::shared().receiveFromJava("{\"calling_method_name\":" + toJsonText(method)
                                            + ",\"calling_method_params\":" + paramsJson + "}");
}

}
