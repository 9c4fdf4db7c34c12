// ViewManager: starts the first scene, runs the start-up sequence of the server-backed services,
// loads the content pack's sprite sheets and answers questions about the running scene.
// Static operations only; main thread only. The services it starts live above core/: AppHost hands
// their calls down once at start (setStartUpHooks), so core/ includes none of them.
#pragma once

#include <array>

namespace raro {
class Node;
}

namespace raro::app {

class ViewManager {
public:
    // The sprite sheets of the content pack, in loading order.
    static constexpr std::array<const char*, 12> kSpriteSheets = {
        "INNER-0.plist", "INNER-1.plist", "INNER-2.plist", "INNER-3.plist", "INNER-4.plist", "INNER-5.plist",
        "INNER-6.plist", "INNER-7.plist", "internal-1.plist", "load-2.plist", "load-1.plist", "UpdatePopup_1.plist",
    };

    // What the start-up asks of the services above core/.
    struct StartUpHooks {
        void (*pingUserActive)() = nullptr;    // the user-active ping
        void (*startServices)() = nullptr;     // placements, content check, installed-app module, ads
        void (*checkStoreVersion)() = nullptr; // the store-version check
        void (*startPromotion)() = nullptr;    // the more-apps catalogue
    };
    // Set once at start; the same calls for the whole process, so nothing resets them.
    static void setStartUpHooks(const StartUpHooks& hooks);

    static void showScene();             // runs the loading screen as the first scene
    static void initmethods();           // the start-up sequence, while the app is in the foreground
    static void isserverLoadedData();    // the sequence again, only after a server configuration failed
    static void updateStoreChecker();    // the store-version check
    static void loadSpriteSheets();      // all twelve sheets; then isSpriteSheetsLoaded, found or not
    static Node* getPopupLayer();        // the running scene's child named popupLayerName; null when none
    static bool isMainMenuSceneLoaded(); // the running scene is the main menu
    static void startPromotion();        // the more-apps catalogue, as the loading screen leaves

private:
    static void runStartupSequence();
};

}
