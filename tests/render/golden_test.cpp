#include "engine/render/renderer.h"
#include "engine/scene/scene_runner.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/delivery/progressbar.h"
#include "src/popups/popup_factory.h"
#include "src/screens/beauty.h"
#include "src/screens/getstarted_scence.h"
#include "src/screens/gnder.h"
#include "src/screens/load_floders.h"
#include "src/screens/main_menu.h"
#include "src/screens/preview_screen.h"
#include "tests/support/content_world.h"
#include "tests/support/golden.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

namespace {

// Every screen of the demo pack at 720x1280, as a first run after onboarding leaves the globals.
class GoldenTest : public ::testing::Test {
protected:
    GoldenTest() : renderer(720, 1280)
    {
        world.installDemoPack();
        Utility::setInitialValueForKey(PrefKey::Age, "Adult");
        Utility::setInitialValueForKey(PrefKey::XP, "Begineers");
        Utility::CateName = "Beauty";
        Utility::subCateName = "Glow Face";
    }

    void open(const RefPtr<Scene>& scene, int frames = 1)
    {
        SceneRunner::shared().replaceScene(scene);
        world.frames(frames);
    }

    void expectGolden(const std::string& name)
    {
        renderer.draw(SceneRunner::shared().getRunningScene());
        auto result = test::compareWithGolden(renderer, name);
        EXPECT_TRUE(result.matches) << result.message;
    }

    test::ContentWorld world;
    Renderer renderer;
};

TEST_F(GoldenTest, LoadingScreen)
{
    open(Progressbar::createScene());
    expectGolden("loading");
}

TEST_F(GoldenTest, FirstGetStartedPage)
{
    open(GetstartedScence::createScene());
    expectGolden("getstarted-1");
}

TEST_F(GoldenTest, GenderScreen)
{
    open(Gnder::createScene());
    expectGolden("gender");
}

TEST_F(GoldenTest, MainMenuWithTheSettingsPanelOpen)
{
    open(MainMenu::createScene());
    ASSERT_TRUE(world.tapTag(MainMenu::kSettingsCornerTag));
    world.frames(30);
    expectGolden("mainmenu-settings");
}

TEST_F(GoldenTest, CategoryScreen)
{
    open(Beauty::createScene());
    expectGolden("category");
}

TEST_F(GoldenTest, ExerciseListOuterLevel)
{
    open(LoadFloders::createScene());
    expectGolden("list-outer");
}

TEST_F(GoldenTest, ExerciseListInnerLevel)
{
    Utility::boolcond = true;
    Utility::ineerCateName = "Deep Focus";
    open(LoadFloders::createScene());
    expectGolden("list-inner");
}

TEST_F(GoldenTest, ExercisePreview)
{
    open(LoadFloders::createScene());
    ASSERT_TRUE(world.tap("Wide_Leg_Fold"));
    world.frames(1);
    expectGolden("preview");
}

TEST_F(GoldenTest, PopupsOverTheMainMenuMidAppearAndIdle)
{
    open(MainMenu::createScene());
    Node* layer = SceneRunner::shared().getRunningScene()->getChildByName("PopupLayer");
    PopupFactory::createVersionUpdatePopup(layer);
    world.frames(8);
    expectGolden("popup-single-appearing");
    world.frames(30);
    expectGolden("popup-single-idle");
    ASSERT_TRUE(world.tap("btnOK"));
    world.frames(30);
    PopupFactory::createSharePopup(layer);
    world.frames(40);
    expectGolden("popup-double-idle");
}

TEST_F(GoldenTest, ABrokenLayoutFailsTheComparison)
{
    if (std::getenv("RARO_UPDATE_GOLDEN"))
        GTEST_SKIP() << "rewriting references";
    open(MainMenu::createScene());
    ASSERT_TRUE(world.tapTag(MainMenu::kSettingsCornerTag));
    world.frames(30);
    // The category list moved by a tenth of the screen: the picture must no longer match.
    UIChildCaster::_findChildByNameRecursively(SceneRunner::shared().getRunningScene(), "ListView_1")->setPosition(76, 370);
    renderer.draw(SceneRunner::shared().getRunningScene());
    auto result = test::compareWithGolden(renderer, "mainmenu-settings");
    EXPECT_FALSE(result.matches);
    EXPECT_NE(result.message.find("pixels differ"), std::string::npos);
}

}
