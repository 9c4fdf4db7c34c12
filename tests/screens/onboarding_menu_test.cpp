/*
 * Plays the onboarding screens and the main menu through queued touches and keys, then checks
 * which screen runs, what was stored and which events were recorded. The fixture installs the demo
 * pack; its tests open a scene, tap nodes by name or tag, and step frames so that queued input is
 * delivered. Answers go into the key-value store, while the chosen category and the resolution
 * class are statics of Utility that tests set or read directly. The last test runs without the
 * pack, and so without the fixture.
 */
#include "engine/scene/scene_runner.h"
#include "engine/services/key_value_store.h"
#include "engine/ui/list_view.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/screens/getstarted_scence.h"
#include "src/screens/gnder.h"
#include "src/screens/load_floders.h"
#include "src/screens/main_menu.h"
#include "src/screens/type.h"
#include "src/screens/yage.h"
#include "tests/support/content_world.h"

#include <gtest/gtest.h>


using namespace raro;
using namespace raro::app;

namespace {

class DemoPackTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the pack is copied and its sheets are
    // loaded anew every time. The world member is constructed first and has already created the
    // folder the copy goes into.
    DemoPackTest() { world.installDemoPack(); }

    void open(const RefPtr<Scene>& scene)
    {
        SceneRunner::shared().replaceScene(scene);
        world.frames(1);
    }

    void releaseKey(KeyCode code)
    {
        EventDispatcher::shared().queueKey(code, false);
        world.frames(1);
    }

    test::ContentWorld world;
};

TEST_F(DemoPackTest, SkipTurnsThePagesUntilTheLastAndStartLeavesAtOnce)
{
    open(GetstartedScence::createScene());
    // The screen is the first child of its scene, so it is reached through the scene; the main
    // menu further down is itself the running scene.
    auto* pages = dynamic_cast<GetstartedScence*>(SceneRunner::shared().getRunningScene()->getChildren().front().get())->getPageView();
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->isIndicatorEnabled());
    // The first three taps move to index 1, 2 and 3; the fourth, after the loop, leaves the last
    // page. The index must change within the tap's own frame, and the 30 frames that follow give
    // the page movement half a second before the next tap.
    for (int page = 1; page <= 3; ++page) {
        ASSERT_TRUE(world.tap("btnSkip"));
        EXPECT_EQ(pages->getCurrentPageIndex(), page);
        world.frames(30);
    }
    EXPECT_EQ(world.runningScreen(), "GetstartedScence");
    ASSERT_TRUE(world.tap("btnSkip"));
    EXPECT_EQ(world.runningScreen(), "Gnder");

    open(GetstartedScence::createScene());
    ASSERT_TRUE(world.tap("btnStart"));
    EXPECT_EQ(world.runningScreen(), "Gnder");
}

TEST_F(DemoPackTest, TheQuestionsStoreTheirAnswersAndCompleteOnboarding)
{
    struct Step {
        RefPtr<Scene> (*screen)();
        const char* button;
        const char* key;
        const char* stored;
        const char* next;
    };
    // The order matters at the end of the test: "Advanced" is the last level stored, so it is the
    // value expected once the store is reopened.
    const Step steps[] = {
        { &Gnder::createScene, "btnFemale", PrefKey::Gender, "Female", "Yage" },
        { &Gnder::createScene, "btnMale", PrefKey::Gender, "Male", "Yage" },
        { &Yage::createScene, "btnOldAge", PrefKey::Age, "Oldage", "Type" },
        { &Yage::createScene, "btnTeenage", PrefKey::Age, "Teenage", "Type" },
        { &Type::createScene, "btnIntermediate", PrefKey::XP, "Intermediate", "MainMenu" },
        { &Type::createScene, "btnAdvanced", PrefKey::XP, "Advanced", "MainMenu" },
    };
    for (const auto& step : steps) {
        open(step.screen());
        ASSERT_TRUE(world.tap(step.button)) << step.button;
        EXPECT_EQ(Utility::getInitialValueForKey(step.key), step.stored);
        EXPECT_EQ(world.runningScreen(), step.next);
    }
    EXPECT_FALSE(Utility::isFirstRun());
    // Dropping the instance makes the next read open the store anew, so the check below proves
    // that the answer reached the disk and not just memory.
    KeyValueStore::destroyInstance();
    EXPECT_EQ(Utility::getInitialValueForKey(PrefKey::XP), "Advanced");
}

// The disk is full (the kernel lets the process grow no file) while the questions are answered:
// the answers are kept for the run, so the exercise list that reads them back still fills.
TEST_F(DemoPackTest, AFullDiskDuringOnboardingStillGivesTheRunItsAnswers)
{
    (void)Utility::getInitialValueForKey(PrefKey::XP); // the store is open before the disk fills
    // The body gathers its checks in one bool because GoogleTest's ASSERT macros need a function
    // that returns void. The && chains skip the later taps once something has failed.
    EXPECT_TRUE(test::passesWithFileSizeLimit(0, [&] {
        test::EventRecorder events;
        open(Yage::createScene());
        bool ok = world.tap("btnTeenage");
        open(Type::createScene());
        ok = ok && world.tap("btnAdvanced") && world.runningScreen() == "MainMenu";
        Utility::CateName = "Beauty";
        Utility::subCateName = "Glow Face";
        open(LoadFloders::createScene());
        auto* list = dynamic_cast<LoadFloders*>(SceneRunner::shared().getRunningScene()->getChildren().front().get());
        ok = ok && list && !list->getListView()->getItems().empty();
        std::size_t kept = 0;
        for (const auto& line : events.named("log"))
            kept += line.fields.at("text").asString().find("keeping it in memory for this run") != std::string::npos;
        ok = ok && kept >= 2; // Age and XP at least
        return ok;
    }));
    KeyValueStore::destroyInstance();
    EXPECT_EQ(Utility::getInitialValueForKey(PrefKey::XP), ""); // the disk really refused them
}

TEST_F(DemoPackTest, BackStepsBackFromAgeAndLevelOnlyAndASecondTapIsIgnored)
{
    open(Type::createScene());
    releaseKey(KeyCode::Back);
    EXPECT_EQ(world.runningScreen(), "Yage");
    releaseKey(KeyCode::Enter);
    EXPECT_EQ(world.runningScreen(), "Yage");
    releaseKey(KeyCode::Back);
    EXPECT_EQ(world.runningScreen(), "Gnder");
    releaseKey(KeyCode::Back);
    EXPECT_EQ(world.runningScreen(), "Gnder");

    // Recording starts after the Back keys, so only the screen change caused by the two taps is
    // counted.
    test::EventRecorder events;
    Scene* scene = SceneRunner::shared().getRunningScene();
    // world.tap would run a frame between the taps, and the first would already have changed the
    // screen. Queuing both by hand puts them before the same frame: "btnMale" comes first and
    // wins, leaving one screen event and "Male" stored.
    for (const char* name : { "btnMale", "btnFemale" }) {
        Vec2 centre = UIChildCaster::_findChildByNameRecursively(scene, name)->getWorldBoundingBox().center();
        EventDispatcher::shared().queueTouch(TouchPhase::Began, 0, centre);
        EventDispatcher::shared().queueTouch(TouchPhase::Ended, 0, centre);
    }
    world.frames(2);
    EXPECT_EQ(events.named("screen").size(), 1u);
    EXPECT_EQ(Utility::getInitialValueForKey(PrefKey::Gender), "Male");
}

class MainMenuTest : public DemoPackTest {
protected:
    // Looked up on every call, since open() replaces the scene; null when another screen is
    // running.
    MainMenu* menu() { return dynamic_cast<MainMenu*>(SceneRunner::shared().getRunningScene()); }
};

TEST_F(MainMenuTest, EachCategoryOpensTheOneCategoryScreenOnce)
{
    const std::pair<const char*, const char*> categories[] = {
        { "btn_Beauty", "Beauty" }, { "btn_Fitness", "Fitness" }, { "btn_Health", "Health" }, { "btn_Meditation", "Meditation" } };
    for (const auto& [button, category] : categories) {
        // Each tap leaves the menu, so it is opened again for the next row. The four categories
        // lead to one screen, named "Beauty" even for Fitness, and are told apart here by
        // Utility::CateName.
        open(MainMenu::createScene());
        ASSERT_TRUE(world.tap(button)) << button;
        EXPECT_EQ(Utility::CateName, category);
        EXPECT_EQ(world.runningScreen(), "Beauty");
    }
    EXPECT_EQ(UIChildCaster::_findChildByNameRecursively(MainMenu::createScene().get(), "btn_Health")->getTag(), 3);
}

TEST_F(MainMenuTest, TheSettingsCornerAlternatesThePanelAndItsButtonsStayUsable)
{
    test::EventRecorder events;
    open(MainMenu::createScene());
    Node* panel = UIChildCaster::_findChildByNameRecursively(menu(), "Panel_1");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    ASSERT_TRUE(world.tapTag(MainMenu::kSettingsCornerTag));
    world.frames(30);
    EXPECT_TRUE(menu()->isPanelOpen());
    EXPECT_TRUE(panel->isVisible());
    // Four taps but three links: Like, More and Like again open a URL, so links[0] is the first
    // Like and links[1] is More. Share goes out through the bridge instead.
    ASSERT_TRUE(world.tap("btn_Like"));
    ASSERT_TRUE(world.tap("btn_More"));
    ASSERT_TRUE(world.tap("btn_Share"));
    ASSERT_TRUE(world.tap("btn_Like"));
    auto links = events.named("open_url");
    ASSERT_EQ(links.size(), 3u);
    EXPECT_NE(links[0].fields.at("url").asString().find("/store/apps/details?id=com.stridewell.flexora&hl=en"), std::string::npos);
    EXPECT_NE(links[1].fields.at("url").asString().find("/store/apps/developer?id="), std::string::npos);
    auto share = events.named("bridge_out");
    ASSERT_EQ(share.size(), 1u);
    EXPECT_EQ(share[0].fields.at("params").asMap().at("share").asString(), "Raro");
    ASSERT_TRUE(world.tapTag(MainMenu::kSettingsCornerTag));
    world.frames(30);
    EXPECT_FALSE(menu()->isPanelOpen());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(world.tap("btn_Change")); // the panel is closed: its buttons are hidden
    EXPECT_EQ(world.runningScreen(), "MainMenu");
}

TEST_F(MainMenuTest, TheCornerButtonScalesWithTheResolutionClass)
{
    for (const auto& [resolution, scale] : { std::pair<const char*, float> { "HDR", 1.0f }, { "HD", 0.5f }, { "SD", 0.25f } }) {
        // The class is set before the scene is created, since the scale is checked on a scene that
        // never runs. The pack was copied under the earlier class and stays as it is.
        Utility::resourceTYPE = resolution;
        auto created = MainMenu::createScene();
        EXPECT_FLOAT_EQ(created->getChildByTag(MainMenu::kSettingsCornerTag)->getScaleX(), scale) << resolution;
    }
}

TEST_F(MainMenuTest, TheSecondKeyReleaseWithBackEndsTheAppAndANewMenuCountsAfresh)
{
    Utility::m_isfirstload = true;
    open(MainMenu::createScene());
    EXPECT_FALSE(Utility::m_isfirstload);
    releaseKey(KeyCode::Back);
    EXPECT_FALSE(SceneRunner::shared().hasEnded());
    // The new menu starts its own count: Enter is its first release, and Back as the second ends
    // the app.
    open(MainMenu::createScene());
    releaseKey(KeyCode::Enter);
    releaseKey(KeyCode::Back);
    EXPECT_TRUE(SceneRunner::shared().hasEnded());
}

TEST_F(MainMenuTest, HostsThePopupLayerAndTheTitle)
{
    open(MainMenu::createScene());
    Node* popups = menu()->getChildByName("PopupLayer");
    ASSERT_NE(popups, nullptr);
    bool titled = false;
    for (const auto& child : menu()->getChildren()) {
        const std::string* text = child->displayedText();
        if (text && *text == "YOGA")
            titled = child->getLocalZOrder() == 12 && child->getGlobalZOrder() == 12;
    }
    EXPECT_TRUE(titled);
}

TEST(OnboardingWithoutPackTest, AMissingLayoutStillBuildsTheScreenAndKeepsTheBackKey)
{
    test::ContentWorld world;
    // Created after the world, so log lines from the setup are left out and the single line
    // expected below comes from showing the screen without its layout.
    test::EventRecorder events;
    SceneRunner::shared().runWithScene(Yage::createScene());
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "Yage");
    EXPECT_EQ(events.named("log").size(), 1u);
    EventDispatcher::shared().queueKey(KeyCode::Back, false);
    world.frames(1);
    EXPECT_EQ(world.runningScreen(), "Gnder");
}

}
