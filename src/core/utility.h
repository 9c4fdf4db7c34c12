// Utility: the app's process-wide state and its stored preferences. Every screen is a fresh scene,
// so what must survive a move travels in these globals; what must survive a relaunch is kept in
// the engine's key-value store under the keys below. Main thread only; plain variables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace raro {
class Layer;
}

namespace raro::app {

// Stored preference keys, exactly as they are kept on the device.
namespace PrefKey {
constexpr const char* isDownloadsuccess = "isDownloadsuccess"; // bool: a complete pack is installed
constexpr const char* AND_Version = "AND_Version";             // float: generation of the installed pack
constexpr const char* localVesrionNo = "localVesrionNo";       // string: version of the installed pack
constexpr const char* Gender = "Gender";                       // string: "Male" or "Female"
constexpr const char* Age = "Age";                             // string: "Teenage", "Adult" or "Oldage"
constexpr const char* XP = "XP";                               // string: experience level; empty until onboarding ends
constexpr const char* FirstFun = "FirstFun";                   // bool: first-run mark, true when absent
constexpr const char* isMoresuccess = "isMoresuccess";         // bool: the more-apps list was received once
}

class Utility {
public:
    // Global state, with its initial values. " " strings start as one space.
    static bool isAppInForeGround;
    static bool m_isfirstload;
    static bool ServerPrority;
    static bool isInternetConnected;
    static bool isNetActive;
    static bool isZipError;
    static bool isSpriteSheetsLoaded;
    static bool MoreApps;
    static int32_t screensChangedCount;
    static std::string popupLayerName;
    static std::string resourceTYPE;
    static std::string CateName;
    static std::string subCateName;
    static std::string ineerCateName;
    static int32_t btncount;
    static bool boolcond;
    static std::vector<std::string> _eximgString;
    static std::vector<int32_t> actionid;
    static std::string prewvalue;
    static int32_t imgsnumber;
    // Where in _eximgString the exercise being previewed stands, so that a title listed twice steps
    // from the copy that was opened; -1 when no list position was handed over.
    static int32_t previewPosition;

    // Stored preferences. Absent values read as false, "" and, for isFirstRun, true.
    static void setboolDefaults(const char* key, bool value);
    static bool getboolDefaults(const char* key);
    static void stringDefaults(const char* key, const std::string& value);
    static std::string getstringDefaults(const char* key);
    static void setInitialValueForKey(const char* key, const char* value);
    static std::string getInitialValueForKey(const char* key);
    static void setFirstRunKey(bool value);
    static bool isFirstRun();

    // The folder that holds the unpacked content pack: writable path + "Raro/".
    static std::string getCachepath();
    // Routes key releases heard on the layer (scene-graph priority) to its onKeyReleased handler.
    static void setBackKeyboardEnabled(Layer* layer);
    // Calls a no-argument Java method by class path; missing class or method: nothing happens.
    static void setupNativeBridge(const std::string& classPath, const std::string& methodName, bool isStatic);

    static constexpr const char* kFolderName = "Raro";
};

}
