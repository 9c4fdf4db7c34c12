/*
 * Asks the server about app and pack versions, reports the user's presence, and acts on the
 * answers. Each request goes through post(), which ties it to a handler that runs later, so the
 * request methods return before anything is known. A newer pack version starts a download, a newer
 * app version brings up a popup, and a failed presence report marks the connection as lost, which
 * the loading screen reads. updateResouceData() works without the server, taking the pack version
 * from the file on disk.
 */
#include "src/delivery/update_version.h"

#include "engine/base/console.h"
#include "engine/base/format.h"
#include "engine/base/instance_slot.h"
#include "engine/services/property_list.h"
#include "engine/services/url_opener.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/pack_version.h"
#include "src/delivery/server_answer_reading.h"
#include "src/delivery/server_contract.h"
#include "src/popups/popup_factory.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace raro::app {

namespace {
constexpr const char* kStorePath = ServerContract::Path::storeVersion;
constexpr const char* kLevelPath = ServerContract::Path::levelUpdate;
constexpr const char* kUserInsertPath = ServerContract::Path::userInsert;
constexpr const char* kActivePath = ServerContract::Path::activeUsers;
constexpr const char* kInactivePath = ServerContract::Path::inactiveUser;
}

// The handler is bound through m_weakFactory instead of a plain pointer to this object, since an
// answer can come after destroyInstance(). The transfer is kept in m_transfers.
void UpdateVersion::post(const char* path, const std::string& body, AnswerHandler handler)
{
    m_transfers.add(httpDownloader::getInstance()->post(path, body, bindWeak(m_weakFactory, handler)));
}

UpdateVersion* UpdateVersion::getInstance()
{
    return &sharedInstance<UpdateVersion>([] { return new UpdateVersion(); }, [](UpdateVersion* instance) { delete instance; });
}

void UpdateVersion::destroyInstance()
{
    endInstance<UpdateVersion>();
}

// True means that the question was sent, not that an update is needed; in the background nothing
// is sent. onStoreVersion() deals with the answer.
bool UpdateVersion::checkStoreUpdateNeeded()
{
    if (!Utility::isAppInForeGround)
        return false;
    const auto value = httpDownloader::formValue;
    post(kStorePath, format("gameId=%s&versionNo=%s", value(AppConfig::kGameId), value(AppConfig::kAppVersion)), &UpdateVersion::onStoreVersion);
    return true;
}

// Sends the stored pack version along, but the decision to download is made in onLevelVersion().
// As above, the result only tells whether the request went out.
bool UpdateVersion::checkLevelUpdateNeeded()
{
    if (!Utility::isAppInForeGround)
        return false;
    const auto value = httpDownloader::formValue;
    post(kLevelPath,
         format("gameId=%s&versionNo=%s&levelNo=%d", value(AppConfig::kGameId), value(Utility::getstringDefaults(PrefKey::localVesrionNo)),
                kLevelNumber),
         &UpdateVersion::onLevelVersion);
    return true;
}

bool UpdateVersion::userupdate()
{
    if (!Utility::isAppInForeGround)
        return false;
    const auto value = httpDownloader::formValue;
    post(kUserInsertPath, format("gameId=%s&usrname=%s&gender=%s", value(AppConfig::kGameId), value(kUserName), value(kGender)),
         &UpdateVersion::onUserInsert);
    return true;
}

// Has no foreground check, unlike the three requests above, so it is sent whatever state the app
// is in.
void UpdateVersion::useractive()
{
    post(kActivePath, httpDownloader::gameIdBody(), &UpdateVersion::onUserActive);
}

void UpdateVersion::userinactive()
{
    post(kInactivePath, httpDownloader::gameIdBody(), &UpdateVersion::onUserInactive);
}

void UpdateVersion::onStoreVersion(HttpClient*, HttpResponse* response)
{
    if (response->getResponseCode() != 200) {
        Console::print("Buffer error on store update without Response");
        return;
    }
    std::string body = httpDownloader::responseText(*response);
    // Only the first character counts: "1" and "10" both raise the alert, while an empty body or
    // one that starts with a space does not.
    if (!body.empty() && body.front() == '1')
        showUpdateAlert();
}

void UpdateVersion::showUpdateAlert()
{
    // The alert needs the main menu's popup layer. Without the menu nothing is shown, and the flag
    // is set to true instead.
    if (!ViewManager::isMainMenuSceneLoaded()) {
        Utility::m_isfirstload = true;
        return;
    }
    if (NormalPopup* popup = PopupFactory::createVersionUpdatePopup(ViewManager::getPopupLayer())) {
        popup->buttonCallback = [](NormalPopup::PressedButtonType pressed) {
            if (pressed == NormalPopup::PressedButtonType::Positive)
                UrlOpener::open(AppConfig::appUpdateUrl());
        };
    }
    // Cleared even when the factory gave no popup.
    Utility::m_isfirstload = false;
}

void UpdateVersion::onLevelVersion(HttpClient*, HttpResponse* response)
{
    // Read in the background too: a newer pack is downloaded whenever its answer comes.
    const std::optional<ServerAnswer> read = readServerAnswer(*response, { "LEVEL UPDATE Failed Response", nullptr, nullptr });
    if (!read)
        return;
    const ServerAnswer& answer = *read;
    // Versions are compared as numbers, not as text. An empty local version reads as 0, so any
    // server version above 0 starts a download. An answer without "version" gives "Unknown", which
    // also reads as 0, so a local version of 0 or more stays. Equal versions download nothing.
    auto local = static_cast<float>(std::atof(Utility::getstringDefaults(PrefKey::localVesrionNo).c_str()));
    auto server = static_cast<float>(std::atof(answer.getString("version", "Unknown").c_str()));
    // "isDownloadsuccess" stays as it is until the new archive has been checked and the old pack
    // is removed: a download that fails leaves the old pack usable, and the next start tries again.
    if (local < server)
        httpDownloader::getInstance()->downloadFileToFolder(Utility::kFolderName);
}

void UpdateVersion::onUserInsert(HttpClient*, HttpResponse* response)
{
    if (response->getResponseCode() != 200)
        Console::print("User Update Failed Response");
}

void UpdateVersion::onUserActive(HttpClient*, HttpResponse* response)
{
    if (response->getResponseCode() == 200) {
        Utility::isNetActive = true;
        return;
    }
    // Progressbar::watchDownload() reads this flag and, while no pack is present, shows its
    // connection notice. isNetActive keeps its earlier value here.
    Utility::isInternetConnected = false;
    Console::print("User Update Failed Response");
}

void UpdateVersion::onUserInactive(HttpClient*, HttpResponse* response)
{
    if (response->getResponseCode() != 200)
        Console::print("User inactive Failed Response");
}

// Brings the stored version in line with the pack on disk. When the file lists no results, it
// returns false and leaves the stored value alone. When results exist but none fits this platform,
// an empty version is stored and true returned, which onLevelVersion() then reads as 0.
bool UpdateVersion::updateResouceData()
{
    VariantMap file = PropertyList::readMapFromFile(Utility::getCachepath() + kPackVersionFile);
    std::string version;
    if (!packVersionOf(file, version))
        return false;
    Utility::stringDefaults(PrefKey::localVesrionNo, version);
    return true;
}

}
