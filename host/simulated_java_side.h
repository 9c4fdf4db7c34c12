// The Java side simulated in C++ (raro-sim --java sim), on the frame thread.
#pragma once

#include "host/java_side.h"

namespace raro::sim {

class SimulatedJavaSide final : public JavaSide {
public:
    Result<void> install() override;
    void sendToApp(const std::string& method, const std::string& paramsJson) override;

private:
    void onMessageFromApp(const std::string& text);
};

}
