/*
 * Judges the view manager by what it leaves behind: frames in the shared cache, log events,
 * answers about the running scene, and a counter behind a simulated Java method. Small helpers
 * build a one-frame sprite sheet and bring a scene to the front. The frame cache, the scene runner
 * and the Utility flags belong to the whole process, so a test depends on the values it finds
 * there as well as on those it sets.
 */
#include "src/core/view_manager.h"

#include "engine/scene/layer.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/services/simulated_java.h"
#include "src/bridge/native_bridge.h"
#include "src/core/utility.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

namespace {

// The type name is all that sets this apart from a plain layer, and it is enough to turn the main
// menu question true without building a real menu.
class MainMenuStandIn : public Layer {
public:
    const char* typeName() const override { return "MainMenu"; }
};

// The stepped frame gives the runner a chance to make the scene current before the caller asks
// about it.
void run(const RefPtr<Scene>& scene)
{
    SceneRunner::shared().runWithScene(scene);
    SceneRunner::shared().stepFrame(1.0f / 60);
}

std::string sheetWithFrame(const std::string& frame)
{
    return "<plist version=\"1.0\"><dict><key>frames</key><dict><key>" + frame
        + "</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict></dict></dict></plist>";
}

TEST(ViewManagerTest, SpriteSheetsLoadInOrderAndTheFlagIsSetEvenWhenSomeAreMissing)
{
    test::WritableWorld world;
    test::writeFile(Utility::getCachepath() + "INNER-0.plist", sheetWithFrame("Back.png"));
    test::writeFile(Utility::getCachepath() + "UpdatePopup_1.plist", sheetWithFrame("update.png"));
    test::EventRecorder events;
    ViewManager::loadSpriteSheets();
    EXPECT_TRUE(Utility::isSpriteSheetsLoaded);
    EXPECT_NE(SpriteFrameCache::shared().getSpriteFrameByName("Back.png"), nullptr);
    EXPECT_NE(SpriteFrameCache::shared().getSpriteFrameByName("update.png"), nullptr);
    // The ten missing sheets are named in the log, in loading order.
    std::vector<std::string> missing;
    for (const auto& line : events.named("log")) {
        std::string text = line.fields.at("text").asString();
        // Lines about textures contain ".png" and are left out. The name is cut from after the
        // last slash up to the next space, so ".../INNER-1.plist not found" yields
        // "INNER-1.plist".
        if (text.find("not found") != std::string::npos && text.find(".png") == std::string::npos)
            missing.push_back(text.substr(text.rfind('/') + 1, text.find(' ', text.rfind('/')) - text.rfind('/') - 1));
    }
    EXPECT_EQ(missing, (std::vector<std::string> { "INNER-1.plist", "INNER-2.plist", "INNER-3.plist", "INNER-4.plist",
                                                    "INNER-5.plist", "INNER-6.plist", "INNER-7.plist", "internal-1.plist",
                                                    "load-2.plist", "load-1.plist" }));
}

TEST(ViewManagerTest, PopupLayerAndMainMenuQuestionsLookAtTheRunningScene)
{
    EXPECT_EQ(ViewManager::getPopupLayer(), nullptr);
    EXPECT_FALSE(ViewManager::isMainMenuSceneLoaded());

    auto other = Scene::create();
    other->addChild(Layer::create());
    run(other);
    EXPECT_EQ(ViewManager::getPopupLayer(), nullptr);
    EXPECT_FALSE(ViewManager::isMainMenuSceneLoaded());

    auto menu = Scene::create();
    menu->addChild(createInitialized<MainMenuStandIn>());
    auto popups = Layer::create();
    menu->addChild(popups, 10, Utility::popupLayerName);
    run(menu);
    EXPECT_EQ(ViewManager::getPopupLayer(), popups.get());
    EXPECT_TRUE(ViewManager::isMainMenuSceneLoaded());
}

TEST(ViewManagerTest, TheStartupSequenceRunsOnlyInTheForegroundAndRetriesOnlyAfterAFailure)
{
    SimulatedJavaEnvironment::attach();
    int initialized = 0;
    JavaClassDefinition module;
    // The counter stands for the whole sequence: one call of this Java method is one run.
    module.staticMethods[NativeBridge::kInitializeMethod] = [&] { ++initialized; };
    SimulatedJavaEnvironment::current()->registerClass(NativeBridge::kModuleInstallationDetectionClass, std::move(module));

    ViewManager::initmethods();
    EXPECT_EQ(initialized, 1);
    ViewManager::isserverLoadedData(); // ServerPrority starts true: nothing to retry
    EXPECT_EQ(initialized, 1);
    // Marks the sequence as failed, so the next question runs it again and the count goes from 1
    // to 2.
    Utility::ServerPrority = false;
    ViewManager::isserverLoadedData();
    EXPECT_EQ(initialized, 2);

    Utility::isAppInForeGround = false;
    ViewManager::initmethods();
    ViewManager::isserverLoadedData();
    EXPECT_EQ(initialized, 2);
}

}
