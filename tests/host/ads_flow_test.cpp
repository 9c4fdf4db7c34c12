#include "src/delivery/server_contract.h"
#include "tests/support/test_world.h"
#include "tools/devserver/demo_server.h"

#include <gtest/gtest.h>

#include <map>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;

namespace {

// Each test runs once against each Java side raro-sim has, with the same expectations.
class AdsFlowTest : public testing::TestWithParam<std::string> { };
class MoreAppsFlowTest : public testing::TestWithParam<std::string> { };
INSTANTIATE_TEST_SUITE_P(JavaSide, AdsFlowTest, testing::ValuesIn(test::javaSides()), test::javaSideName);
INSTANTIATE_TEST_SUITE_P(JavaSide, MoreAppsFlowTest, testing::ValuesIn(test::javaSides()), test::javaSideName);

TEST_P(AdsFlowTest, PlacementsSendTheirMessagesAtTheConfiguredHitsAndNoneInTheBackground)
{
    // A ping that answers slowly, after the get-started page appeared, is the launch the count
    // must not depend on.
    for (devserver::Fault ping : { devserver::Fault::None, devserver::Fault::Trickle }) {
        test::TempDir dir;
        devserver::DemoServer server(RARO_DEMO_DIR);
        ASSERT_TRUE(server.start(0));
        server.setFault(ServerPath::activeUsers, ping);
        test::writeFile(dir.file("ads.json"), R"({"AdMobInterstitial": true, "AdMobBanner": {"cached": true}})");
        test::writeFile(dir.file("flow.txt"),
            "wait_screen GetstartedScence 30\nwait_idle 10\nbridge setAdsCacheStatus {\"AdMobInterstitial\": true, \"AdMobBanner\": "
            "{\"cached\": true}}\n"
            "background\nforeground\nwait_idle 10\n"
            "show Beauty\nshow Beauty\nshow Beauty\nbackground\nframes 10\nforeground\nframes 2\n");
        auto run = test::runProcess({ RARO_SIM_PATH, "--java", GetParam(), "--writable", dir.file("w"), "--server", server.baseUrl(), "--ads",
            dir.file("ads.json"), "--flow", dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") });
        ASSERT_EQ(run.exitCode, 0) << run.err;

        // The demo server's placements: OnEnter an interstitial on every return, which starts the
        // count of hits again; GameScene an interstitial from the third counted hit, with the banner.
        // Whether the launch's get-started page counted depends on whether the first ping had
        // answered when it appeared (the network runs in real time), so the flow counts only after
        // everything is in and the first return has reset the count.
        std::vector<std::string> seen;
        bool background = false;
        for (const VariantMap& event : test::readTrace(dir.file("trace.jsonl"))) {
            const std::string kind = event.at("ev").asString();
            if (kind == "lifecycle") {
                background = event.at("hook").asString() == "background";
                seen.push_back(event.at("hook").asString());
            } else if (kind == "screen" && event.at("name").asString() == "Beauty") {
                seen.push_back("Beauty");
            } else if (kind == "bridge_out") {
                const std::string method = event.at("method").asString();
                EXPECT_FALSE(background) << method;
                if (method.find("Ad") != std::string::npos) // the ad messages, not the installed-app questions
                    seen.push_back(method);
            }
        }
        EXPECT_EQ(seen,
            (std::vector<std::string> { "background", "foreground", "showInterstitialAd", "hideBannerAd", "Beauty", "showBannerAd",
                "Beauty", "showBannerAd", "Beauty", "showInterstitialAd", "showBannerAd", "background", "foreground", "showInterstitialAd",
                "hideBannerAd" }))
            << (ping == devserver::Fault::None ? "prompt ping" : "slow ping");
    }
}

TEST_P(AdsFlowTest, AdsAndMoreAppsWorkAfterTheirAnswersArriveInTheBackground)
{
    test::TempDir dir;
    devserver::DemoServer server(RARO_DEMO_DIR);
    ASSERT_TRUE(server.start(0));
    // The loading screen's last frame asks for the configurations; the user leaves at once, so every
    // answer arrives in the background. The next main menu asks for ads and placements again, the
    // return to the foreground for the more-apps switch.
    test::writeFile(dir.file("flow.txt"),
                    "wait_screen GetstartedScence 10\nbackground\nwait_idle 10\nforeground\nwait_idle 10\n"
                    "show MainMenu\nwait_idle 10\nbridge setAdsCacheStatus {\"AdMobInterstitial\": true}\n"
                    "show Beauty\nshow Beauty\nshow Beauty\nshow MoreApps\nassert_visible https://apps.example.invalid/breath-coach\n");
    auto run = test::runProcess({ RARO_SIM_PATH, "--java", GetParam(), "--writable", dir.file("w"), "--server", server.baseUrl(), "--install-pack",
                                  std::string(RARO_DEMO_DIR) + "/HD/pack", "--flow", dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") });
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::map<std::string, int> asked;
    for (const auto& request : server.requests())
        ++asked[request.path];
    EXPECT_EQ(asked[ServerPath::ads], 2);
    EXPECT_EQ(asked[ServerPath::placements], 2);
    EXPECT_EQ(asked[ServerPath::moreAppsSwitch], 2);
    EXPECT_EQ(asked[ServerPath::moreAppsCatalogue], 1);
    std::size_t interstitials = 0;
    for (const VariantMap& event : test::readTrace(dir.file("trace.jsonl"))) {
        if (event.at("ev").asString() == "bridge_out" && event.at("method").asString() == "showInterstitialAd") {
            EXPECT_EQ(event.at("params").mapRef().at("network").asString(), "admob");
            ++interstitials;
        }
    }
    EXPECT_EQ(interstitials, 1u); // GameScene's third counted hit
}

}

namespace {

TEST_P(MoreAppsFlowTest, TheScreenOpensAnAppsLinkEachTimeAndGoesBackToTheMainMenu)
{
    test::TempDir dir;
    test::writeFile(dir.file("flow.txt"),
        "wait_screen GetstartedScence 30\nwait_idle 10\nframes 3\nshow MoreApps\nframes 2\n"
        "screenshot "
            + dir.file("moreapps.png")
            + "\n"
              "tap https://apps.example.invalid/breath-coach\ntap https://apps.example.invalid/breath-coach\n"
              "back\nframes 2\nassert_screen MainMenu\n");
    auto run = test::runProcess({ RARO_SIM_PATH, "--java", GetParam(), "--writable", dir.file("w"), "--installed", "com.stridewell.sleepsounds", "--flow",
        dir.file("flow.txt"), "--trace", dir.file("trace.jsonl") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string trace = test::readFile(dir.file("trace.jsonl"));
    std::size_t links = 0;
    for (std::size_t at = trace.find("\"open_url\""); at != std::string::npos; at = trace.find("\"open_url\"", at + 1))
        ++links;
    EXPECT_EQ(links, 2u);
    EXPECT_NE(trace.find("https://apps.example.invalid/breath-coach"), std::string::npos);
    EXPECT_FALSE(test::readFile(dir.file("moreapps.png")).empty());
    // The installed app was dropped, the disabled one never added: nothing links to them.
    test::writeFile(dir.file("flow2.txt"), "wait_screen GetstartedScence 30\nwait_idle 10\nframes 3\nshow MoreApps\nframes 2\n"
                                           "assert_visible https://apps.example.invalid/sleep-sounds\n");
    auto hidden = test::runProcess({ RARO_SIM_PATH, "--java", GetParam(), "--writable", dir.file("w2"), "--installed", "com.stridewell.sleepsounds", "--flow",
                                     dir.file("flow2.txt") });
    EXPECT_EQ(hidden.exitCode, 1);
}

TEST_P(MoreAppsFlowTest, AServerLinkOfAnotherSchemeIsNotOpenedAndTheLogNamesIt)
{
    test::TempDir dir;
    devserver::DemoServer server(RARO_DEMO_DIR);
    ASSERT_TRUE(server.start(0));
    server.setAnswer(ServerPath::moreAppsCatalogue, { 200, R"({"Appname_1":"Pose Timer","Path_1":"moreapp_1.png","Enable_1":"1","Onelink_1":"file:///etc/passwd",)"
                                                          R"("Prority_1":"1","Andpack_1":"com.stridewell.posetimer","Iospack_1":"posetimer"})" });
    test::writeFile(dir.file("flow.txt"), "wait_screen GetstartedScence 30\nwait_idle 10\nshow MoreApps\ntap file:///etc/passwd\nassert_screen MoreApps\n");
    auto run = test::runProcess({ RARO_SIM_PATH, "--java", GetParam(), "--writable", dir.file("w"), "--server", server.baseUrl(), "--flow", dir.file("flow.txt"),
                                  "--trace", dir.file("trace.jsonl") });
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string trace = test::readFile(dir.file("trace.jsonl"));
    EXPECT_EQ(trace.find("\"open_url\""), std::string::npos);
    EXPECT_NE(trace.find("not opening 'file:///etc/passwd'"), std::string::npos);
}

}
