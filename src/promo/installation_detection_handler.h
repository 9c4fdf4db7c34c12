// InstallationDetectionHandler: asks the Java side which promoted apps are installed.
#pragma once

namespace raro::app {

class InstallationDetectionHandler {
public:
    // Starts the Java installed-app module: its static no-argument "initialize".
    static void initialize();
};

}
