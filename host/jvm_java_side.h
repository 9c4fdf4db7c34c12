// The Java side of java/ in a Java machine inside raro-sim (raro-sim --java jvm): the jar in a
// class loader of its own, reached through the native interface (engine/services/jni_java.h).
#pragma once

#include "host/java_side.h"

#include <string>
#include <vector>

namespace raro::sim {

class JvmJavaSide final : public JavaSide {
public:
    Result<void> install() override;
    void sendToApp(const std::string& method, const std::string& paramsJson) override;
};

// Starts the Java machine (once a process; later calls plug it in again) with the app's jar and
// any more jars (the tests' own classes) in the app's class loader; the reason when it cannot.
Result<void> startJavaMachine(const std::vector<std::string>& moreJars, bool checkJni);

}
