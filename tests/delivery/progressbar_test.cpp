/*
 * Runs the loading scene on a stepped scene runner and checks what its creation does to the stored
 * download mark and how key releases end the run. The first test creates scenes without running
 * them, because the mark is settled during creation. The key tests run the scene and then deliver
 * one release per frame.
 */
#include "src/delivery/progressbar.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/key_value_store.h"
#include "src/core/utility.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

#include <optional>

using namespace raro;
using namespace raro::app;

namespace {

constexpr float kFrame = 1.0f / 60;

void start()
{
    SceneRunner::shared().runWithScene(Progressbar::createScene());
    SceneRunner::shared().stepFrame(kFrame);
}

void release(KeyCode code)
{
    // The release is queued here and delivered by the frame below, so callers can check its effect
    // as soon as this returns.
    EventDispatcher::shared().queueKey(code, false);
    SceneRunner::shared().stepFrame(kFrame);
}

struct GenerationCase {
    std::optional<float> storedVersion;
    bool storedSuccess;
    bool successAfter;
};

TEST(ProgressbarTest, AnOlderOrMissingPackGenerationClearsTheDownloadMark)
{
    const GenerationCase cases[] = {
        { std::nullopt, true, false }, { 0.0f, true, false }, { 2.5f, true, false },
        { 3.0f, true, true },          { 3.0f, false, false }, { 4.0f, true, true },
    };
    for (const auto& row : cases) {
        test::WritableWorld world;
        // The store is a shared instance; dropping it after the new world exists keeps the
        // previous row's values from deciding this one.
        KeyValueStore::destroyInstance();
        if (row.storedVersion)
            KeyValueStore::shared().setFloat(PrefKey::AND_Version, *row.storedVersion);
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, row.storedSuccess);
        Utility::m_isfirstload = false;
        auto scene = Progressbar::createScene();
        // A stored 2.5 clears the mark while 3.0 and 4.0 keep it. The row with 3.0 and a false
        // mark stays false, so creation can clear the mark but does not set it.
        EXPECT_EQ(Utility::getboolDefaults(PrefKey::isDownloadsuccess), row.successAfter)
            << (row.storedVersion ? *row.storedVersion : -1.0f);
        EXPECT_TRUE(Utility::m_isfirstload);
    }
}

TEST(ProgressbarTest, TheSecondBackPressQuits)
{
    test::WritableWorld world;
    start();
    release(KeyCode::Back);
    EXPECT_FALSE(SceneRunner::shared().hasEnded());
    release(KeyCode::Back);
    EXPECT_TRUE(SceneRunner::shared().hasEnded());
}

TEST(ProgressbarTest, AnyEarlierKeyReleaseMakesTheNextBackQuit)
{
    test::WritableWorld world;
    start();
    // Two Enter releases do not end the run, but they count as the first press, so a single Back
    // is then enough.
    release(KeyCode::Enter);
    release(KeyCode::Enter);
    EXPECT_FALSE(SceneRunner::shared().hasEnded());
    release(KeyCode::Back);
    EXPECT_TRUE(SceneRunner::shared().hasEnded());
}

}
