/*
 * Checks the static state and helpers of Utility: start values, preference wrappers, the cache
 * path and the routing of key releases to a layer. The wrappers write through the shared
 * KeyValueStore, which the test destroys between writing and reading to prove that values last.
 * The globals are plain static fields, so their start values can be seen only while nothing has
 * changed them.
 */
#include "src/core/utility.h"

#include "engine/scene/event_dispatcher.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/key_value_store.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;
using raro::app::PrefKey::FirstFun;
using raro::app::Utility;

namespace {

TEST(UtilityTest, GlobalsStartFromTheirInitialValues)
{
    EXPECT_TRUE(Utility::isAppInForeGround);
    EXPECT_TRUE(Utility::m_isfirstload);
    EXPECT_TRUE(Utility::ServerPrority);
    EXPECT_TRUE(Utility::isInternetConnected);
    EXPECT_FALSE(Utility::isNetActive);
    EXPECT_FALSE(Utility::isZipError);
    EXPECT_FALSE(Utility::isSpriteSheetsLoaded);
    EXPECT_FALSE(Utility::MoreApps);
    EXPECT_EQ(Utility::screensChangedCount, 0);
    EXPECT_EQ(Utility::popupLayerName, "PopupLayer");
    // These start as a single space and not as an empty string, so an empty() test on them is
    // false at the start.
    for (const std::string* oneSpace : { &Utility::resourceTYPE, &Utility::CateName, &Utility::subCateName,
                                         &Utility::ineerCateName, &Utility::prewvalue })
        EXPECT_EQ(*oneSpace, " ");
    EXPECT_EQ(Utility::btncount, 0);
    EXPECT_FALSE(Utility::boolcond);
    EXPECT_TRUE(Utility::_eximgString.empty());
    EXPECT_TRUE(Utility::actionid.empty());
    EXPECT_EQ(Utility::imgsnumber, 0);
    // Position 0 would be a possible index, so the start value is -1.
    EXPECT_EQ(Utility::previewPosition, -1);
}

TEST(UtilityTest, PreferenceWrappersStoreAndGiveTheirAbsentValues)
{
    test::WritableWorld world;
    EXPECT_FALSE(Utility::getboolDefaults("isDownloadsuccess"));
    EXPECT_EQ(Utility::getstringDefaults("localVesrionNo"), "");
    EXPECT_EQ(Utility::getInitialValueForKey("XP"), ""); // not " "
    // With nothing stored yet, the first-run flag counts as true.
    EXPECT_TRUE(Utility::isFirstRun());

    Utility::setboolDefaults("isDownloadsuccess", true);
    Utility::stringDefaults("localVesrionNo", "1.2");
    Utility::setInitialValueForKey("XP", "Begineers");
    // A null value is accepted and reads back as an empty string.
    Utility::setInitialValueForKey("Gender", nullptr);
    Utility::setFirstRunKey(false);

    // Drops the instance in memory, so the reads below have to come from what was saved.
    KeyValueStore::destroyInstance(); // as after a relaunch
    EXPECT_TRUE(Utility::getboolDefaults("isDownloadsuccess"));
    EXPECT_EQ(Utility::getstringDefaults("localVesrionNo"), "1.2");
    EXPECT_EQ(Utility::getInitialValueForKey("XP"), "Begineers");
    EXPECT_EQ(Utility::getInitialValueForKey("Gender"), "");
    EXPECT_FALSE(Utility::isFirstRun());
    // The fallback passed here is true, so false can only be the value stored by setFirstRunKey.
    EXPECT_FALSE(KeyValueStore::shared().getBool(FirstFun, true));
    // The two string pairs share one store.
    EXPECT_EQ(Utility::getstringDefaults("XP"), "Begineers");
}

TEST(UtilityTest, TheCachePathIsTheWritableFolderAndRaro)
{
    test::WritableWorld world;
    EXPECT_EQ(Utility::getCachepath(), world.dir().path() + "Raro/");
}

// Records the code of each key release it receives, as an int so that lists compare easily.
class KeyLayer : public Layer {
public:
    void onKeyReleased(KeyCode code, Event&) override { released.push_back(static_cast<int>(code)); }
    std::vector<int> released;
};

TEST(UtilityTest, BackKeyboardRoutesKeyReleasesToTheLayerUntilItIsCleanedUp)
{
    auto scene = Scene::create();
    auto layer = createInitialized<KeyLayer>();
    scene->addChild(layer);
    SceneRunner::shared().runWithScene(scene);
    // Steps one frame so the scene and its layer are running before the keyboard is switched on.
    SceneRunner::shared().stepFrame(1.0f / 60);
    Utility::setBackKeyboardEnabled(layer.get());
    EventDispatcher::shared().dispatchKey(KeyCode::Back, true);
    EventDispatcher::shared().dispatchKey(KeyCode::Back, false);
    EventDispatcher::shared().dispatchKey(KeyCode::Enter, false);
    // The Back press left no entry. The two releases arrive in order, 6 for Back and 35 for Enter.
    EXPECT_EQ(layer->released, (std::vector<int> { 6, 35 }));
    // The local reference still holds the layer, so it is the removal from the scene, not
    // destruction, that must unregister the listener.
    layer->removeFromParent();
    EXPECT_EQ(EventDispatcher::shared().listenerCount(), 0u);
}

}
