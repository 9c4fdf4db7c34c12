/*
 * Starts the app once, brings the process-wide instances to life, ends the process state and
 * checks that none is left and that a changed global has its first value again. The instance count
 * is taken before and after, so the zero at the end means something.
 */
#include "src/app/process_state.h"

#include "engine/base/instance_slot.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/scheduler.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "engine/services/background_tasks.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "engine/services/key_value_store.h"
#include "engine/services/message_bridge.h"
#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/app/app_host.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/update_version.h"
#include "src/promo/installation_detection_handler.h"
#include "src/promo/more_apps_handler.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;
using namespace raro::app;

// Every process-wide instance is made through the one registry, so one call ends them all: a new
// singleton made any other way would outlive the reset, and a relaunch would find it.
TEST(ProcessStateTest, EndingItEndsEveryLiveInstanceAndPutsTheAppsGlobalsBack)
{
    test::WritableWorld world;
    // A copy, taken before the app runs, so later changes to the global can't reach it.
    const std::string firstCategory = Utility::CateName;
    {
        // The block ends the host's life before the count and the teardown.
        AppHost host;
        ASSERT_TRUE(host.applicationDidFinishLaunching());
        SceneRunner::shared().stepFrame(1.0f / 60);
    }
    AdsHandler::getInstance();
    PlacementHandler::getInstance();
    MoreAppsHandler::getInstance();
    InstallationDetectionHandler::getInstance();
    UpdateVersion::getInstance();
    httpDownloader::getInstance();
    // The plus sign turns each lambda into a plain function pointer, giving the list one element
    // type.
    for (auto* touch : { +[] { Scheduler::shared(); }, +[] { ActionManager::shared(); }, +[] { EventDispatcher::shared(); },
                         +[] { SpriteFrameCache::shared(); }, +[] { TextureCache::shared(); }, +[] { KeyValueStore::shared(); },
                         +[] { MessageBridge::shared(); }, +[] { HttpClient::shared(); },
                         +[] { BackgroundTasks::shared(); } })
        touch();
    // Six handlers and nine services touched here make 15; the scene runner and FileUtils make 17.
    // Another instance created on this path changes the number.
    EXPECT_EQ(liveProcessInstanceCount(), 17u);
    Utility::CateName = "Changed";

    endProcessState();
    EXPECT_EQ(liveProcessInstanceCount(), 0u);
    EXPECT_EQ(liveInstance<SceneRunner>(), nullptr);
    EXPECT_EQ(liveInstance<AdsHandler>(), nullptr);
    EXPECT_EQ(liveInstance<FileUtils>(), nullptr);
    EXPECT_EQ(Utility::CateName, firstCategory);
}
