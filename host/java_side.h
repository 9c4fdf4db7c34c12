// The simulated Java side of the desktop host: the app's Java modules as classes the direct call
// can reach, and the endpoint of the message bridge. Messages the app sends arrive here; answers
// go back through the bridge's incoming queue, so they reach the app in a later frame.
#pragma once

#include <string>
#include <vector>

namespace raro::sim {

class JavaSide {
public:
    // The ad module's readiness snapshot (a JSON object, the status map of "setAdsCacheStatus"),
    // sent after "initialize", after every show message and on "updateAdsCacheStatus"; "{}"
    // (nothing ready) unless set.
    void setAdsSnapshot(const std::string& json) { m_adsSnapshot = json; }
    // The Android packages the installed-app module reports installed; each "isGameInstalled"
    // is answered on the next frame with "isGameInstalledStatus" {"isInstalled", "packageName"}.
    void setInstalledPackages(std::vector<std::string> packages) { m_installed = std::move(packages); }
    void install();                       // attaches the environment, registers the modules, plugs the bridge
    void sendToApp(const std::string& method, const std::string& paramsJson); // as the Java side would
    const std::vector<std::string>& receivedMessages() const { return m_received; }

private:
    void onMessageFromApp(const std::string& text);

    std::vector<std::string> m_received;
    std::string m_adsSnapshot { "{}" };
    std::vector<std::string> m_installed;
};

}
