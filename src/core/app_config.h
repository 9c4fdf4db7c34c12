// The app's configuration that is not content: fixed identity values and the hosts it talks to.
// The hosts and the developer account are build settings (CMake cache variables); the desktop
// host may override the hosts at start.
#pragma once

#include <string>

namespace raro::app {

class AppConfig {
public:
    static constexpr const char* kGameId = "14";
    static constexpr const char* kAppVersion = "2.1.5";
    static constexpr const char* kStorePackage = "com.stridewell.flexora";

    static const std::string& serverBaseUrl();   // no trailing '/'
    static const std::string& storeBaseUrl();    // no trailing '/'
    static const std::string& developerAccount();
    static void setServerBaseUrl(const std::string& url);
    static void setStoreBaseUrl(const std::string& url);

    // Store pages: the maker's developer page and the app's own details page.
    static std::string developerPageUrl();
    static std::string appPageUrl();
    // The app's details page as the update offer opens it.
    static std::string appUpdateUrl();
};

}
