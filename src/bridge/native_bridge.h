// The contract with the app's Java modules in one place: the receiver, the message and callback
// names, the callback groups, the Java classes, and the helpers that send, listen and call.
//
// Messages go to the ad module's receiver as
//   {"calling_method_name":M,"calling_method_params":{...,"ndkIdentifier":"ndk-receiver-ads-module"}}
// and come back under the callback names below.
#pragma once

#include "engine/base/variant.h"
#include "engine/services/message_bridge.h"

#include <string>

namespace raro::app::NativeBridge {

constexpr const char* kAdsModuleReceiver = "ndk-receiver-ads-module";

// Messages sent to the ad module.
namespace Message {
constexpr const char* showVideoAd = "showVideoAd";
constexpr const char* showInterstitialAd = "showInterstitialAd";
constexpr const char* showBannerAd = "showBannerAd";
constexpr const char* hideBannerAd = "hideBannerAd";
constexpr const char* isGameInstalled = "isGameInstalled";
constexpr const char* share = "share";
constexpr const char* updateAdsCacheStatus = "updateAdsCacheStatus";
}

// Parameter names of those messages and of the answers.
namespace Param {
constexpr const char* network = "network";
constexpr const char* packageName = "packageName";
constexpr const char* share = "share";
constexpr const char* isInstalled = "isInstalled";
}

// Callback groups and the names registered in them.
namespace Group {
constexpr const char* AdsSelector = "AdsSelector";
constexpr const char* CheckGameInstalled = "CheckGameInstalled";
}
namespace Callback {
constexpr const char* setAdsCacheStatus = "setAdsCacheStatus";
constexpr const char* adClosedCallback = "adClosedCallback";
constexpr const char* adStartedCallback = "adStartedCallback";
constexpr const char* adFailedCallback = "adFailedCallback";
constexpr const char* isGameInstalledStatus = "isGameInstalledStatus";
}

// The Java classes reached by direct calls, and their one method.
constexpr const char* kModuleAdsClass = "com/stridewell/flexora/modules/ModuleAds";
constexpr const char* kModuleInstallationDetectionClass = "com/stridewell/flexora/modules/ModuleInstallationDetection";
constexpr const char* kInitializeMethod = "initialize";

// Sends a message to the ad module's receiver; an empty method sends nothing.
void sendToAdsModule(const std::string& method, const Variant& params);
// Registers a callback by group and name; callbacks are never removed.
void listen(const char* group, const char* name, MessageBridge::Callback callback);
// The direct call: an empty class path does nothing; a missing environment, class or method ends
// the call quietly. Static: call the class's static method. Instance: call the method on a new
// object allocated without running a constructor. The local class reference is always released.
void callJavaMethod(const std::string& classPath, const std::string& methodName, bool isStatic);

}
