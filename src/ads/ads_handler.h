// AdsHandler: the per-format waterfalls of ad networks, ordered by the priorities the maker's
// server sends, their readiness as the Java ad module reports it, and the messages that ask the
// module to show the ad of the first ready network. Every operation does nothing while the app
// is in the background.
#pragma once

#include "engine/base/weak_ptr.h"
#include "engine/base/variant.h"
#include "engine/services/http_client.h"
#include "src/ads/ad_network_models.h"

#include <string>
#include <vector>

namespace raro {
class Node;
}

namespace raro::app {

class AdsHandler : public RefCounted {
public:
    using List = std::vector<RefPtr<AdNetworkModels>>;
    static constexpr const char* kBannerNetworks[] = { "admob", "facebookad", "applovin", "mopub", "unityads", "startappad" };

    static AdsHandler* getInstance();
    static void destroyInstance();

    bool init();
    void initializeAds();
    void setupNativeBridge();
    void loadServerData();
    void onHttpRequestCompleted(HttpClient* client, HttpResponse* response);
    // Rebuilds the named list ("Ads", "Videos", "Banners") from a local property list; false
    // (nothing changed) when the file has no "results".
    bool loadParseLocalConfiguration(const std::string& listName, const std::string& path);

    void setAdsCacheStatus(Node* sender, const Variant& status);
    void adClosedCallback(Node* sender, const Variant& params);
    void adStartedCallback(Node* sender, const Variant& params);
    void adFailedCallback(Node* sender, const Variant& params);

    void showInterstitialAd();
    void showVideoAd();
    void showBannerAd();
    void hideBannerAd();
    void updateAdsCacheStatus();

    bool _hasFilledNetwork(const List& list) const;
    bool isInterstitialFill() const { return _hasFilledNetwork(interstitialNetworks); }
    bool isVideoAdFill() const { return _hasFilledNetwork(videoNetworks); }
    bool isBannerFill() const { return _hasFilledNetwork(bannerNetworks); }

    // Waterfall order: a before b when a's priority is not 0 and (b's is 0 or a's is smaller).
    static bool comesBefore(const RefPtr<AdNetworkModels>& a, const RefPtr<AdNetworkModels>& b);

    List interstitialNetworks;
    List videoNetworks;
    List bannerNetworks;

private:
    AdsHandler() = default;
    void sortAll();
    List* listNamed(const std::string& listName);
    void show(List& list, const char* message);

    // Its requests still under way when it goes are cancelled.
    HttpClient::Owned m_transfers;
    // Bridge messages and answers that arrive after destroyInstance find no handler.
    WeakPtrFactory<AdsHandler> m_weakFactory { this }; // last member
};

}
