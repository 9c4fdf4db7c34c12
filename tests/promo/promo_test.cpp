/*
 * Exercises the promoted-apps feature from the server's answer to the tap on a link, using a
 * loopback server and a content world. A typical test builds a catalogue text, has the handler
 * load it, lets the server settle, and then reads the handler's list, the global switches and the
 * recorded events. The handlers are process-wide instances, so the fixture drops the catalogue
 * handler before and after a test, and tests that need a fresh list midway drop it again. The
 * screen tests skip the network: they put entries straight into the handler and build the screen
 * from those.
 */
#include "engine/base/instance_slot.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "engine/services/message_bridge.h"
#include "src/app/app_host.h"
#include "src/core/app_config.h"
#include "src/core/utility.h"
#include "src/delivery/server_contract.h"
#include "src/promo/installation_detection_handler.h"
#include "src/promo/more_apps.h"
#include "src/promo/more_apps_handler.h"
#include "tests/support/content_world.h"
#include "tests/support/loopback_server.h"
#include "tools/pack/zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace ServerPath = raro::app::ServerContract::Path;

using namespace raro;
using namespace raro::app;
namespace fs = std::filesystem;

namespace {

// A catalogue answer of n apps: app k has package "pkg.k", priority priorities[k-1], enable "1".
std::string catalogueOf(const std::vector<std::string>& priorities, const std::vector<std::string>& enables = {})
{
    // Seven members go out per app, a number the slot arithmetic in the tests rests on: two apps
    // make 14 members. Texts are spliced in unescaped, so a quote or backslash in an argument
    // would break the JSON.
    std::string json = "{";
    for (std::size_t k = 1; k <= priorities.size(); ++k) {
        std::string n = std::to_string(k);
        // The enables may be shorter than the priorities: with three priorities and enables { "0"
        // }, app 1 gets "0" and apps 2 and 3 fall back to "1".
        std::string enable = k <= enables.size() ? enables[k - 1] : "1";
        json += std::string(k > 1 ? "," : "") + "\"Appname_" + n + "\":\"App " + n + "\",\"Path_" + n + "\":\"moreapp_" + n
            + ".png\",\"Enable_" + n + "\":\"" + enable + "\",\"Onelink_" + n + "\":\"https://apps.example.invalid/" + n
            + "\",\"Prority_" + n + "\":\"" + priorities[k - 1] + "\",\"Andpack_" + n + "\":\"pkg." + n + "\",\"Iospack_" + n + "\":\"ios." + n + "\"";
    }
    return json + "}";
}

// Gives a test its own world and server and a handler with an empty list. The constructor body
// runs once both members exist, and the destructor body runs before they go, so the handler is
// dropped while its server is still there.
class PromoTest : public ::testing::Test {
protected:
    // The handler is the process's one: a catalogue of an earlier test must not stay in it.
    PromoTest() { MoreAppsHandler::destroyInstance(); }
    ~PromoTest() override { MoreAppsHandler::destroyInstance(); }

    // The switch answer, then the catalogue answer; returns the catalogue's packages in order.
    std::vector<std::string> load(const std::string& catalogue, int status = 200)
    {
        // The answer has to be in place before the handler starts, because the catalogue request
        // follows the switch answer without another call from here. Settling then lets both
        // requests finish, so the list is complete when it is read.
        server.setAnswer(ServerPath::moreAppsCatalogue, { status, catalogue });
        MoreAppsHandler::getInstance()->initializeMoreapps();
        server.settle();
        return packages();
    }

    // Reads the packages in the list's current order. It goes through getInstance(), which makes a
    // handler if there is none, so it cannot tell whether one was alive; liveInstance() serves for
    // that.
    static std::vector<std::string> packages()
    {
        std::vector<std::string> out;
        for (const auto& entry : MoreAppsHandler::getInstance()->catalogue)
            out.push_back(entry->andPack);
        return out;
    }

    // Counts the installed-or-not questions sent over the bridge since the recorder was made. The
    // comparison adds 1 or 0, so bridge messages with another method do not count.
    static std::size_t questions(const test::EventRecorder& events)
    {
        std::size_t count = 0;
        for (const auto& message : events.named("bridge_out"))
            count += message.fields.at("method").asString() == "isGameInstalled";
        return count;
    }

    // Plays the Java side's reply to a question. The package goes into the JSON unescaped, and a
    // frame is stepped afterwards so that what the message leaves for the frame loop is done
    // before the caller looks.
    void answer(const std::string& package, bool installed)
    {
        MessageBridge::shared().receiveFromJava(std::string("{\"calling_method_name\":\"isGameInstalledStatus\",\"calling_method_params\":{\"isInstalled\":")
                                                + (installed ? "true" : "false") + ",\"packageName\":\"" + package + "\"}}");
        SceneRunner::shared().stepFrame(1.0f / 60);
    }

    test::ContentWorld world;
    test::LoopbackServer server;
};

// The division drops its remainder: 14 / 5 = 2, 7 / 5 = 1 and 21 / 5 = 4. With seven members per
// app the slots read always reach the last app, and a slot too many must neither add an entry nor
// send a question.
TEST_F(PromoTest, TheMemberCountDividedByFiveDecidesTheSlotsRead)
{
    struct Case {
        std::size_t apps;
        std::size_t questions;
    };
    // 14 members read slots 1 and 2; 7 read slot 1; 21 read slots 1 to 4, and slot 4 adds nothing.
    for (const Case& row : { Case { 2, 2 }, Case { 1, 1 }, Case { 3, 3 } }) {
        // Each row starts with a new handler and a new recorder, so the list size and the question
        // count belong to that row alone.
        MoreAppsHandler::destroyInstance();
        std::vector<std::string> priorities(row.apps, "1");
        test::EventRecorder events;
        EXPECT_EQ(load(catalogueOf(priorities)).size(), row.apps);
        EXPECT_EQ(questions(events), row.questions);
    }
}

// Enable "1" adds an app as enabled and "2" adds it as not enabled, while "0", an empty text and
// "yes" leave it out. Five apps with these values therefore give two entries, and both are asked
// about, the one that is not enabled included.
TEST_F(PromoTest, EnableDecidesWhatIsAddedAndAskedAbout)
{
    test::EventRecorder events;
    auto list = load(catalogueOf({ "1", "2", "3", "4", "5" }, { "2", "0", "", "yes", "1" }));
    EXPECT_EQ(list, (std::vector<std::string> { "pkg.1", "pkg.5" }));
    EXPECT_FALSE(MoreAppsHandler::getInstance()->catalogue[0]->enabled);
    EXPECT_TRUE(MoreAppsHandler::getInstance()->catalogue[1]->enabled);
    EXPECT_EQ(questions(events), 2u);
    EXPECT_TRUE(Utility::MoreApps);
    EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isMoresuccess));
}

// Zero sorts last instead of between -2 and 1: priorities 3, 0, 1, -2 for apps 1 to 4 come out as
// -2, 1, 3, 0, which is apps 4, 3, 1, 2.
TEST_F(PromoTest, PrioritiesOrderNonZeroAscendingThenZero)
{
    EXPECT_EQ(load(catalogueOf({ "3", "0", "1", "-2" })), (std::vector<std::string> { "pkg.4", "pkg.3", "pkg.1", "pkg.2" }));
}

// Many equal priorities (zeros among them) in a catalogue big enough for the sort to partition:
// the entries end in the order the comparison alone gives them, and every enabled app is asked
// about once, in slot order, with the message the Java side reads.
TEST_F(PromoTest, ABigCatalogueIsOrderedByThePriorityComparisonAndAskedAboutInSlotOrder)
{
    // 600 apps make 4200 members, so 840 slots are read; the 240 past the last app add nothing.
    const std::size_t apps = 600;
    std::vector<std::string> priorities, enables;
    std::vector<RefPtr<MoreAppsModel>> expected;
    std::vector<std::string> asked;
    for (std::size_t k = 1; k <= apps; ++k) {
        // Spreads the priorities over -4 to 8 with many repeats. For k = 1, 7919 % 13 is 2 and the
        // priority is -2; for k = 2 it is 4 and the priority is 0. Every ninth app is disabled and
        // enters neither expected list.
        priorities.push_back(std::to_string(static_cast<int>((k * 7919) % 13) - 4));
        enables.push_back(k % 9 == 0 ? "0" : "1");
        if (enables.back() == "0")
            continue;
        RefPtr<MoreAppsModel> entry(new MoreAppsModel());
        entry->andPack = "pkg." + std::to_string(k);
        entry->priority = std::stoi(priorities.back());
        expected.push_back(entry);
        asked.push_back(entry->andPack);
    }
    // std::sort promises no order among equal entries, so the expectation begins in slot order and
    // uses the handler's own comparison. Building it in another order could place equal priorities
    // differently and fail the test.
    std::sort(expected.begin(), expected.end(), MoreAppsHandler::comesBefore);
    std::vector<std::string> expectedPackages;
    for (const auto& entry : expected)
        expectedPackages.push_back(entry->andPack);

    std::vector<std::string> sent;
    // The endpoint sees the exact text handed to Java, while the recorder sees the same messages
    // as fields. Both views are checked below.
    MessageBridge::shared().setJavaEndpoint([&](const std::string& text) { sent.push_back(text); });
    test::EventRecorder events;
    EXPECT_EQ(load(catalogueOf(priorities, enables)), expectedPackages);
    // The endpoint refers to a local vector, so it must be taken off before the test ends; a later
    // message would otherwise write to a vector that is gone.
    MessageBridge::shared().setJavaEndpoint(nullptr);

    std::vector<std::string> tracedPackages;
    for (const auto& message : events.named("bridge_out")) {
        if (message.fields.at("method").asString() != "isGameInstalled")
            continue;
        const VariantMap& params = message.fields.at("params").mapRef();
        tracedPackages.push_back(params.at("packageName").asString());
        // The identifier in the parameters has to be the message's receiver, and the size check
        // rules out a third parameter.
        EXPECT_EQ(params.at("ndkIdentifier"), message.fields.at("receiver"));
        EXPECT_EQ(params.size(), 2u);
    }
    EXPECT_EQ(tracedPackages, asked);
    std::vector<std::string> expectedTexts;
    // The texts are compared whole, so the order of the members and the absence of blanks count
    // too. The receiver is taken from a recorded message instead of being spelled out here.
    for (const auto& package : asked)
        expectedTexts.push_back(R"({"calling_method_name":"isGameInstalled","calling_method_params":{"ndkIdentifier":")"
                                + events.named("bridge_out").back().fields.at("receiver").asString() + R"(","packageName":")" + package + R"("}})");
    std::vector<std::string> questionTexts;
    for (const auto& text : sent) {
        if (text.find("\"isGameInstalled\"") != std::string::npos)
            questionTexts.push_back(text);
    }
    EXPECT_EQ(questionTexts, expectedTexts);
}

// A hand-made answer of the kinds a server may send: names in any case and any order, a later
// twin of a name (the first wins), escapes in names and texts, slots with members missing, a
// number written with a leading zero, an "Enable" that is a number, members of slots past the
// ones read. Every kept entry holds exactly the answer's texts, and the questions carry the
// packages escaped as the Java side reads them.
TEST_F(PromoTest, AnAnswerOfIrregularMembersIsReadNameByName)
{
    // The text has 30 members, twins and fillers included, so 30 / 5 = 6 slots are read and slot 7
    // is left out although it is enabled. The four fillers bring the count up to 30; without them
    // 26 / 5 = 5 would lose slot 6 as well.
    const std::string catalogue = R"({"APPNAME_1":"First \"one\"","appname_1":"later twin","Path_1":"a.png","enable_1":"1",)"
                                  R"("Onelink_1":"https:\/\/apps.example.invalid\/1?q=\u00e9","Prority_1":"2","Andpack_1":"pkg.\"1\"",)"
                                  R"("Iospack_1":"ios.1","Enable_2":"2","Andpack_2":"pkg.2","ANDPACK_2":"pkg.2.twin","Prority_2":" 1x",)"
                                  R"("Enable_03":"1","Andpack_3":"pkg.3","Enable_4":1,"Enable_4":"1","Andpack_4":"pkg.4",)"
                                  R"("Enable_\u0035":"1","Andpack_5":"pkg.5","Prority_5":"0","Appname_5x":"not a slot",)"
                                  R"("Enable_6":"1","Andpack_6":"pkg.6","prority_6":"1","Enable_7":"1","Andpack_7":"pkg.7",)"
                                  R"("Filler_a":"","Filler_b":"","Filler_c":"","Filler_d":""})";
    struct Entry {
        std::string andPack, iosPack, appName, imagePath, oneLink;
        int priority;
        bool enabled;
    };
    const Entry read[] = {
        { "pkg.\"1\"", "ios.1", "First \"one\"", "a.png", "https://apps.example.invalid/1?q=\xc3\xa9", 2, true },
        { "pkg.2", " ", " ", " ", " ", 1, false },
        { "pkg.5", " ", " ", " ", " ", 0, true },
        { "pkg.6", " ", " ", " ", " ", 1, true },
    };
    // The models carry just the package and the priority, enough to order them; the other members
    // are checked against the table further down. The questions are expected in table order, which
    // is slot order, not in sorted order.
    std::vector<RefPtr<MoreAppsModel>> expected;
    std::vector<std::string> expectedTexts;
    for (const Entry& entry : read) {
        RefPtr<MoreAppsModel> model(new MoreAppsModel());
        model->andPack = entry.andPack;
        model->priority = entry.priority;
        expected.push_back(model);
        expectedTexts.push_back(std::string(R"({"calling_method_name":"isGameInstalled","calling_method_params":{"ndkIdentifier":"ndk-receiver-ads-module","packageName":")")
                                + (entry.andPack == "pkg.\"1\"" ? "pkg.\\\"1\\\"" : entry.andPack) + "\"}}");
    }
    std::sort(expected.begin(), expected.end(), MoreAppsHandler::comesBefore);

    std::vector<std::string> sent;
    MessageBridge::shared().setJavaEndpoint([&](const std::string& text) {
        if (text.find("\"isGameInstalled\"") != std::string::npos)
            sent.push_back(text);
    });
    load(catalogue);
    MessageBridge::shared().setJavaEndpoint(nullptr);
    EXPECT_EQ(sent, expectedTexts);
    const auto& catalogueRead = MoreAppsHandler::getInstance()->catalogue;
    ASSERT_EQ(catalogueRead.size(), expected.size());
    for (std::size_t at = 0; at < expected.size(); ++at) {
        // Sorting has moved the entries away from the table's order, so the row is found again by
        // its package, which is unique in the table.
        const Entry& entry = *std::find_if(std::begin(read), std::end(read), [&](const Entry& e) { return e.andPack == expected[at]->andPack; });
        const MoreAppsModel& model = *catalogueRead[at];
        EXPECT_EQ(model.andPack, entry.andPack) << at;
        EXPECT_EQ(model.iosPack, entry.iosPack) << at;
        EXPECT_EQ(model.appName, entry.appName) << at;
        EXPECT_EQ(model.imagePath, entry.imagePath) << at;
        EXPECT_EQ(model.oneLink, entry.oneLink) << at;
        EXPECT_EQ(model.priority, entry.priority) << at;
        EXPECT_EQ(model.enabled, entry.enabled) << at;
    }
}

TEST_F(PromoTest, InstalledAppsLeaveTheCatalogueByExactPackage)
{
    auto list = load(catalogueOf({ "1", "2", "3" }));
    ASSERT_EQ(list, (std::vector<std::string> { "pkg.1", "pkg.2", "pkg.3" }));
    // The detection handler has to exist before an answer comes in, as nothing else here would
    // take the entry out of the list.
    InstallationDetectionHandler::getInstance();
    answer("PKG.2", true); // another letter case: nothing
    answer("pkg.3", false);
    EXPECT_EQ(packages(), (std::vector<std::string> { "pkg.1", "pkg.2", "pkg.3" }));
    answer("pkg.2", true);
    EXPECT_EQ(packages(), (std::vector<std::string> { "pkg.1", "pkg.3" }));
    // Adds a second entry with a package already listed, which shows that entries are not merged
    // by package and that one answer removes both.
    MoreAppsHandler::getInstance()->updateMoreapps("pkg.1", "", "Twin", "", "", 5, 1);
    answer("pkg.1", true); // both entries with that package go
    EXPECT_EQ(packages(), std::vector<std::string> { "pkg.3" });
}

// Two kinds of answer are told apart: a failed or unreadable one clears the success preference,
// while a readable one with too few members sets it. Promotion is off after both.
TEST_F(PromoTest, FailedOrShortAnswersSwitchPromotionOff)
{
    test::EventRecorder events;
    load(catalogueOf({ "1" }), 500);
    EXPECT_FALSE(Utility::MoreApps);
    EXPECT_TRUE(MoreAppsHandler::getInstance()->catalogue.empty());
    load("<html>broken</html>");
    EXPECT_FALSE(Utility::MoreApps);
    std::size_t failures = 0;
    for (const auto& line : events.named("print"))
        failures += line.fields.at("text").asString() == "Moreapps Response Failed";
    EXPECT_EQ(failures, 2u);
    EXPECT_FALSE(Utility::getboolDefaults(PrefKey::isMoresuccess));

    // Four members give 4 / 5 = 0 slots, so the enabled app in slot 1 is not read.
    load(R"({"Appname_1":"a","Path_1":"b","Enable_1":"1","Onelink_1":"c"})");
    EXPECT_FALSE(Utility::MoreApps);
    EXPECT_TRUE(MoreAppsHandler::getInstance()->catalogue.empty());
    EXPECT_TRUE(Utility::getboolDefaults(PrefKey::isMoresuccess));

    // With the switch at "0" the list stays empty even though the server has a good catalogue
    // ready.
    server.setAnswer(ServerPath::moreAppsSwitch, { 200, "0" });
    load(catalogueOf({ "1" }));
    EXPECT_TRUE(MoreAppsHandler::getInstance()->catalogue.empty()); // switched off: no catalogue request
}

TEST_F(PromoTest, ASwitchOrCatalogueAnswerDroppedInTheBackgroundIsAskedAgainOnReturn)
{
    AppHost host;
    // The first pass loses the switch answer and the second the catalogue answer, which is asked
    // for after the switch has been answered.
    for (const char* dropped : { ServerPath::moreAppsSwitch, ServerPath::moreAppsCatalogue }) {
        MoreAppsHandler::destroyInstance();
        // The foreground flag and the handler are process-wide, so both are put back before each
        // pass.
        Utility::isAppInForeGround = true;
        test::EventRecorder events;
        MoreAppsHandler::getInstance()->initializeMoreapps();
        // The user leaves just after this request went out.
        auto sent = [&] {
            for (const auto& request : events.named("http")) {
                if (request.fields.at("url").asString() == server.baseUrl() + dropped)
                    return true;
            }
            return false;
        };
        // Steps frames until the wanted request is recorded, for at most 600 frames or ten seconds
        // of frame time. Settling here instead would let the answer in before the app leaves.
        for (int i = 0; i < 600 && !sent(); ++i)
            SceneRunner::shared().stepFrame(1.0f / 60);
        ASSERT_TRUE(sent()) << dropped;
        host.applicationDidEnterBackground();
        server.settle();
        EXPECT_TRUE(packages().empty()) << dropped;

        host.applicationWillEnterForeground();
        server.settle();
        // This test sets no answers, so these three packages come from the loopback server's own
        // catalogue.
        EXPECT_EQ(packages(), (std::vector<std::string> { "com.stridewell.breathcoach", "com.stridewell.posetimer", "com.stridewell.sleepsounds" }))
            << dropped;
        EXPECT_TRUE(Utility::MoreApps) << dropped;
    }
}

// Links to web pages and stores, and one without a scheme, are handed over; schemes that reach
// local content or run something are refused. The last case shows that a leading blank, mixed case
// and a tab inside the scheme do not get it past the check.
TEST_F(PromoTest, TheScreenHandsOverEveryLinkButThoseThatRunOrReadLocalContent)
{
    world.installDemoPack();
    struct Case {
        const char* link;
        bool opened;
    };
    const Case cases[] = {
        { "https://apps.example.invalid/a", true },
        { "HTTP://apps.example.invalid/b", true },
        { "market://details?id=com.example.c", true },
        { "amzn://apps/android?p=com.example.c", true },
        { "apps.example.invalid/e", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "content://contacts/people/1", false },
        { "intent://scan/#Intent;scheme=zxing;end", false },
        { "data:text/html,<script>alert(1)</script>", false },
        { " Java\tScript:alert(1)", false },
    };
    for (const auto& row : cases) {
        MoreAppsHandler::destroyInstance();
        MoreAppsHandler::getInstance()->updateMoreapps("pkg", "", "App", "moreapp_1.png", row.link, 1, 1);
        SceneRunner::shared().replaceScene(MoreApps::createScene());
        world.frames(1);
        test::EventRecorder events;
        // A row's node is named after its link, so the link itself finds the node to tap.
        ASSERT_TRUE(world.tap(row.link)) << row.link;
        EXPECT_EQ(events.named("open_url").size(), row.opened ? 1u : 0u) << row.link;
        const auto logs = events.named("log");
        // A refused link leaves exactly one log line, quoting the link as it was given, and an
        // opened one leaves none.
        ASSERT_EQ(logs.size(), row.opened ? 0u : 1u) << row.link;
        if (!row.opened) {
            EXPECT_NE(logs[0].fields.at("text").asString().find(std::string("'") + row.link + "'"), std::string::npos) << row.link;
        }
    }
}

TEST_F(PromoTest, ThePicturesArchiveUnpacksIntoThePicturesFolderOnly)
{
    // The two entries with ".." would land one and two folders above the pictures folder if their
    // names were followed, which is where the checks below look for them.
    ASSERT_TRUE(pack::writeZip(world.dir().file(MoreAppsHandler::kPicturesArchive),
                               { { "moreapp_1.png", "picture" }, { "../escaped.png", "x" }, { "../../far.png", "y" } }));
    // A picture of an earlier download: a good archive replaces the folder's contents, so this
    // file must be gone afterwards.
    test::writeFile(Utility::getCachepath() + "MoreApps/stale.png", "old");
    MoreAppsHandler::readZipandExtract();
    EXPECT_EQ(test::readFile(Utility::getCachepath() + "MoreApps/moreapp_1.png"), "picture");
    EXPECT_FALSE(fs::exists(Utility::getCachepath() + "MoreApps/stale.png"));
    EXPECT_FALSE(fs::exists(Utility::getCachepath() + "escaped.png"));
    EXPECT_FALSE(fs::exists(world.dir().file("far.png")));
    EXPECT_FALSE(fs::exists(world.dir().file(MoreAppsHandler::kPicturesArchive)));

    // An archive that cannot be read must leave the folder as it was, so the picture unpacked
    // above survives and the failure is logged.
    test::writeFile(world.dir().file(MoreAppsHandler::kPicturesArchive), "not a zip");
    test::EventRecorder events;
    MoreAppsHandler::readZipandExtract();
    EXPECT_EQ(test::readFile(Utility::getCachepath() + "MoreApps/moreapp_1.png"), "picture"); // kept
    ASSERT_FALSE(events.named("log").empty());
    EXPECT_EQ(events.named("log")[0].fields.at("text").asString(), "zip file corrupt");
}

TEST_F(PromoTest, TheScreenListsTheCatalogueAndOpensLinks)
{
    world.installDemoPack();
    MoreAppsHandler* handler = MoreAppsHandler::getInstance();
    handler->updateMoreapps("a", "", "A", "moreapp_1.png", "https://apps.example.invalid/a", 1, 1);
    handler->updateMoreapps("b", "", "B", "moreapp_2.png", "https://apps.example.invalid/b", 2, 1);
    // Only the first app's picture is put on disk, and the search paths must be set before the
    // screen is made and looks for it.
    test::writeFile(Utility::getCachepath() + "MoreApps/moreapp_1.png", test::readFile(std::string(RARO_DEMO_DIR) + "/resources/trans.png"));
    FileUtils::shared().setSearchPaths({ Utility::getCachepath(), Utility::getCachepath() + "MoreApps/" });
    auto screen = MoreApps::createScene();
    ASSERT_TRUE(screen);
    SceneRunner::shared().runWithScene(screen);
    world.frames(1);
    auto* row = screen->getListView()->getItems()[0];
    EXPECT_EQ(row->getTag(), 1);
    EXPECT_FLOAT_EQ(row->getScaleX(), 0.5f); // class "HD"
    EXPECT_EQ(screen->getListView()->getItems()[1]->getName(), "https://apps.example.invalid/b");

    test::EventRecorder events;
    Vec2 centre = row->getWorldBoundingBox().center();
    EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, centre);
    world.frames(1);
    // A pressed row shrinks to nine tenths of its scale, 0.5 to 0.45, and goes back on release.
    EXPECT_FLOAT_EQ(row->getScaleX(), 0.45f);
    EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, centre);
    world.frames(1);
    EXPECT_FLOAT_EQ(row->getScaleX(), 0.5f);
    ASSERT_TRUE(world.tap("https://apps.example.invalid/a"));
    // Two openings are counted: the touch released by hand above was the first, and this tap is
    // the second.
    ASSERT_EQ(events.named("open_url").size(), 2u);
    EXPECT_EQ(events.named("open_url")[1].fields.at("url").asString(), "https://apps.example.invalid/a");

    ASSERT_TRUE(world.tapTag(MoreApps::kBackTag));
    EXPECT_EQ(world.runningScreen(), "MainMenu");
}

TEST_F(PromoTest, AfterDestroyInstanceALateInstalledAnswerOrCatalogueFindsNoHandler)
{
    load(catalogueOf({ "1", "2" }));
    ASSERT_EQ(packages(), (std::vector<std::string> { "pkg.1", "pkg.2" }));
    InstallationDetectionHandler::getInstance();
    // The answer that follows must neither change the list nor bring the detection handler back,
    // so the list keeps both packages.
    InstallationDetectionHandler::destroyInstance();
    answer("pkg.1", true);
    EXPECT_EQ(packages(), (std::vector<std::string> { "pkg.1", "pkg.2" }));
    EXPECT_EQ(liveInstance<InstallationDetectionHandler>(), nullptr);

    // The catalogue's answer on its way when its handler goes.
    server.setAnswer(ServerPath::moreAppsCatalogue, { 200, catalogueOf({ "1", "2", "3" }) });
    MoreAppsHandler::getInstance()->initializeMoreapps();
    // Dropping the handler cancels its request at once, before the server is settled. The null
    // check after settling shows that nothing on the way made a new handler.
    MoreAppsHandler::destroyInstance();
    EXPECT_FALSE(HttpClient::shared().hasWorkInFlight()); // its request went with it
    server.settle();
    EXPECT_EQ(liveInstance<MoreAppsHandler>(), nullptr);

    // Its pictures download and catalogue request on their way when it goes.
    test::EventRecorder events;
    // Starts the pictures download together with the catalogue request. Dropping the handler has
    // to end both, so no download may report that it is done.
    MoreAppsHandler::getInstance()->loadServerData();
    ASSERT_EQ(events.named("download").size(), 1u);
    MoreAppsHandler::destroyInstance();
    EXPECT_FALSE(HttpClient::shared().hasWorkInFlight());
    server.settle();
    EXPECT_TRUE(events.named("download_done").empty());
    EXPECT_EQ(liveInstance<MoreAppsHandler>(), nullptr);
}

}
