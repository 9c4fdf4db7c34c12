/*
 * Holds the server and store hosts and builds the store page addresses from them. Each host starts
 * from a build setting and can be replaced at run time; both routes pass through the same slash
 * trimming, so a path that begins with '/' can be appended directly.
 */
#include "src/core/app_config.h"

#include "engine/base/format.h"

#ifndef RARO_SERVER_URL
#define RARO_SERVER_URL "http://127.0.0.1:8080"
#endif
#ifndef RARO_STORE_URL
#define RARO_STORE_URL "http://127.0.0.1:8081"
#endif
#ifndef RARO_DEVELOPER_ACCOUNT
#define RARO_DEVELOPER_ACCOUNT "Stridewell"
#endif

namespace raro::app {

namespace {
std::string withoutTrailingSlash(std::string url)
{
    // Removes every trailing slash, so "host//" becomes "host"; the empty check ends the loop when
    // the text is nothing but slashes.
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

std::string& serverUrl()
{
    // Initialised on the first call and handed out by reference, so a setter's assignment also
    // shows through references obtained earlier.
    static std::string url = withoutTrailingSlash(RARO_SERVER_URL);
    return url;
}

std::string& storeUrl()
{
    static std::string url = withoutTrailingSlash(RARO_STORE_URL);
    return url;
}
}

const std::string& AppConfig::serverBaseUrl() { return serverUrl(); }
const std::string& AppConfig::storeBaseUrl() { return storeUrl(); }

const std::string& AppConfig::developerAccount()
{
    static const std::string account = RARO_DEVELOPER_ACCOUNT;
    return account;
}

void AppConfig::setServerBaseUrl(const std::string& url) { serverUrl() = withoutTrailingSlash(url); }
void AppConfig::setStoreBaseUrl(const std::string& url) { storeUrl() = withoutTrailingSlash(url); }

std::string AppConfig::developerPageUrl()
{
    return format("%s/store/apps/developer?id=%s&hl=en", storeBaseUrl(), developerAccount());
}

std::string AppConfig::appPageUrl()
{
    return format("%s/store/apps/details?id=%s&hl=en", storeBaseUrl(), kStorePackage);
}

}

namespace raro::app {

std::string AppConfig::appUpdateUrl()
{
    return format("%s/store/apps/details?id=%s", storeBaseUrl(), kStorePackage);
}

}
