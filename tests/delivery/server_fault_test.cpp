/*
 * Runs the app's server calls and its loading screen against local servers that answer with
 * errors, break off, stay silent or send very slowly. A test sets up the answer or fault, starts
 * the call, lets server.settle run, and then checks the recorded events and the app's state.
 * Flags, singletons and time-outs are process-wide, so the fixture resets them before each case. A
 * test that points the app at another server sets the base URL back before that server goes away.
 */
#include "engine/scene/scene_runner.h"
#include "engine/services/http_client.h"
#include "engine/services/key_value_store.h"
#include "src/ads/ads_handler.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/progressbar.h"
#include "src/delivery/server_contract.h"
#include "src/delivery/update_version.h"
#include "src/screens/main_menu.h"
#include "tests/support/content_world.h"
#include "tests/support/loopback_server.h"
#include "tests/support/scripted_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
using namespace raro::app;

namespace {

// The app against a demo server that misbehaves, with time-outs short enough for a test.
class ServerFaultTest : public ::testing::Test {
protected:
    // The members world and server already exist when this body runs, so a store opened from here
    // on belongs to this case's folder.
    ServerFaultTest()
    {
        // What an earlier case of this process left in the process-wide state.
        Utility::isInternetConnected = true;
        Utility::isZipError = false;
        httpDownloader::destroyInstance();
        KeyValueStore::destroyInstance(); // opened on an earlier case's folder
        HttpClient::shared().setTimeouts(2, 2);
    }

    // The text of every recorded print event, in order. Tests compare the whole list, so an extra
    // line fails them just as a missing one does.
    static std::vector<std::string> printed(const test::EventRecorder& events)
    {
        std::vector<std::string> lines;
        for (const auto& line : events.named("print"))
            lines.push_back(line.fields.at("text").asString());
        return lines;
    }

    // Declared before the server, so it is constructed first and outlives it.
    test::ContentWorld world;
    test::LoopbackServer server;
};

// Plain values only, so the table needs no construction at start-up.
struct Fault {
    const char* name;
    int status;
    const char* body;
    // The qualified type says what happens to the connection, while the struct around it is a row
    // of the table. A row can combine a good status with a broken transfer.
    devserver::Fault fault;

    devserver::Answer answer() const { return { status, body }; }
};

constexpr auto None = devserver::Fault::None, Reset = devserver::Fault::Reset, Hang = devserver::Fault::Hang,
               Truncate = devserver::Fault::Truncate;
// The reset, silent and truncated rows carry version 9.0, above the 1.0 that the version test
// stores. If such a broken answer were accepted, it would look like an update and not pass
// unnoticed. The last two rows arrive whole with status 200, so only their content can give them
// away.
constexpr Fault kFormFaults[] = {
    { "status 500", 500, "{}", None },          { "status 404", 404, "<html>Not Found</html>", None },          { "reset mid-body", 200, R"({"version":"9.0","pad":"xxxxxxxxxxxxxxxxxxxx"})", Reset },
    { "no answer", 200, R"({"version":"9.0"})", Hang }, { "truncated", 200, R"({"version":"9.0"})", Truncate },
    { "HTML with 200", 200, "<html><body>Service Unavailable</body></html>", None }, { "empty body", 200, "", None },
};

TEST_F(ServerFaultTest, TheContentVersionCheckSurvivesEveryFaultWithItsLineAndNoChange)
{
    for (const auto& row : kFormFaults) {
        server.setAnswer(ServerPath::levelUpdate, row.answer());
        server.setFault(ServerPath::levelUpdate, row.fault);
        // Both values are set again for each row, so a change made by one fault cannot hide in the
        // next.
        Utility::stringDefaults(PrefKey::localVesrionNo, "1.0");
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
        // A new recorder for each row keeps the lines of earlier rows out of the comparison.
        test::EventRecorder events;
        UpdateVersion::getInstance()->checkLevelUpdateNeeded();
        double seconds = server.settle(2000);
        EXPECT_EQ(printed(events), std::vector<std::string> { "LEVEL UPDATE Failed Response" }) << row.name;
        EXPECT_TRUE(events.named("download").empty()) << row.name;
        EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isDownloadsuccess)) << row.name;
        EXPECT_LT(seconds, 10) << row.name; // bounded by the time-outs
    }
}

TEST_F(ServerFaultTest, AFailedAdConfigurationKeepsTheListsAndTheMainMenuRetries)
{
    // One good answer first, so that there is a list to lose. Without it, the size checks in the
    // loop would say nothing, which is why the next check is an ASSERT.
    server.setAnswer(ServerPath::ads, { 200, R"({"network_1":"AdMob","android_1":"1"})" });
    AdsHandler::getInstance()->loadServerData();
    server.settle(2000);
    ASSERT_EQ(AdsHandler::getInstance()->interstitialNetworks.size(), 1u);
    for (const auto& row : kFormFaults) {
        server.setAnswer(ServerPath::ads, row.answer());
        server.setFault(ServerPath::ads, row.fault);
        test::EventRecorder events;
        AdsHandler::getInstance()->loadServerData();
        server.settle(2000);
        EXPECT_EQ(printed(events), std::vector<std::string> { "Network Proiority Response Failed" }) << row.name;
        EXPECT_FALSE(Utility::ServerPrority) << row.name;
        // Still exactly one: the failure has neither emptied the list nor added to it.
        EXPECT_EQ(AdsHandler::getInstance()->interstitialNetworks.size(), 1u) << row.name;
    }
    // The next main menu starts the whole sequence again.
    server.setFault(ServerPath::ads, devserver::Fault::None);
    world.installDemoPack();
    // Starts empty, so the requests found below come from the main menu and not from the loop
    // above. The ads path still has the last row's empty answer; what counts here is that it is
    // asked for, not what comes of it.
    test::EventRecorder events;
    SceneRunner::shared().runWithScene(MainMenu::createScene());
    server.settle(2000);
    // Cutting off the base URL leaves the path, which can be compared with the ServerPath
    // constants. substr would throw on a URL shorter than the base.
    std::vector<std::string> asked;
    for (const auto& request : events.named("http"))
        asked.push_back(request.fields.at("url").asString().substr(server.baseUrl().size()));
    for (const char* path : { ServerPath::placements, ServerPath::levelUpdate, ServerPath::ads })
        EXPECT_NE(std::find(asked.begin(), asked.end(), path), asked.end()) << path;
}

TEST_F(ServerFaultTest, TheActivePingsFaultsMarkTheAppOffline)
{
    for (const auto& row : kFormFaults) {
        // Converted to std::string because comparing the const char* names with == would compare
        // pointers, not text.
        if (std::string(row.name) == "HTML with 200" || std::string(row.name) == "empty body")
            continue; // a 200 ping answer is a success whatever its body
        // The previous row left this false. Without the reset, every later row would pass even if
        // its ping changed nothing.
        Utility::isInternetConnected = true;
        server.setAnswer(ServerPath::activeUsers, row.answer());
        server.setFault(ServerPath::activeUsers, row.fault);
        UpdateVersion::getInstance()->useractive();
        server.settle(2000);
        EXPECT_FALSE(Utility::isInternetConnected) << row.name;
    }
}

TEST_F(ServerFaultTest, AFailedActivePingShowsTheNoticeWhileThePackIsMissingButDoesNotBlockTheFirstLaunch)
{
    KeyValueStore::destroyInstance(); // opened again in this test's writable folder
    server.setAnswer(ServerPath::activeUsers, { 500, "" });
    UpdateVersion::getInstance()->useractive();
    server.settle(2000);
    ASSERT_FALSE(Utility::isInternetConnected);
    // Looks the screen up anew on each call, because replaceScene swaps the scene and an old
    // pointer would not follow. The result is null when the first child is some other screen.
    auto loadingScreen = [] { return dynamic_cast<Progressbar*>(SceneRunner::shared().getRunningScene()->getChildren().front().get()); };

    // No pack on the server: the notice shows and the screen stays.
    devserver::DemoServer empty(world.dir().file("no-pack-here"));
    ASSERT_TRUE(empty.start(0));
    AppConfig::setServerBaseUrl(empty.baseUrl());
    SceneRunner::shared().replaceScene(Progressbar::createScene());
    server.settle(2000);
    SceneRunner::shared().stepFrame(1.0f / 60);
    // Null here would mean that the app had moved on without a pack.
    ASSERT_NE(loadingScreen(), nullptr);
    EXPECT_TRUE(loadingScreen()->getChildByTag(Progressbar::kNoConnectionTag)->isVisible());

    // The pack arrives all the same: the launch completes and stores the pack's generation.
    AppConfig::setServerBaseUrl(server.baseUrl());
    SceneRunner::shared().replaceScene(Progressbar::createScene());
    // The loop ends as soon as the screen appears and gives up after 2000 frames, about 33 seconds
    // of game time. It can simply run out, so the screen is checked again afterwards.
    for (int i = 0; i < 2000 && world.runningScreen() != "GetstartedScence"; ++i)
        SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(world.runningScreen(), "GetstartedScence");
    EXPECT_FLOAT_EQ(KeyValueStore::shared().getFloat(PrefKey::AND_Version, 0), 3.0f);
    EXPECT_TRUE(Utility::isSpriteSheetsLoaded);
    server.settle(2000);

    // A relaunch, still offline, downloads nothing.
    test::EventRecorder events;
    SceneRunner::shared().replaceScene(Progressbar::createScene());
    for (int i = 0; i < 600 && world.runningScreen() != "GetstartedScence"; ++i)
        SceneRunner::shared().stepFrame(1.0f / 60);
    EXPECT_EQ(world.runningScreen(), "GetstartedScence");
    EXPECT_TRUE(events.named("download").empty());
    EXPECT_FALSE(Utility::isInternetConnected); // never set back in the run
    // The flag is process-wide and would otherwise stay false after this test.
    Utility::isInternetConnected = true;
}

TEST_F(ServerFaultTest, APackDownloadThatBreaksOffShowsTheLoadingScreensFailure)
{
    // One way for the pack download to fail. With missing set, the row uses a second server that
    // has no pack, which gives a real 404 in place of an injected fault.
    struct PackFault {
        const char* name;
        devserver::Fault fault;
        bool missing;
        bool keepsPart; // bytes arrived that the server can continue
    };
    for (const PackFault& row : { PackFault { "reset", Reset, false, true }, PackFault { "truncated", Truncate, false, true },
                                  PackFault { "no answer", Hang, false, false }, PackFault { "404", None, true, false } }) {
        // Without this, what the reset row left behind would turn the next row into a continued
        // download. remove does not fail when the file is absent.
        std::filesystem::remove(world.dir().file("data.zip.part"));
        std::filesystem::remove(world.dir().file("data.zip.part.validator"));
        // Points at whichever server the app will ask, so the fault is set and cleared in the same
        // place. The second server is declared outside the if because it must keep running until
        // the row is finished.
        devserver::DemoServer* target = &server;
        devserver::DemoServer empty(world.dir().file("no-pack"));
        if (row.missing) {
            ASSERT_TRUE(empty.start(0));
            AppConfig::setServerBaseUrl(empty.baseUrl());
            target = &empty;
        }
        target->setFault("/vantorweb/Raro/new/ANDROID/HD/data.zip", row.fault);
        SceneRunner::shared().replaceScene(Progressbar::createScene());
        server.settle(2000);
        SceneRunner::shared().stepFrame(1.0f / 60);
        auto* loading = dynamic_cast<Progressbar*>(SceneRunner::shared().getRunningScene()->getChildren().front().get());
        ASSERT_NE(loading, nullptr) << row.name;
        // The same text for every fault: the screen does not tell the player which one it was.
        EXPECT_EQ(*loading->getChildByTag(Progressbar::kStatusTag)->displayedText(), Progressbar::kFailureText) << row.name;
        EXPECT_FALSE(Utility::getboolDefaults(PrefKey::isDownloadsuccess)) << row.name;
        EXPECT_FALSE(std::filesystem::exists(world.dir().file("data.zip"))) << row.name;
        // What arrived of a file the server can continue stays for the next start, with its validator.
        EXPECT_EQ(std::filesystem::exists(world.dir().file("data.zip.part")), row.keepsPart) << row.name;
        // The partial file and its validator are expected to stay or go together, in every row.
        EXPECT_EQ(std::filesystem::exists(world.dir().file("data.zip.part.validator")), row.keepsPart) << row.name;
        target->setFault("/vantorweb/Raro/new/ANDROID/HD/data.zip", devserver::Fault::None);
        // Has to happen in every pass, before the row's own server is destroyed, or the next row
        // would start with an address where nothing answers.
        AppConfig::setServerBaseUrl(server.baseUrl());
    }
}

// A pack dripped at a byte a second stays below the speed floor (1,024 bytes a second, for the
// fixture's 2-second window) and is given up: the loading screen shows its failure text, and what
// arrived stays for the next start to continue.
TEST_F(ServerFaultTest, APackDrippedAtAByteASecondIsGivenUpWithTheLoadingScreensFailure)
{
    // Only the pack is slow. Every other request gets a complete two-byte JSON object at once, so
    // the loading screen gets as far as the download.
    test::ScriptedServer dripping([](const std::string& request, test::ScriptedServer::Connection& connection) {
        if (request.find("/data.zip") == std::string::npos) {
            connection.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
            return;
        }
        // Announces 1,350,000 bytes, of which at most 100 are ever sent, so the file can never
        // look complete. The ETag gives the client a validator to keep.
        connection.send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 1350000\r\nConnection: close\r\n\r\n");
        // The drip could last 100 seconds, far longer than the 2-second window, so it is the
        // client that ends the transfer.
        connection.drip(std::string(100, 'P'), 1, std::chrono::milliseconds(1000));
    });
    AppConfig::setServerBaseUrl(dripping.url(""));
    SceneRunner::shared().replaceScene(Progressbar::createScene());
    server.settle(2000);
    SceneRunner::shared().stepFrame(1.0f / 60);
    auto* loading = dynamic_cast<Progressbar*>(SceneRunner::shared().getRunningScene()->getChildren().front().get());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(*loading->getChildByTag(Progressbar::kStatusTag)->displayedText(), Progressbar::kFailureText);
    EXPECT_FALSE(Utility::getboolDefaults(PrefKey::isDownloadsuccess));
    // file_size throws if the file is missing, so this line also checks that the partial file
    // exists.
    EXPECT_GT(std::filesystem::file_size(world.dir().file("data.zip.part")), 0u);
    EXPECT_TRUE(std::filesystem::exists(world.dir().file("data.zip.part.validator")));
    AppConfig::setServerBaseUrl(server.baseUrl());
}

TEST_F(ServerFaultTest, ASlowTrickleStillArrives)
{
    // The counterpart to the dripped pack: the answer comes slowly but in full, and must count as
    // a success.
    server.setAnswer(ServerPath::storeVersion, { 200, "0" });
    server.setFault(ServerPath::storeVersion, devserver::Fault::Trickle);
    test::EventRecorder events;
    UpdateVersion::getInstance()->checkStoreUpdateNeeded();
    server.settle(2000);
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(events.named("http_done").size(), 1u);
    EXPECT_EQ(events.named("http_done")[0].fields.at("status").asInt(), 200);
    // No line at all, so the slow answer was not reported as a failure.
    EXPECT_TRUE(printed(events).empty());
}

}
