/*
 * Keeps a list of ad networks for each of three formats, in priority order, and shows an ad
 * through the first network that is ready. init hooks the handler to the Java side's callbacks;
 * initializeAds asks the server for the networks and starts the Java ads module. The server's
 * answer fills the lists, or, when it fails, files in the cache folder fill those still empty.
 * setAdsCacheStatus then marks who is ready, and the show methods go by these marks. Requests,
 * readiness reports and messages to the Java side are skipped while the app is in the background.
 */
#include "src/ads/ads_handler.h"

#include "engine/base/format.h"
#include "engine/base/instance_slot.h"
#include "engine/base/text.h"
#include "engine/base/log.h"
#include "engine/services/file_utils.h"
#include "engine/services/property_list.h"
#include "src/bridge/native_bridge.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/server_answer_reading.h"
#include "src/delivery/server_contract.h"

#include <algorithm>
#include <cctype>

namespace raro::app {

namespace {

constexpr const char* kAdsPath = ServerContract::Path::ads;
// Each name is both a file's name in the cache folder, without .plist, and a name that listNamed
// must know; an unknown one is skipped.
constexpr const char* kLocalLists[] = { "Ads", "Videos", "Banners" };

// Where a network's readiness stands in the Java side's status map, by format. A null key means
// the format is not reported for that network, and its mark is then left alone. Names are lower
// case because the lists store them so and keysFor compares exactly.
struct StatusKeys {
    const char* name;
    const char* interstitial;
    const char* video;
    const char* banner;
};
constexpr StatusKeys kStatusKeys[] = {
    { "admob", "AdMobInterstitial", "AdMobVideo", "AdMobBanner" },
    { "facebookad", "FacebookAdInterstitial", nullptr, "FacebookAdBanner" },
    { "applovin", "AppLovinInterstitial", "AppLovinVideo", "AppLovinBanner" },
    { "unityads", "UnityAdsInterstitial", "UnityAdsVideo", "UnityAdsBanner" },
    { "startappad", "StartAppADInterstitial", "StartAppADVideo", "StartAppADBanner" },
    { "mopub", nullptr, nullptr, "MopubBanner" },
    { "vungle", "VungleInterstitial", "VungleVideo", nullptr },
    { "chartboost", "ChartboostInterstitial", "ChartboostVideo", nullptr },
    { "adcolony", "AdColonyInterstitial", nullptr, nullptr },
};

const StatusKeys* keysFor(const std::string& name)
{
    for (const auto& keys : kStatusKeys) {
        if (name == keys.name)
            return &keys;
    }
    return nullptr;
}

// Filters the server's answer only; a local Banners file is taken as it stands.
bool isBannerNetwork(const std::string& name)
{
    return std::find_if(std::begin(AdsHandler::kBannerNetworks), std::end(AdsHandler::kBannerNetworks),
                        [&](const char* banner) { return name == banner; })
        != std::end(AdsHandler::kBannerNetworks);
}

}

AdsHandler* AdsHandler::getInstance()
{
    return &sharedInstance<AdsHandler>(
        [] {
            auto* handler = new AdsHandler();
            // The shared slot's own reference, given back by the release below.
            handler->retain();
            return handler;
        },
        [](AdsHandler* handler) { handler->release(); }, [](AdsHandler& handler) { handler.init(); });
}

void AdsHandler::destroyInstance()
{
    endInstance<AdsHandler>();
}

bool AdsHandler::init()
{
    if (!Utility::isAppInForeGround)
        return false;
    // The bridge keeps its callbacks for the whole run; each reaches this handler only while it lives.
    using Handler = void (AdsHandler::*)(Node*, const Variant&);
    // The handlers take a Node first, but a bridge callback has none, so they get null.
    auto listen = [weak = m_weakFactory.getWeakPtr()](const char* name, Handler handler) {
        NativeBridge::listen(NativeBridge::Group::AdsSelector, name, [weak, handler](const Variant& v) {
            if (AdsHandler* self = weak.get())
                (self->*handler)(nullptr, v);
        });
    };
    namespace Callback = NativeBridge::Callback;
    listen(Callback::setAdsCacheStatus, &AdsHandler::setAdsCacheStatus);
    listen(Callback::adClosedCallback, &AdsHandler::adClosedCallback);
    listen(Callback::adStartedCallback, &AdsHandler::adStartedCallback);
    listen(Callback::adFailedCallback, &AdsHandler::adFailedCallback);
    return true;
}

void AdsHandler::initializeAds()
{
    if (!Utility::isAppInForeGround)
        return;
    loadServerData();
    // Asked again because loadServerData returns quietly in the background. The Java module is
    // initialized whether or not any network is known yet.
    if (Utility::isAppInForeGround)
        setupNativeBridge();
}

void AdsHandler::setupNativeBridge()
{
    if (Utility::isAppInForeGround)
        Utility::setupNativeBridge(NativeBridge::kModuleAdsClass, NativeBridge::kInitializeMethod, false);
}

void AdsHandler::loadServerData()
{
    if (!Utility::isAppInForeGround)
        return;
    // Bound through the weak factory, so the pending request does not keep this handler alive.
    m_transfers.add(httpDownloader::getInstance()->post(kAdsPath, httpDownloader::gameIdBody(), bindWeak(m_weakFactory, &AdsHandler::onHttpRequestCompleted)));
}

void AdsHandler::onHttpRequestCompleted(HttpClient*, HttpResponse* response)
{
    // An answer dropped in the background counts as a failed configuration, so that the next
    // main menu asks again instead of leaving the configuration empty for the whole run. A failed
    // answer neither wipes the configuration nor stops the retries.
    const std::optional<ServerAnswer> read = readServerAnswer(*response, {
        "Network Proiority Response Failed",
        [this] {
            Utility::ServerPrority = false;
            for (const char* list : kLocalLists) {
                std::string path = Utility::getCachepath() + list + ".plist";
                // Only a list with nothing in it is read from its file. If the videos are already
                // configured and the banners are not, Banners.plist is loaded and the videos stay
                // as they are.
                List* target = listNamed(list);
                if (target && target->empty() && FileUtils::shared().isFileExist(path))
                    loadParseLocalConfiguration(list, path);
            }
        },
        [] { Utility::ServerPrority = false; },
    });
    if (!read)
        return;
    const ServerAnswer& answer = *read;
    // Cleared only once an answer has been read, so that a second answer replaces the first
    // instead of adding duplicates.
    interstitialNetworks.clear();
    videoNetworks.clear();
    bannerNetworks.clear();
    // The answer has seven numbered slots. A slot whose priority comes out as 0 is not configured
    // and is skipped. With AdMob at 2 and Vungle at 1, the interstitial list after sorting is
    // vungle, admob.
    for (int i = 1; i <= 7; ++i) {
        std::string network = answer.getString(format(ServerContract::Field::network, i), "AdMob");
        std::string android = answer.getString(format(ServerContract::Field::android, i), "AdMob");
        const int32_t priority = leadingInt(android);
        if (priority == 0)
            continue;
        std::string name = toLowerCase(network);
        // Each list gets an object of its own, because isCached is kept per format: a network may
        // have an interstitial ready and no video. New objects start as not ready and wait for the
        // next status report.
        interstitialNetworks.push_back(RefPtr<AdNetworkModels>(new AdNetworkModels(name, priority)));
        videoNetworks.push_back(RefPtr<AdNetworkModels>(new AdNetworkModels(name, priority)));
        if (isBannerNetwork(name))
            bannerNetworks.push_back(RefPtr<AdNetworkModels>(new AdNetworkModels(name, priority)));
        Utility::ServerPrority = true;
    }
    sortAll();
    // Set here as well for an answer whose slots were all skipped: it was still read, and counts
    // as a configuration.
    Utility::ServerPrority = true;
}

AdsHandler::List* AdsHandler::listNamed(const std::string& listName)
{
    if (listName == "Ads")
        return &interstitialNetworks;
    if (listName == "Videos")
        return &videoNetworks;
    if (listName == "Banners")
        return &bannerNetworks;
    return nullptr;
}

bool AdsHandler::loadParseLocalConfiguration(const std::string& listName, const std::string& path)
{
    List* list = listNamed(listName);
    VariantMap file = PropertyList::readMapFromFile(path);
    auto results = file.find("results");
    // Checked before the list is cleared, so an unknown name or a file without results leaves the
    // networks in place.
    if (!list || results == file.end())
        return false;
    list->clear();
    for (const auto& entry : results->second.vectorRef()) {
        const VariantMap& fields = entry.mapRef();
        // An Android entry overrides the one for all platforms, even when it is 0. With all at 3
        // and Android at 0 the network is dropped; with no Android entry it gets 3.
        int32_t priority = valueOf(fields, "all").asInt();
        if (fields.count("Android"))
            priority = valueOf(fields, "Android").asInt();
        if (priority == 0)
            continue;
        list->push_back(RefPtr<AdNetworkModels>(new AdNetworkModels(toLowerCase(valueOf(fields, "Network").asString()), priority)));
    }
    sortAll();
    return true;
}

bool AdsHandler::comesBefore(const RefPtr<AdNetworkModels>& a, const RefPtr<AdNetworkModels>& b)
{
    // Smaller priorities first, 0 last: 1 comes before 3, and 5 before 0. Equal priorities, two
    // zeros included, give false both ways, as std::sort requires; their order among themselves is
    // not fixed.
    return a->priority != 0 && (b->priority == 0 || a->priority < b->priority);
}

void AdsHandler::sortAll()
{
    for (List* list : { &interstitialNetworks, &videoNetworks, &bannerNetworks })
        std::sort(list->begin(), list->end(), comesBefore);
}

void AdsHandler::setAdsCacheStatus(Node*, const Variant& status)
{
    // A report that arrives in the background is dropped, and the earlier marks stay.
    if (!Utility::isAppInForeGround)
        return;
    if (status.getType() != Variant::Type::Map) {
        Log::write("ads: a readiness status that is not a map was ignored");
        return;
    }
    const VariantMap& map = status.mapRef();
    // A report touches only the networks now in the lists. One that keysFor does not know keeps
    // its mark.
    for (auto& record : interstitialNetworks) {
        if (const StatusKeys* keys = keysFor(record->name); keys && keys->interstitial)
            record->isCached = valueOf(map, keys->interstitial).asBool();
    }
    for (auto& record : videoNetworks) {
        if (const StatusKeys* keys = keysFor(record->name); keys && keys->video)
            record->isCached = valueOf(map, keys->video).asBool();
    }
    // Banners report a map instead of a plain flag, since their size comes with it.
    for (auto& record : bannerNetworks) {
        const StatusKeys* keys = keysFor(record->name);
        if (!keys || !keys->banner)
            continue;
        // An entry that is not a map reads as not ready, of size zero.
        const VariantMap& banner = valueOf(map, keys->banner).mapRef();
        record->isCached = valueOf(banner, "cached").asBool();
        record->bannerWidth = valueOf(banner, "width").asFloat();
        record->bannerHeight = valueOf(banner, "height").asFloat();
    }
}

void AdsHandler::adClosedCallback(Node*, const Variant&) {}
void AdsHandler::adStartedCallback(Node*, const Variant&) {}
void AdsHandler::adFailedCallback(Node*, const Variant&) {}

// Sends the message for the first ready network and stops there. With priorities 1, 2 and 3 of
// which only 2 and 3 are ready, 2 is shown. When none is ready, or the list is empty, nothing is
// sent and the caller is not told.
void AdsHandler::show(List& list, const char* message)
{
    if (!Utility::isAppInForeGround)
        return;
    for (auto& record : list) {
        if (!record->isCached)
            continue;
        NativeBridge::sendToAdsModule(message, VariantMap { { NativeBridge::Param::network, record->name } });
        // A video is used up by showing it, so the next call moves on to the next ready network
        // until a new report arrives. With admob and vungle ready, in that order, two calls show
        // one each and a third shows nothing. The list is recognised by its address, so callers
        // must pass the member itself, not a copy.
        if (&list == &videoNetworks)
            record->isCached = false;
        return;
    }
}

void AdsHandler::showInterstitialAd() { show(interstitialNetworks, NativeBridge::Message::showInterstitialAd); }
void AdsHandler::showVideoAd() { show(videoNetworks, NativeBridge::Message::showVideoAd); }
void AdsHandler::showBannerAd() { show(bannerNetworks, NativeBridge::Message::showBannerAd); }

void AdsHandler::hideBannerAd()
{
    if (!Utility::isAppInForeGround)
        return;
    // Which network's banner is on screen is not recorded, so each ready one is told to hide.
    for (auto& record : bannerNetworks) {
        if (record->isCached)
            NativeBridge::sendToAdsModule(NativeBridge::Message::hideBannerAd, VariantMap { { NativeBridge::Param::network, record->name } });
    }
}

void AdsHandler::updateAdsCacheStatus()
{
    // Only sends the request. The marks do not change until a report reaches setAdsCacheStatus.
    if (Utility::isAppInForeGround)
        NativeBridge::sendToAdsModule(NativeBridge::Message::updateAdsCacheStatus, Variant());
}

bool AdsHandler::_hasFilledNetwork(const List& list) const
{
    // False for an empty list. It reads the marks as they are, in the background too.
    return std::any_of(list.begin(), list.end(), [](const auto& record) { return record->isCached; });
}

}
