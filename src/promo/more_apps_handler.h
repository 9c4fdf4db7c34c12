// MoreAppsHandler: the catalogue of the maker's other apps. Once per run, after the content pack
// is ready, it asks the server whether promotion is on; if so it downloads the apps' pictures and
// the catalogue, keeps the enabled entries in priority order and asks the installed-app detection
// to drop the apps the device already has.
#pragma once

#include "engine/base/weak_ptr.h"
#include "engine/services/http_client.h"
#include "src/delivery/server_contract.h"
#include "src/promo/more_apps_model.h"

#include <string>
#include <string_view>
#include <vector>

namespace raro::app {

class MoreAppsHandler : public RefCounted {
public:
    static constexpr const char* kPicturesArchive = "moreapps.zip"; // never the content pack's "data.zip"
    static constexpr const char* kPicturesPathFormat = ServerContract::kPicturesPathFormat;

    static MoreAppsHandler* getInstance();
    static void destroyInstance();

    void initializeMoreapps();
    void moreappsenabled();
    void onmoreappsRequestCompleted(HttpClient* client, HttpResponse* response);
    void loadServerData();
    void onHttpRequestCompleted(HttpClient* client, HttpResponse* response);
    void loadImagezip(const std::string& url);
    // On return to the foreground: asks again for a switch or catalogue answer that arrived while
    // the app was in the background and was dropped.
    void askAgainWhatWasDropped();
    bool updateMoreapps(std::string_view andPack, std::string_view iosPack, std::string_view appName, std::string_view imagePath,
                        std::string_view oneLink, int priority, int enable);
    static void readZipandExtract();

    // Removes every entry whose Android package is exactly this one, keeping the others' order.
    void removeEntriesWithPackage(const std::string& andPack);
    // Order: a before b when a's priority is not 0 and (b's is 0 or a's is smaller).
    static bool comesBefore(const RefPtr<MoreAppsModel>& a, const RefPtr<MoreAppsModel>& b);

    std::vector<RefPtr<MoreAppsModel>> catalogue;

private:
    MoreAppsHandler() = default;
    void requestCatalogue();

    bool switchAnswerDropped { false };
    bool catalogueAnswerDropped { false };
    // Its requests and pictures download still under way when it goes are cancelled.
    HttpClient::Owned m_transfers;
    // Answers that arrive after destroyInstance find no handler.
    WeakPtrFactory<MoreAppsHandler> m_weakFactory { this }; // last member
};

}
