/*
 * Saves the process-wide values once and puts them back around each gtest test.
 * installProcessStateReset takes the snapshot and appends a listener that calls resetProcessState
 * at a test's start and end. A reset ends the services, clears the handlers and the sink, copies
 * the saved values back and last plugs in the frame services. The resets share that one snapshot,
 * so it must be taken before anything changes the globals.
 */
#include "tests/support/process_state.h"

#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/scene/action_manager.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/scheduler.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "engine/scene/view.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "engine/services/key_value_store.h"
#include "engine/services/message_bridge.h"
#include "engine/services/simulated_java.h"
#include "engine/services/url_opener.h"
#include "host/frame_services.h"
#include "src/ads/ads_handler.h"
#include "src/ads/placement_handler.h"
#include "src/core/utility.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/update_version.h"
#include "src/promo/installation_detection_handler.h"
#include "src/promo/more_apps_handler.h"

#include <gtest/gtest.h>

#include <tuple>

namespace raro::test {

namespace {

using app::Utility;

// A tuple of references, so one list serves both to read the globals and to assign them. A global
// that is not listed here keeps its value from test to test.
auto utilityGlobals()
{
    return std::tie(Utility::isAppInForeGround, Utility::m_isfirstload, Utility::ServerPrority, Utility::isInternetConnected,
                    Utility::isNetActive, Utility::isZipError, Utility::isSpriteSheetsLoaded, Utility::MoreApps,
                    Utility::screensChangedCount, Utility::popupLayerName, Utility::resourceTYPE, Utility::CateName,
                    Utility::subCateName, Utility::ineerCateName, Utility::btncount, Utility::boolcond, Utility::_eximgString,
                    Utility::actionid, Utility::prewvalue, Utility::imgsnumber, Utility::previewPosition);
}

auto utilityValues()
{
    // make_tuple copies each value; returning the tied tuple itself would give references that
    // follow later changes.
    return std::apply([](auto&... value) { return std::make_tuple(value...); }, utilityGlobals());
}

// The values a process starts with, taken the first time, before any test has run.
struct FirstValues {
    decltype(utilityValues()) utility;
    Size deviceFrameSize;
    ContextAttributes contextAttributes;
};

// Filled by the first call and returned unchanged by later ones; a first call after a global has
// changed would save the changed value.
const FirstValues& firstValues()
{
    static const FirstValues values { utilityValues(), View::getDeviceFrameSize(), View::getContextAttributes() };
    return values;
}

// The app's handlers first: they hold requests, downloads and bridge registrations of the services below.
void endServices()
{
    app::AdsHandler::destroyInstance();
    app::PlacementHandler::destroyInstance();
    app::MoreAppsHandler::destroyInstance();
    app::InstallationDetectionHandler::destroyInstance();
    app::UpdateVersion::destroyInstance();
    app::httpDownloader::destroyInstance();
    SceneRunner::destroyInstance();
    Scheduler::destroyInstance();
    ActionManager::destroyInstance();
    EventDispatcher::destroyInstance();
    MessageBridge::destroyInstance();
    HttpClient::destroyInstance();
    SpriteFrameCache::destroyInstance();
    TextureCache::destroyInstance();
    KeyValueStore::destroyInstance();
    FileUtils::destroyInstance();
}

// gtest reports a test's start before it constructs the fixture and its end after it deletes it,
// so a fixture's constructor and destructor both run between the two resets.
class ResetAroundEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { resetProcessState(); }
    void OnTestEnd(const ::testing::TestInfo&) override { resetProcessState(); }
};

}

void resetProcessState()
{
    // Fetched before anything is ended, so that even when this is the first call the snapshot
    // holds the values from before the reset.
    const FirstValues& first = firstValues();
    endServices();
    SimulatedJavaEnvironment::detach();
    UrlOpener::setHandler(nullptr);
    Monitor::setSink(nullptr);
    Log::setQuiet(false);
    // Assigning to the tuple of references writes each saved copy into its own global.
    utilityGlobals() = first.utility;
    View::setDeviceFrameSize(first.deviceFrameSize);
    View::setContextAttributes(first.contextAttributes);
    // Must come after endServices, which destroys the scene runner that the frame services were
    // plugged into before.
    sim::plugFrameServices();
}

void installProcessStateReset()
{
    // The result is not needed; the call fixes the snapshot now rather than at the first test's
    // start.
    firstValues();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetAroundEachTest);
}

}
