/*
 * Drives the update checks, the user pings and the pack downloader against a loopback server, then
 * judges them by the requests the server recorded, the events the app emitted and the flags left
 * in Utility and its stored defaults. A test sets answers or faults first, then calls
 * UpdateVersion or httpDownloader, then lets settle() or stepped frames deliver the answers, and
 * asserts after that. The instances, the flags and the HTTP client are shared by the whole
 * process, so the order of setup, call and settling matters.
 */
#include "engine/base/instance_slot.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "src/core/app_config.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/server_contract.h"
#include "src/delivery/update_version.h"
#include "src/screens/main_menu.h"
#include "tests/support/content_world.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
using namespace raro::app;

namespace {

// The app's requests against the real demo server on loopback.
class ServerTest : public ::testing::Test {
protected:
    // Bodies keep the order in which the server recorded them. Comparing the result with a
    // one-element vector therefore checks the bytes and also that the path was asked exactly once;
    // a path nobody asked for gives an empty vector.
    std::vector<std::string> bodiesFor(const std::string& path) const
    {
        std::vector<std::string> bodies;
        for (const auto& request : server.requests()) {
            if (request.path == path)
                bodies.push_back(request.body);
        }
        return bodies;
    }

    // Members are built in this order and destroyed in reverse, so the server goes away while the
    // world still stands.
    test::ContentWorld world;
    test::LoopbackServer server;
};

TEST_F(ServerTest, EveryRequestCarriesItsTemplatesBodyToTheByte)
{
    // Stored before checkLevelUpdateNeeded(), which sends it as versionNo.
    Utility::stringDefaults(PrefKey::localVesrionNo, "1.0&levelNo=9");
    UpdateVersion* version = UpdateVersion::getInstance();
    version->useractive();
    version->userinactive();
    // These three return true when a request has been started; in the background they return false
    // and send nothing, as the next test shows.
    EXPECT_TRUE(version->checkStoreUpdateNeeded());
    EXPECT_TRUE(version->checkLevelUpdateNeeded());
    EXPECT_TRUE(version->userupdate());
    // The requests are asynchronous, so the recorded bodies are complete only after settling.
    server.settle();
    EXPECT_EQ(bodiesFor(ServerPath::activeUsers), std::vector<std::string> { "gameId=14" });
    EXPECT_EQ(bodiesFor(ServerPath::inactiveUser), std::vector<std::string> { "gameId=14" });
    EXPECT_EQ(bodiesFor(ServerPath::storeVersion), std::vector<std::string> { "gameId=14&versionNo=2.1.5" });
    // A stored version cannot add fields: its '&' and '=' are encoded.
    EXPECT_EQ(bodiesFor(ServerPath::levelUpdate), std::vector<std::string> { "gameId=14&versionNo=1.0%26levelNo%3D9&levelNo=1" });
    EXPECT_EQ(bodiesFor(ServerPath::userInsert), std::vector<std::string> { "gameId=14&usrname=Somatia&gender=unKnown" });
}

TEST_F(ServerTest, InTheBackgroundTheChecksSendNothingButThePingsDo)
{
    Utility::isAppInForeGround = false;
    UpdateVersion* version = UpdateVersion::getInstance();
    EXPECT_FALSE(version->checkStoreUpdateNeeded());
    EXPECT_FALSE(version->checkLevelUpdateNeeded());
    EXPECT_FALSE(version->userupdate());
    version->userinactive();
    // Settling before counting gives an unwanted request time to arrive, so a count of one really
    // means that the checks stayed silent.
    server.settle();
    // Fatal on a mismatch, because the next line reads the first element.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, ServerPath::inactiveUser);
}

TEST_F(ServerTest, ThePingAnswersMarkTheNetworkAndAFailedOnePrintsItsLine)
{
    // Recording starts before the first ping, so the list compared at the end covers all four
    // pings: the two answered with success must add no line to it.
    test::EventRecorder events;
    UpdateVersion::getInstance()->useractive();
    server.settle();
    EXPECT_TRUE(Utility::isNetActive);
    EXPECT_TRUE(Utility::isInternetConnected);
    server.setAnswer(ServerPath::activeUsers, { 503, "busy" });
    server.setAnswer(ServerPath::inactiveUser, { 500, "" });
    UpdateVersion::getInstance()->useractive();
    // Each failing ping is settled before the next one is sent, which fixes the order of the
    // printed lines.
    server.settle();
    UpdateVersion::getInstance()->userinactive();
    server.settle();
    EXPECT_FALSE(Utility::isInternetConnected);
    server.setAnswer(ServerPath::activeUsers, { 200, "1" });
    UpdateVersion::getInstance()->useractive();
    server.settle();
    EXPECT_FALSE(Utility::isInternetConnected); // never back to true in the run
    std::vector<std::string> printed;
    for (const auto& line : events.named("print"))
        printed.push_back(line.fields.at("text").asString());
    EXPECT_EQ(printed, (std::vector<std::string> { "User Update Failed Response", "User inactive Failed Response" }));
}

TEST_F(ServerTest, TheContentVersionAnswerDownloadsOnlyANewerPack)
{
    // The stored version, empty for none, the server's body, and whether a download must follow.
    struct Case {
        const char* local;
        const char* answer;
        bool downloads;
    };
    // Read as a decimal number 1.10 is 1.1 and so less than 1.2; comparing part by part would put
    // 10 above 2 and download. The key may also be in capitals, an empty stored version loses to
    // "1", an equal version is not newer, and neither the text "soon" nor a JSON number instead of
    // a string starts a download.
    const Case cases[] = {
        { "1.2", R"({"version":"1.10"})", false }, { "1.2", R"({"VERSION":"1.3"})", true }, { "", R"({"version":"1"})", true },
        { "2.0", R"({"version":"2.0"})", false },  { "1.0", R"({"version":"soon"})", false }, { "1.0", R"({"version":3})", false },
    };
    for (const auto& row : cases) {
        Utility::stringDefaults(PrefKey::localVesrionNo, row.local);
        // Set again for each row, so that a row which clears the flag is caught by itself.
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
        server.setAnswer(ServerPath::levelUpdate, { 200, row.answer });
        test::EventRecorder events;
        UpdateVersion::getInstance()->checkLevelUpdateNeeded();
        // Stops at the first finished request, the version answer, when a download has at most
        // begun; settling would carry it on to its extraction. The bound of 600 frames, ten
        // seconds of frame time, turns a lost answer into a failure instead of an endless loop.
        for (int i = 0; i < 600 && events.named("http_done").empty(); ++i)
            SceneRunner::shared().stepFrame(1.0f / 60);
        EXPECT_EQ(!events.named("download").empty(), row.downloads) << row.local << " vs " << row.answer;
        // The old pack stays ready while the new one downloads: only its extraction clears the flag.
        EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isDownloadsuccess)) << row.local << " vs " << row.answer;
        // Drops the download this row may have started, so that it cannot finish during the next
        // row.
        HttpClient::shared().cancelAll();
    }
}

TEST_F(ServerTest, AFailedContentUpdateLeavesTheOldPackUsableAndTheNextCheckTriesAgain)
{
    // Together the unpacked files, the flag and the version "1.0" describe a usable old pack; a
    // failed update must leave all three as they are.
    world.installDemoPack();
    Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
    Utility::stringDefaults(PrefKey::localVesrionNo, "1.0");
    server.setAnswer(ServerPath::levelUpdate, { 200, R"({"version":"9.0"})" });
    // Built from the same constants as the download's address, so that the fault hits the pack
    // alone and the version answer still arrives.
    const std::string packPath = std::string("/vantorweb/") + Utility::kFolderName + "/new/ANDROID/" + Utility::resourceTYPE + "/data.zip";
    // The second round doubles as the retry: the stored version is still "1.0" after the first
    // failure, so the check must ask for the pack again.
    for (const char* name : { "reset", "truncate" }) {
        devserver::Fault fault = devserver::Fault::None;
        // Fatal, because a round run with Fault::None would let the whole pack arrive and prove
        // nothing about failures.
        ASSERT_TRUE(devserver::faultNamed(name, fault));
        server.setFault(packPath, fault);
        test::EventRecorder events;
        UpdateVersion::getInstance()->checkLevelUpdateNeeded();
        server.settle();
        EXPECT_EQ(events.named("download").size(), 1u) << name;
        EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isDownloadsuccess)) << name;
        EXPECT_FALSE(Utility::isZipError) << name;
        EXPECT_EQ(Utility::getstringDefaults(PrefKey::localVesrionNo), "1.0") << name;
        EXPECT_TRUE(FileUtils::shared().isFileExist(Utility::getCachepath() + "menu.json")) << name;
    }
}

TEST_F(ServerTest, AContentVersionAnswerThatIsNoJsonObjectIsAFailedAnswer)
{
    // Three of the four come with status 200, so a successful status is not enough: the body has
    // to parse as a JSON object, and an array does not count.
    for (const devserver::Answer& answer : { devserver::Answer { 200, "<html>oops</html>" }, devserver::Answer { 200, "" },
                                  devserver::Answer { 200, "[1]" }, devserver::Answer { 404, "" } }) {
        server.setAnswer(ServerPath::levelUpdate, answer);
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, true);
        test::EventRecorder events;
        UpdateVersion::getInstance()->checkLevelUpdateNeeded();
        server.settle();
        ASSERT_EQ(events.named("print").size(), 1u) << answer.body;
        EXPECT_EQ(events.named("print")[0].fields.at("text").asString(), "LEVEL UPDATE Failed Response"); // no newline
        EXPECT_TRUE(events.named("download").empty());
        EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isDownloadsuccess));
    }
}

TEST_F(ServerTest, AStoreAnswerOfOneOffersTheUpdateOnTheMainMenuOnly)
{
    world.installDemoPack();
    server.setAnswer(ServerPath::storeVersion, { 200, "1" });
    // Another scene runs: nothing now, a check again at the next main menu.
    SceneRunner::shared().runWithScene(Scene::create());
    world.frames(1);
    // Cleared first, so that finding it true below proves that the answer set it.
    Utility::m_isfirstload = false;
    UpdateVersion::getInstance()->checkStoreUpdateNeeded();
    server.settle();
    EXPECT_TRUE(Utility::m_isfirstload);

    test::EventRecorder events;
    // Its creation runs the check; the answer is held until the menu runs, as it is when the
    // menu is made inside a frame.
    server.setFault(ServerPath::storeVersion, devserver::Fault::Hang);
    SceneRunner::shared().replaceScene(MainMenu::createScene());
    // This frame lets the menu become the running scene before the held answer is let go.
    world.frames(1);
    server.setFault(ServerPath::storeVersion, devserver::Fault::None);
    server.settle();
    world.frames(30);
    // Used until the end of the test, which holds as long as the main menu stays the running
    // scene.
    Node* layer = SceneRunner::shared().getRunningScene()->getChildByName("PopupLayer");
    ASSERT_EQ(layer->getChildrenCount(), 1u);
    // With the offer shown, no further check is asked for.
    EXPECT_FALSE(Utility::m_isfirstload);
    ASSERT_TRUE(world.tap("btnOK"));
    world.frames(30);
    auto links = events.named("open_url");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].fields.at("url").asString(), AppConfig::storeBaseUrl() + "/store/apps/details?id=com.stridewell.flexora");
    EXPECT_EQ(layer->getChildrenCount(), 0u);

    // The menu is still running here, so an empty layer is due to the body alone: an offer needs
    // exactly "1".
    for (const char* body : { "0", "", "2" }) {
        server.setAnswer(ServerPath::storeVersion, { 200, body });
        UpdateVersion::getInstance()->checkStoreUpdateNeeded();
        server.settle();
        world.frames(30);
        EXPECT_EQ(layer->getChildrenCount(), 0u) << body;
    }
}

TEST_F(ServerTest, DestroyInstanceCancelsUpdateVersionsRequestsAndNoAnswerReachesIt)
{
    // Each answer would leave a mark: the store offers an update (no main menu: asked again
    // later), the content version asks for a pack, the pings mark the network or print a line.
    server.setAnswer(ServerPath::storeVersion, { 200, "1" });
    server.setAnswer(ServerPath::levelUpdate, { 200, R"({"version":"9.0"})" });
    server.setAnswer(ServerPath::userInsert, { 500, "" });
    server.setAnswer(ServerPath::inactiveUser, { 500, "" });
    // Lower than the 9.0 of the answer, so that a delivered answer would start a download.
    Utility::stringDefaults(PrefKey::localVesrionNo, "1.0");
    // Both flags start false, so that a true at the end could only come from an answer.
    Utility::m_isfirstload = false;
    Utility::isNetActive = false;
    UpdateVersion* version = UpdateVersion::getInstance();
    // Fatal, since without started requests there would be nothing to cancel.
    ASSERT_TRUE(version->checkStoreUpdateNeeded());
    ASSERT_TRUE(version->checkLevelUpdateNeeded());
    ASSERT_TRUE(version->userupdate());
    version->useractive();
    version->userinactive();
    // Five requests are open and nothing has been settled, so the instance goes before an answer
    // can be delivered.
    UpdateVersion::destroyInstance();
    EXPECT_FALSE(HttpClient::shared().hasWorkInFlight()); // its requests went with it
    test::EventRecorder events;
    server.settle();
    // liveInstance() only looks for an instance, where getInstance() would make a new one and hide
    // the result.
    EXPECT_EQ(liveInstance<UpdateVersion>(), nullptr);
    EXPECT_FALSE(Utility::m_isfirstload);
    EXPECT_FALSE(Utility::isNetActive);
    EXPECT_TRUE(events.named("download").empty());
    EXPECT_TRUE(events.named("print").empty());
}

TEST_F(ServerTest, AfterDestroyInstanceThePackDownloadsProgressAndEndFindNoDownloader)
{
    httpDownloader::getInstance()->downloadFileToFolder(Utility::kFolderName);
    // Destroyed while the pack is still on its way; the settling below gives the download the time
    // it would have needed to finish and be unpacked.
    httpDownloader::destroyInstance();
    test::EventRecorder events;
    server.settle();
    EXPECT_EQ(liveInstance<httpDownloader>(), nullptr);
    EXPECT_FALSE(Utility::getboolDefaults(PrefKey::isDownloadsuccess)); // nothing was unpacked
    EXPECT_FALSE(FileUtils::shared().isFileExist(Utility::getCachepath() + "menu.json"));
}

TEST_F(ServerTest, DestroyInstanceCancelsASlowPackDownloadAndTheNextDownloaderFetchesThePath)
{
    const std::string packPath = std::string("/vantorweb/") + Utility::kFolderName + "/new/ANDROID/" + Utility::resourceTYPE + "/data.zip";
    // The download is written here until it is complete, so the size of this file shows how far it
    // has come.
    const std::string part = FileUtils::shared().getWritablePath() + httpDownloader::kZipName + ".part";
    // The slow body makes sure that the destruction falls in the middle of the transfer.
    server.setFault(packPath, devserver::Fault::Trickle);
    test::EventRecorder events;
    httpDownloader::getInstance()->downloadFileToFolder(Utility::kFolderName);
    // Gives 0 while there is no file, so it can be asked before the first byte and after the
    // cancellation alike.
    auto size = [&] { return std::filesystem::exists(part) ? std::filesystem::file_size(part) : 0; };
    // Waits until some bytes are on disk, so that a transfer already being written is what gets
    // cancelled.
    for (int i = 0; i < 600 && size() < 4; ++i)
        SceneRunner::shared().stepFrame(1.0f / 60);
    ASSERT_GE(size(), 4u);
    httpDownloader::destroyInstance();
    EXPECT_FALSE(HttpClient::shared().hasWorkInFlight());
    // Taken after the cancellation, so the comparison holds whether the partial file is kept or
    // removed.
    const auto written = size();
    // The server works in real time, hence the sleeps, 300 ms in all; the frames let the client
    // handle whatever might still arrive.
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // several of the server's trickle steps
        SceneRunner::shared().stepFrame(1.0f / 60);
    }
    EXPECT_EQ(size(), written);
    EXPECT_TRUE(events.named("download_done").empty());
    EXPECT_EQ(liveInstance<httpDownloader>(), nullptr);

    server.setFault(packPath, devserver::Fault::None);
    httpDownloader::getInstance()->downloadFileToFolder(Utility::kFolderName);
    server.settle();
    // The recorder has run since the first download, so a count of one also says that the
    // cancelled one never reported an end.
    ASSERT_EQ(events.named("download_done").size(), 1u);
    EXPECT_TRUE(events.named("download_done")[0].fields.at("ok").asBool());
    EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isDownloadsuccess));
    EXPECT_TRUE(FileUtils::shared().isFileExist(Utility::getCachepath() + "menu.json"));
}

}
