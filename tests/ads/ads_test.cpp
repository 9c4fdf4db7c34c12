/*
 * Checks, against a loopback server and a writable content pack, how ad networks and placements
 * are configured and which bridge messages they lead to. A test sets a server answer or writes a
 * local plist, lets the handler load it, then compares the handler's lists or table, or the
 * messages an event recorder caught. The handlers are process-wide instances, and Utility holds
 * flags and a screen counter that both share, so the order of steps inside a test matters: answer
 * before request, request before settling, readiness before showing. The placement tests build on
 * the ad fixture, because a placement can only show what a ready network offers.
 */
#include "engine/scene/scene_runner.h"
#include "engine/base/instance_slot.h"
#include "engine/services/http_client.h"
#include "engine/services/message_bridge.h"
#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/server_contract.h"
#include "src/screens/main_menu.h"
#include "tests/support/content_world.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
using namespace raro::app;

namespace {

// Fixture for both groups of tests. Its helpers turn records and messages into short strings such
// as "admob:1" or "showVideoAd admob", so one comparison covers content and order together.
class AdsTest : public ::testing::Test {
protected:
    // Loads the ad configuration from a server answer.
    AdsHandler* configure(const std::string& answer, int status = 200)
    {
        // The answer has to be in place before the request goes out, and settling comes before the
        // return, so callers read lists that already reflect the answer.
        server.setAnswer(ServerPath::ads, { status, answer });
        AdsHandler* ads = AdsHandler::getInstance();
        ads->loadServerData();
        server.settle();
        return ads;
    }

    // Keeps the list's own order, so a comparison also checks the sorting: priorities 2 and 1 must
    // come out as 1, then 2.
    static std::vector<std::string> describe(const AdsHandler::List& list)
    {
        std::vector<std::string> out;
        for (const auto& record : list)
            out.push_back(record->name + ":" + std::to_string(record->priority));
        return out;
    }

    // The ad messages sent, as "method network".
    static std::vector<std::string> sent(const test::EventRecorder& events)
    {
        std::vector<std::string> out;
        for (const auto& message : events.named("bridge_out")) {
            const VariantMap& params = message.fields.at("params").mapRef();
            // A message without a network parameter is listed by its method name alone, so it
            // still shows up in a comparison instead of being lost.
            auto network = params.find("network");
            out.push_back(message.fields.at("method").asString() + (network == params.end() ? "" : " " + network->second.asString()));
        }
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the world exists before the
    // server starts and outlives it.
    test::ContentWorld world;
    test::LoopbackServer server;
};

// Runs each answer through the same handler, so a row also shows that a good answer replaces the
// lists of the row before: the second row must leave nothing of "vungle:2".
TEST_F(AdsTest, TheConfigurationBuildsTheWaterfallsFromAllSevenIndices)
{
    struct Case {
        const char* answer;
        std::vector<std::string> interstitial;
        std::vector<std::string> banner;
    };
    // Priority 0 or a missing priority drops a network, while -1 is kept and sorts first. A
    // priority without a network name counts for admob. Keys and names match in either case: in
    // the fourth row the priorities 3, 1, 2 and -1 come out as mopub, b, c, a. Only admob and
    // mopub appear among the banners.
    const Case cases[] = {
        { R"({"network_3":"Vungle","android_3":"2"})", { "vungle:2" }, {} },
        { R"({"network_1":"AdMob","android_1":"0","network_2":"UnityAds"})", {}, {} },
        { R"({"android_5":"5"})", { "admob:5" }, { "admob:5" } },
        { R"({"Network_1":"A","ANDROID_1":"3","network_2":"B","android_2":"1","network_3":"c","android_3":"2","network_7":"MoPub","android_7":"-1"})",
          { "mopub:-1", "b:1", "c:2", "a:3" }, { "mopub:-1" } },
        { R"({"network_1":"AdMob","android_1":7})", {}, {} }, // a number where text belongs reads as missing
        { R"({"network_1":"X","android_1":"99999999999"})", { "x:2147483647" }, {} }, // beyond int: clamped
    };
    for (const auto& row : cases) {
        AdsHandler* ads = configure(row.answer);
        EXPECT_EQ(describe(ads->interstitialNetworks), row.interstitial) << row.answer;
        EXPECT_EQ(describe(ads->videoNetworks), row.interstitial) << row.answer;
        EXPECT_EQ(describe(ads->bannerNetworks), row.banner) << row.answer;
        EXPECT_TRUE(Utility::ServerPrority);
    }
}

// Separates two fallbacks: a list that is still empty is filled from its local file, and a list
// that already holds networks survives a bad answer.
TEST_F(AdsTest, AFailedOrBrokenAnswerKeepsTheListsAndAnEmptyListTakesItsLocalFile)
{
    // AdMob's Android value 1 wins over its "all" value 9, which puts it ahead of Vungle with 4.
    // The entry with 0 is left out. The file must exist before the request fails, since that is
    // when it is read.
    world.writePackFile("Videos.plist", R"(<plist version="1.0"><dict><key>results</key><array>
        <dict><key>Network</key><string>Vungle</string><key>all</key><integer>4</integer></dict>
        <dict><key>Network</key><string>AdMob</string><key>all</key><integer>9</integer><key>Android</key><integer>1</integer></dict>
        <dict><key>Network</key><string>Off</string><key>all</key><integer>0</integer></dict></array></dict></plist>)");
    AdsHandler* ads = configure("{}", 500);
    EXPECT_FALSE(Utility::ServerPrority);
    EXPECT_EQ(describe(ads->videoNetworks), (std::vector<std::string> { "admob:1", "vungle:4" }));
    EXPECT_TRUE(ads->interstitialNetworks.empty()); // no local file for it

    // Gives both lists a known content that differs from the local file, so the loop can tell
    // "kept" from "loaded again".
    configure(R"({"network_1":"AppLovin","android_1":"1"})");
    test::EventRecorder events;
    // All three arrive with status 200, so the body alone makes them fail. The last is valid JSON,
    // but an array where a map is needed.
    for (const char* broken : { "<html>error</html>", "", "[1,2]" }) {
        configure(broken);
        EXPECT_FALSE(Utility::ServerPrority) << broken;
        EXPECT_EQ(describe(ads->interstitialNetworks), std::vector<std::string> { "applovin:1" }) << broken;
        EXPECT_EQ(describe(ads->videoNetworks), std::vector<std::string> { "applovin:1" }) << broken;
    }
    // The recorder started after the 500 answer, so only the three broken bodies count. Each
    // comparison adds 1 when the text matches.
    std::size_t failures = 0;
    for (const auto& line : events.named("print"))
        failures += line.fields.at("text").asString() == "Network Proiority Response Failed";
    EXPECT_EQ(failures, 3u);
}

// A snapshot replaces the readiness of every format: whatever it doesn't mention is no longer
// ready.
TEST_F(AdsTest, ReadinessComesFromFullSnapshotsPerFormat)
{
    AdsHandler* ads = configure(R"({"network_1":"AdMob","android_1":"1","network_2":"MoPub","android_2":"2"})");
    test::EventRecorder events;
    ads->setAdsCacheStatus(nullptr, VariantMap { { "AdMobInterstitial", true } });
    EXPECT_TRUE(ads->isInterstitialFill());
    ads->setAdsCacheStatus(nullptr, VariantMap {});
    EXPECT_FALSE(ads->isInterstitialFill());

    // Only the video is ready now, so the interstitial call sends nothing and the first video call
    // sends the single message expected.
    ads->setAdsCacheStatus(nullptr, VariantMap { { "AdMobVideo", true } });
    ads->showInterstitialAd();
    ads->showVideoAd();
    ads->showVideoAd(); // the video record's readiness was used up
    EXPECT_EQ(sent(events), std::vector<std::string> { "showVideoAd admob" });

    events.clear();
    // A banner reports a map with its size, the other formats a plain boolean. Both banner
    // networks are ready, yet showing picks only admob, whose priority 1 comes first, while hiding
    // goes to both.
    ads->setAdsCacheStatus(nullptr, VariantMap { { "AdMobBanner", VariantMap { { "cached", true }, { "width", 320 }, { "height", 50 } } },
                                                 { "MopubBanner", VariantMap { { "cached", true } } },
                                                 { "MopubInterstitial", true } });
    EXPECT_FLOAT_EQ(ads->bannerNetworks[0]->bannerWidth, 320);
    ads->showBannerAd();
    ads->hideBannerAd();
    ads->showInterstitialAd(); // mopub can only be ready as a banner
    EXPECT_EQ(sent(events), (std::vector<std::string> { "showBannerAd admob", "hideBannerAd admob", "hideBannerAd mopub" }));

    ads->setAdsCacheStatus(nullptr, VariantMap { { "AdMobBanner", "yes" } }); // not a map: not ready, size zero
    EXPECT_FALSE(ads->bannerNetworks[0]->isCached);
    EXPECT_FLOAT_EQ(ads->bannerNetworks[0]->bannerWidth, 0);
    // Makes the video ready first, so that the ignored message has something it could have wiped
    // out.
    ads->setAdsCacheStatus(nullptr, VariantMap { { "AdMobVideo", true } });
    ads->setAdsCacheStatus(nullptr, Variant("not a map")); // logged and ignored
    EXPECT_TRUE(ads->isVideoAdFill());
}

// Covers the snapshot, the show and hide calls, the status update and the initialisation with one
// flag.
TEST_F(AdsTest, InTheBackgroundNothingIsSentOrChanged)
{
    AdsHandler* ads = configure(R"({"network_1":"AdMob","android_1":"1"})");
    // Readiness must be given while still in the foreground; the empty snapshot sent later would
    // clear it if it were taken.
    ads->setAdsCacheStatus(nullptr, VariantMap { { "AdMobInterstitial", true } });
    Utility::isAppInForeGround = false;
    test::EventRecorder events;
    ads->setAdsCacheStatus(nullptr, VariantMap {});
    ads->showInterstitialAd();
    ads->hideBannerAd();
    ads->updateAdsCacheStatus();
    ads->initializeAds();
    // Gives a request that had slipped out time to appear before the recorder is read.
    server.settle();
    EXPECT_TRUE(events.named("bridge_out").empty());
    EXPECT_TRUE(events.named("http").empty());
    EXPECT_TRUE(ads->isInterstitialFill());
}

// Runs the same story for the ad networks and the placements: request in the foreground, answer in
// the background, then a main menu that must ask again.
TEST_F(AdsTest, AConfigurationAnswerDroppedInTheBackgroundCountsAsFailedAndTheNextMainMenuAsksAgain)
{
    world.installDemoPack();
    // Returns -1 both for a missing key and for a key with an empty pointer, as the table can hold
    // either.
    auto onLoadCount = [] {
        auto found = PlacementHandler::getInstance()->placements().find("onload");
        return found == PlacementHandler::getInstance()->placements().end() || !found->second ? -1 : found->second->screenCount;
    };
    struct Case {
        const char* path;
        const char* answer;
        std::function<void()> request;
        std::function<bool()> configured;
    };
    const Case cases[] = {
        { ServerPath::ads, R"({"network_1":"Chartboost","android_1":"4"})", [] { AdsHandler::getInstance()->loadServerData(); },
          [] { return describe(AdsHandler::getInstance()->interstitialNetworks) == std::vector<std::string> { "chartboost:4" }; } },
        { ServerPath::placements, R"({"Placement_7":"OnLoad","Interstitial_7":"none","VideoAd_7":"none","Banner_7":"all","ScreenCount_7":"9"})",
          [] { PlacementHandler::getInstance()->initializePlacement(); }, [&] { return onLoadCount() == 9; } },
    };
    for (const auto& row : cases) {
        server.setAnswer(row.path, { 200, row.answer });
        // Set to true beforehand, so the false expected below can only come from the dropped
        // answer.
        Utility::ServerPrority = true;
        Utility::isAppInForeGround = true;
        row.request();
        Utility::isAppInForeGround = false; // the user leaves before the answer arrives
        server.settle();
        EXPECT_FALSE(Utility::ServerPrority) << row.path;
        EXPECT_FALSE(row.configured()) << row.path;

        Utility::isAppInForeGround = true;
        // The server still holds the same answer, so opening the menu is the only new cause for
        // the configuration to appear.
        SceneRunner::shared().replaceScene(MainMenu::createScene());
        server.settle();
        EXPECT_TRUE(Utility::ServerPrority) << row.path;
        EXPECT_TRUE(row.configured()) << row.path;
    }
}

// Placements: a local file, a ready admob in every format, and the messages they lead to.
class PlacementTest : public AdsTest {
protected:
    // Each row is name, interstitial, video, banner and screen count. The texts go into the XML
    // unescaped, so they must not contain characters such as & or <. Loading follows at once, so
    // the table is ready on return.
    void writePlacements(const std::vector<std::tuple<std::string, std::string, std::string, std::string, int>>& rows)
    {
        std::string body;
        for (const auto& [name, interstitial, video, banner, count] : rows)
            body += "<dict><key>Placement</key><string>" + name + "</string><key>Interstitial</key><string>" + interstitial
                + "</string><key>VideoAd</key><string>" + video + "</string><key>Banner</key><string>" + banner
                + "</string><key>ScreenCount</key><integer>" + std::to_string(count) + "</integer></dict>";
        world.writePackFile("PlacementConfig.plist", "<plist version=\"1.0\"><dict><key>results</key><array>" + body + "</array></dict></plist>");
        PlacementHandler::getInstance()->loadPlacementConfig();
    }

    // One admob record stands in all three lists, so a missing message in a placement test comes
    // from the placement rules and not from an unready ad.
    void readyEverywhere()
    {
        AdsHandler* ads = configure(R"({"network_1":"AdMob","android_1":"1"})");
        ads->setAdsCacheStatus(nullptr, VariantMap { { "AdMobInterstitial", true }, { "AdMobVideo", true },
                                                     { "AdMobBanner", VariantMap { { "cached", true } } } });
        Utility::isNetActive = true;
    }

    // Showing an ad uses up its readiness, so it is renewed before each hit. The recorder lives
    // only for this call, so the result holds this hit's messages alone.
    std::vector<std::string> hit(const std::string& name)
    {
        test::EventRecorder events;
        AdsHandler::getInstance()->setAdsCacheStatus(nullptr, VariantMap { { "AdMobInterstitial", true }, { "AdMobVideo", true },
                                                                            { "AdMobBanner", VariantMap { { "cached", true } } } });
        PlacementHandler::showPlacementAt(name);
        return sent(events);
    }

    // Six is the smallest table that shows anything, and every row has at least one active flag,
    // without which it would not be stored.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string, int>> kSix = {
        { "GameScene", "Android", "none", "none", 3 }, { "OnExit", "all", "", "", 5 },     { "GameOver", "ALL", "all", "all", 0 },
        { "MainMenu", "", "", "all", 0 },             { "OnLevels", "", "", "amazon", 0 }, { "OnEnter", "ios amazon", "", "", 0 },
    };
};

// "Small" is active only because it contains "all", and "ios amazon" because of its second word.
TEST_F(PlacementTest, TheFlagTestTakesSubstringsOfAllAndroidOrAmazon)
{
    for (const char* active : { "ALL", "Android", "ios amazon", "Small" })
        EXPECT_TRUE(PlacementModel::isFlagActiveForCurrentPlatform(active)) << active;
    for (const char* inactive : { "ios", "wp8", "", "none" })
        EXPECT_FALSE(PlacementModel::isFlagActiveForCurrentPlatform(inactive)) << inactive;
}

// Leaves out OnEnter, so the table has five names. The one-space name makes it six, and GameOver
// then shows without a video because the server switched that off.
TEST_F(PlacementTest, FewerThanSixNamesShowNothingUntilAServerNameOpensTheGuard)
{
    readyEverywhere();
    writePlacements({ kSix.begin(), kSix.begin() + 5 });
    EXPECT_TRUE(hit("GameOver").empty());
    EXPECT_EQ(Utility::screensChangedCount, 0);
    // The server leaves index 1 without a name: the one-space name joins the table.
    server.setAnswer(ServerPath::placements, { 200, R"({"Placement_2":"GameOver","Interstitial_2":"all","VideoAd_2":"none","Banner_2":"all","ScreenCount_2":"0"})" });
    PlacementHandler::getInstance()->loadServerData();
    server.settle();
    EXPECT_EQ(PlacementHandler::getInstance()->placements().count(" "), 1u);
    EXPECT_FALSE(Utility::ServerPrority); // index 7 named no placement
    EXPECT_EQ(hit("GameOver"), (std::vector<std::string> { "showInterstitialAd admob", "showBannerAd admob" }));
}

// GameScene needs 3: its first hit makes the counter 1, OnLevels makes it 2, and the lower-case
// "gamescene" reaches 3, fires and resets it to 0. OnExit shows its interstitial on both hits
// although its count of 5 cannot have been reached. GameOver, with count 0, fires on a single hit.
TEST_F(PlacementTest, TheSharedCounterFiresAtTheScreenCountAndResets)
{
    readyEverywhere();
    writePlacements(kSix);
    EXPECT_EQ(hit("GameScene"), std::vector<std::string> { "hideBannerAd admob" });
    EXPECT_EQ(hit("OnLevels"), std::vector<std::string> { "showBannerAd admob" }); // another placement advances the same counter
    EXPECT_EQ(hit("gamescene"), (std::vector<std::string> { "showInterstitialAd admob", "hideBannerAd admob" }));
    EXPECT_EQ(Utility::screensChangedCount, 0);
    EXPECT_EQ(hit("GameScene"), std::vector<std::string> { "hideBannerAd admob" });
    EXPECT_EQ(hit("OnExit"), (std::vector<std::string> { "showInterstitialAd admob", "hideBannerAd admob" }));
    EXPECT_EQ(hit("OnExit"), (std::vector<std::string> { "showInterstitialAd admob", "hideBannerAd admob" }));
    EXPECT_EQ(hit("GameOver"), (std::vector<std::string> { "showInterstitialAd admob", "showVideoAd admob", "showBannerAd admob" }));
    EXPECT_TRUE(hit("Nowhere").empty());
}

// GameOver has count 0 and would fire at once, so each silent hit is due to the one condition
// switched off before it.
TEST_F(PlacementTest, NothingCountsWithoutTheNetworkOrInTheBackground)
{
    readyEverywhere();
    writePlacements(kSix);
    Utility::isNetActive = false;
    EXPECT_TRUE(hit("GameOver").empty());
    Utility::isNetActive = true;
    Utility::isAppInForeGround = false;
    EXPECT_TRUE(hit("GameOver").empty());
    EXPECT_EQ(Utility::screensChangedCount, 0);
}

// Index 1 switches gamescene off and sets its count to 9, index 2 names an unknown placement, and
// index 7 names a known one, which is enough for the flag to be true.
TEST_F(PlacementTest, TheServerChangesExistingPlacementsOnlyAndTheLastIndexDecides)
{
    writePlacements(kSix);
    server.setAnswer(ServerPath::placements, { 200, R"({"Placement_1":"gamescene","Interstitial_1":"none","VideoAd_1":"none","Banner_1":"none","ScreenCount_1":"9",
        "Placement_2":"NewOne","Interstitial_2":"all","Placement_7":"OnEnter","Interstitial_7":"all","ScreenCount_7":"2"})" });
    PlacementHandler::getInstance()->loadServerData();
    server.settle();
    const auto& table = PlacementHandler::getInstance()->placements();
    ASSERT_TRUE(table.at("gamescene"));
    EXPECT_TRUE(table.at("gamescene")->isUselessObject()); // kept, though useless
    EXPECT_EQ(table.at("gamescene")->screenCount, 9);
    // The unknown name does get a key, since at() would throw otherwise, but its pointer is empty.
    // Code that reads the table must test the pointer as well as the key.
    EXPECT_FALSE(table.at("newone"));
    EXPECT_EQ(table.at("onenter")->screenCount, 2);
    EXPECT_TRUE(Utility::ServerPrority);

    server.setAnswer(ServerPath::placements, { 404, "" });
    test::EventRecorder events;
    PlacementHandler::getInstance()->loadServerData();
    server.settle();
    EXPECT_FALSE(Utility::ServerPrority);
    ASSERT_EQ(events.named("print").size(), 1u);
    EXPECT_EQ(events.named("print")[0].fields.at("text").asString(), "Palacements Response Failed");
}

// The first OnLoad row has no active flag and is skipped, so it doesn't block the second one,
// whose count 4 is stored.
TEST_F(PlacementTest, AUselessLocalElementIsNotStoredButALaterActiveOneIs)
{
    writePlacements({ { "GameScene", "ios", "wp8", "", 1 }, { "OnLoad", "none", "", "", 0 }, { "OnLoad", "", "", "all", 4 } });
    const auto& table = PlacementHandler::getInstance()->placements();
    EXPECT_EQ(table.count("gamescene"), 0u);
    ASSERT_EQ(table.count("onload"), 1u);
    EXPECT_EQ(table.at("onload")->screenCount, 4);
}

// Destroys the handler while its request is still under way, then sends it both kinds of late
// arrival.
TEST_F(AdsTest, AfterDestroyInstanceALateBridgeMessageOrAnswerFindsNoHandler)
{
    AdsHandler* ads = AdsHandler::getInstance();
    ads->loadServerData(); // the answer is on its way
    AdsHandler::destroyInstance();
    EXPECT_FALSE(HttpClient::shared().hasWorkInFlight()); // its request went with it
    // Starts after the destruction, so what the request itself recorded can't disturb the empty
    // lists expected below.
    test::EventRecorder events;
    MessageBridge::shared().receiveFromJava(R"({"calling_method_name":"setAdsCacheStatus","calling_method_params":{"AdMobVideo":true}})");
    MessageBridge::shared().receiveFromJava(R"({"calling_method_name":"adClosedCallback","calling_method_params":{}})");
    server.settle();
    // Looks the instance up without creating it; getInstance() here would make a new handler and
    // defeat the check.
    EXPECT_EQ(liveInstance<AdsHandler>(), nullptr); // nothing made a new handler to take them
    EXPECT_TRUE(events.named("bridge_out").empty());
    EXPECT_TRUE(events.named("print").empty());
}

}
