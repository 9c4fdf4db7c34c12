// InstallationDetectionHandler: asks the Java side which promoted apps are installed and drops
// them from the catalogue. The answer handler is registered on first use of the singleton, so it
// is in place before the first question goes out. The catalogue asks, so it is the catalogue's
// drop that AppHost hands down here (setInstalledAppDrop), not an include of it.
#pragma once

#include "engine/base/variant.h"
#include "engine/base/weak_ptr.h"

#include <string>
#include <string_view>

namespace raro {
class Node;
}

namespace raro::app {

class InstallationDetectionHandler {
public:
    static InstallationDetectionHandler* getInstance();
    static void destroyInstance();
    virtual ~InstallationDetectionHandler() = default;

    // Starts the Java installed-app module: its static no-argument "initialize".
    static void initialize();
    // Sends "isGameInstalled" with {"packageName": packageName}; returns at once.
    void checkIsGameInstalled(std::string_view packageName);
    // The answer: when "isInstalled" is true, every catalogue entry whose Android package equals
    // "packageName" byte for byte is removed.
    void isGameInstalledStatus(Node* node, const Variant& params);

    using InstalledAppDrop = void (*)(const std::string& packageName);
    // Set once at start; the same call for the whole process, so nothing resets it.
    static void setInstalledAppDrop(InstalledAppDrop drop);

private:
    // An answer that arrives after destroyInstance finds no handler.
    WeakPtrFactory<InstallationDetectionHandler> m_weakFactory { this }; // last member
};

}
