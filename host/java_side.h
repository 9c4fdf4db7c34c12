// The Java side raro-sim runs the app against: the app's Java modules as classes the direct call
// can reach, and the Java end of the message bridge. Messages the app sends arrive there; answers
// go back through the bridge's incoming queue, so they reach the app in a later frame.
//
// Two stand in for the phone's: the simulation in C++ (sim) and the Java sources of java/ in a
// Java machine inside raro-sim (jvm, where the build found a JDK). Both behave alike, so a flow
// gives the same trace with either.
#pragma once

#include "engine/base/result.h"

#include <memory>
#include <string>
#include <vector>

namespace raro::sim {

class JavaSide {
public:
    virtual ~JavaSide() = default;

    // The ad module's readiness snapshot (a JSON object, the status map of "setAdsCacheStatus"),
    // sent after "initialize", after every show message and on "updateAdsCacheStatus"; "{}"
    // (nothing ready) unless set.
    void setAdsSnapshot(const std::string& json) { m_adsSnapshot = json; }
    // The Android packages the installed-app module reports installed; each "isGameInstalled"
    // is answered on the next frame with "isGameInstalledStatus" {"isInstalled", "packageName"}.
    void setInstalledPackages(std::vector<std::string> packages) { m_installed = std::move(packages); }
    // Attaches the environment, registers the modules, plugs the bridge; the reason when it cannot.
    virtual Result<void> install() = 0;
    virtual void sendToApp(const std::string& method, const std::string& paramsJson) = 0; // as the Java side would

protected:
    std::string m_adsSnapshot { "{}" };
    std::vector<std::string> m_installed;
};

// The names --java takes, and the one used without it: jvm where the build has it.
bool hasJvmJavaSide();
const char* defaultJavaSide();
// The Java side of that name; null for an unknown name or jvm in a build without it.
std::unique_ptr<JavaSide> makeJavaSide(const std::string& name);

}
