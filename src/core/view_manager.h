// ViewManager: starts the first scene, runs the start-up sequence of the server-backed services,
// loads the content pack's sprite sheets and answers questions about the running scene.
// Static operations only; main thread only.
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

    static void showScene();             // runs the loading screen as the first scene
    static void initmethods();           // the start-up sequence, while the app is in the foreground
    static void isserverLoadedData();    // the sequence again, only after a server configuration failed
    static void updateStoreChecker();    // the store-version check
    static void loadSpriteSheets();      // all twelve sheets; then isSpriteSheetsLoaded, found or not
    static Node* getPopupLayer();        // the running scene's child named popupLayerName; null when none
    static bool isMainMenuSceneLoaded(); // the running scene is the main menu

private:
    static void runStartupSequence();
};

}
