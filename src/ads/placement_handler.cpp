/*
 * Keeps a table of placements keyed by lower-case name, fills it from a local property list and
 * then lets the server's answer overwrite the placements already there. A hit from a screen goes
 * from showPlacementAt to _checkAndShowPlacementAt, which advances the counter shared through
 * Utility, asks canRunPlacement whether full-screen ads are due and passes the result to
 * AdsHandler. The local list has to be loaded before the answer is merged, because the server can
 * change a placement but not create one.
 */
#include "src/ads/placement_handler.h"

#include "engine/base/format.h"
#include "engine/base/instance_slot.h"
#include "engine/base/text.h"
#include "engine/services/property_list.h"
#include "src/ads/ads_handler.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/server_answer_reading.h"
#include "src/delivery/server_contract.h"

#include <algorithm>
#include <cctype>

namespace raro::app {

namespace {

constexpr const char* kPlacementsPath = ServerContract::Path::placements;

}

bool PlacementModel::isFlagActiveForCurrentPlatform(const std::string& flag)
{
    // Lower-casing first makes the search ignore case: "iOS,Android" becomes "ios,android" and
    // matches on "android", while "iOS" holds none of the three words and gives false.
    std::string lower = toLowerCase(flag);
    return lower.find("all") != std::string::npos || lower.find("android") != std::string::npos
        || lower.find("amazon") != std::string::npos;
}

PlacementHandler* PlacementHandler::getInstance()
{
    return &sharedInstance<PlacementHandler>([] { return new PlacementHandler(); }, [](PlacementHandler* instance) { delete instance; });
}

void PlacementHandler::destroyInstance()
{
    endInstance<PlacementHandler>();
}

PlacementModel* PlacementHandler::lookUp(const std::string& name)
{
    // operator[] inserts a null entry for an unknown name, so callers test the result before using
    // it. The table's size, which the kMinimumNames checks read, therefore also counts names that
    // were merely looked up.
    return m_placements[name].get();
}

void PlacementHandler::initializePlacement()
{
    if (!Utility::isAppInForeGround)
        return;
    // The local table goes in before the request is sent, so that the names in the answer find
    // placements to update.
    loadPlacementConfig();
    loadServerData();
}

void PlacementHandler::loadPlacementConfig()
{
    if (!Utility::isAppInForeGround)
        return;
    VariantMap root = PropertyList::readMapFromFile(Utility::getCachepath() + kLocalFile);
    parsePlacementConfig(root);
}

void PlacementHandler::parsePlacementConfig(VariantMap& root)
{
    for (const auto& element : valueOf(root, "results").vectorRef()) {
        const VariantMap& fields = element.mapRef();
        RefPtr<PlacementModel> placement = placementFromConfig(fields);
        // An element without an active flag is not stored, so a server update for that name finds
        // no placement. When a name occurs twice with active flags, the later element replaces the
        // earlier one.
        if (placement->isUselessObject())
            continue;
        m_placements[configName(fields)] = placement;
    }
}

RefPtr<PlacementModel> PlacementHandler::placementFromConfig(const VariantMap& fields)
{
    RefPtr<PlacementModel> placement(new PlacementModel());
    placement->showInterstitial = PlacementModel::isFlagActiveForCurrentPlatform(valueOf(fields, "Interstitial").asString());
    placement->showVideo = PlacementModel::isFlagActiveForCurrentPlatform(valueOf(fields, "VideoAd").asString());
    placement->showBanner = PlacementModel::isFlagActiveForCurrentPlatform(valueOf(fields, "Banner").asString());
    placement->screenCount = valueOf(fields, "ScreenCount").asInt();
    return placement;
}

std::string PlacementHandler::configName(const VariantMap& fields)
{
    // Keys must be in lower case because lookups are: showPlacementAt("OnEnter") searches for
    // "onenter".
    return toLowerCase(valueOf(fields, "Placement").asString());
}

void PlacementHandler::loadServerData()
{
    if (!Utility::isAppInForeGround)
        return;
    m_transfers.add(httpDownloader::getInstance()->post(kPlacementsPath, httpDownloader::gameIdBody(), bindWeak(m_weakFactory, &PlacementHandler::onHttpRequestCompleted)));
}

void PlacementHandler::onHttpRequestCompleted(HttpClient*, HttpResponse* response)
{
    // An answer dropped in the background counts as a failed configuration, so that the next
    // main menu asks again instead of leaving the configuration empty for the whole run.
    const auto failed = [] { Utility::ServerPrority = false; };
    const std::optional<ServerAnswer> read = readServerAnswer(*response, { "Palacements Response Failed", failed, failed });
    if (!read)
        return;
    const ServerAnswer& answer = *read;
    for (int i = 1; i <= 7; ++i) {
        // The single space is the fallback for an absent field. It holds no platform word, so an
        // absent flag switches that format off instead of leaving the local value in place.
        std::string count = answer.getString(format(ServerContract::Field::screenCount, i), " ");
        bool updated = updatePlacements(answer.getString(format(ServerContract::Field::placement, i), " "), answer.getString(format(ServerContract::Field::interstitial, i), " "),
                                        answer.getString(format(ServerContract::Field::banner, i), " "), answer.getString(format(ServerContract::Field::videoAd, i), " "),
                                        leadingInt(count));
        Utility::ServerPrority = updated;
    }
}

bool PlacementHandler::updatePlacements(const std::string& name, const std::string& interstitial, const std::string& banner,
                                        const std::string& video, int32_t screenCount)
{
    PlacementModel* placement = lookUp(toLowerCase(name));
    if (!placement)
        return false;
    // The placement in the table is changed in place, so the next hit uses the new values. All
    // three flags may become inactive here; the entry stays, and its hits still count and hide the
    // banner.
    placement->showInterstitial = PlacementModel::isFlagActiveForCurrentPlatform(interstitial);
    placement->showBanner = PlacementModel::isFlagActiveForCurrentPlatform(banner);
    placement->showVideo = PlacementModel::isFlagActiveForCurrentPlatform(video);
    placement->screenCount = screenCount;
    return true;
}

void PlacementHandler::showPlacementAt(const std::string& name)
{
    std::string lower = toLowerCase(name);
    // A hit without a network connection ends here and does not advance the counter.
    if (!Utility::isNetActive)
        return;
    getInstance()->_checkAndShowPlacementAt(lower);
}

void PlacementHandler::_showPlacementAt(const std::string& name)
{
    _checkAndShowPlacementAt(name);
}

void PlacementHandler::_checkAndShowPlacementAt(const std::string& name)
{
    if (!Utility::isAppInForeGround || name.empty() || m_placements.size() < kMinimumNames)
        return;
    PlacementModel* placement = lookUp(name);
    if (!placement)
        return;
    // The hit is counted before the test, so it can be the one that fires. With a screen count of
    // 3 and the counter at 0, hits one and two leave it at 1 and 2, and the third makes it 3 and
    // fires. Unknown names returned above and are not counted.
    increaseScreenCount();
    if (canRunPlacement(name)) {
        // Whether to fire was decided once, before either reset, so a placement with both formats
        // active asks for both on the same hit. The counter goes back to 0 only when a full-screen
        // format is active; hits on a banner-only placement keep adding to it and bring other
        // placements closer to firing.
        if (placement->showInterstitial) {
            Utility::screensChangedCount = 0;
            AdsHandler::getInstance()->showInterstitialAd();
        }
        if (placement->showVideo) {
            Utility::screensChangedCount = 0;
            AdsHandler::getInstance()->showVideoAd();
        }
    }
    if (placement->showBanner)
        AdsHandler::getInstance()->showBannerAd();
    else
        AdsHandler::getInstance()->hideBannerAd();
}

bool PlacementHandler::canRunPlacement(const std::string& name)
{
    if (!Utility::isAppInForeGround || name.empty() || m_placements.size() < kMinimumNames)
        return false;
    // This name ignores the counter. It still needs a placement in the table to show something,
    // since _checkAndShowPlacementAt returns earlier when the lookup gives null.
    if (name == "onexit")
        return true;
    PlacementModel* placement = lookUp(name);
    return placement && Utility::screensChangedCount >= placement->screenCount;
}

void PlacementHandler::increaseScreenCount()
{
    ++Utility::screensChangedCount;
}

}
