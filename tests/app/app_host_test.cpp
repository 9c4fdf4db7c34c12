/*
 * Launches the app host on simulated frames, then checks the resolution class, content scale, view
 * and search order it leaves behind, and how background and foreground calls move shared flags,
 * the render loop and the activity pings. Results are read from static Utility fields and from the
 * shared SceneRunner, FileUtils and View, not from the host, so the host inside launchOn may be
 * gone before the checks run. The frame size has to be set before the launch that reads it.
 */
#include "src/app/app_host.h"

#include "engine/scene/scene_runner.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "host/frame_services.h"
#include "src/ads/placement_handler.h"
#include "src/core/utility.h"
#include "tests/support/test_world.h"

#include <gtest/gtest.h>

using namespace raro;
using raro::app::AppHost;
using raro::app::PlacementHandler;
using raro::app::Utility;

namespace {

// One launch and its expected outcome: the frame goes in, and the class name and content scale
// must come out.
struct ClassCase {
    Size frame;
    const char* resolutionClass;
    float scale;
};

void launchOn(const Size& frame)
{
    // A launch keeps a view that is already attached, so the old runner has to go first. Otherwise
    // the second launch in a loop would still use the frame of the first one.
    SceneRunner::destroyInstance();
    sim::plugFrameServices();
    View::setDeviceFrameSize(frame);
    AppHost host;
    // A fatal assertion in a void helper leaves only the helper, so the calling test still runs
    // its own checks after a failed launch.
    ASSERT_TRUE(host.applicationDidFinishLaunching());
}

TEST(AppHostTest, PicksTheResolutionClassFromTheFrameHeightAlone)
{
    test::WritableWorld world;
    // The edges lie at 640 and 1280: a height of 640 gives SD and 641 HD, 1280 still gives HD and
    // 1281 HDR. The landscape rows show that width plays no part: 1080x1920 is HDR, but 1920x1080
    // is HD.
    const ClassCase cases[] = {
        { Size(1080, 1920), "HDR", 1.0f }, { Size(720, 1280), "HD", 0.5f }, { Size(480, 800), "HD", 0.5f },
        { Size(480, 640), "SD", 0.25f },   { Size(900, 1281), "HDR", 1.0f }, { Size(900, 1280), "HD", 0.5f },
        { Size(500, 641), "HD", 0.5f },    { Size(500, 640), "SD", 0.25f },  { Size(1920, 1080), "HD", 0.5f },
        { Size(2560, 1440), "HDR", 1.0f }, { Size(1280, 720), "HD", 0.5f },  { Size(800, 480), "SD", 0.25f },
    };
    for (const auto& row : cases) {
        launchOn(row.frame);
        SCOPED_TRACE(std::to_string(static_cast<int>(row.frame.width)) + "x" + std::to_string(static_cast<int>(row.frame.height)));
        EXPECT_EQ(Utility::resourceTYPE, row.resolutionClass);
        EXPECT_FLOAT_EQ(SceneRunner::shared().getContentScaleFactor(), row.scale);
        // The visible width stays 1152 design points on every row, portrait or landscape, whatever
        // class was picked.
        EXPECT_EQ(SceneRunner::shared().getVisibleSize().width, 1152);
    }
}

TEST(AppHostTest, SetsTheFiveSearchEntriesInOrderAsBothLists)
{
    test::WritableWorld world;
    // One frame for each class, HDR, HD and SD, because the last search entry changes with the
    // class.
    for (Size frame : { Size(1080, 1920), Size(720, 1280), Size(480, 640) }) {
        launchOn(frame);
        const std::string w = world.dir().path();
        const std::string bundle = FileUtils::shared().getBundleRoot();
        EXPECT_EQ(FileUtils::shared().getSearchResolutionsOrder(),
                  (std::vector<std::string> { w + "Raro/", w + "Raro/fonts/", w + "Raro/MoreApps/", "Resources", Utility::resourceTYPE }));
        // The same five entries after resolving: the writable folders stay as they are, while the
        // two relative names gain the bundle root in front and a slash behind.
        EXPECT_EQ(FileUtils::shared().getSearchPaths(),
                  (std::vector<std::string> { w + "Raro/", w + "Raro/fonts/", w + "Raro/MoreApps/", bundle + "Resources/",
                                              bundle + Utility::resourceTYPE + "/" }));
    }
}

TEST(AppHostTest, APackFileIsFoundBeforeTheAppsOwnFileOfTheSameName)
{
    test::WritableWorld world;
    test::writeFile(FileUtils::shared().getBundleRoot() + "Resources/menu.json", "bundled");
    launchOn(Size(720, 1280));
    EXPECT_EQ(FileUtils::shared().getStringFromFile("menu.json"), "bundled");
    // Written after the first lookup has already found the bundled file, so a remembered path
    // would still give "bundled". The writable Raro folder stands before Resources in the search
    // order, so the new file must win.
    test::writeFile(world.dir().file("Raro/menu.json"), "pack");
    EXPECT_EQ(FileUtils::shared().getStringFromFile("menu.json"), "pack");
}

TEST(AppHostTest, KeepsAViewThatIsAlreadyAttachedAndStillSetsEverythingUp)
{
    test::WritableWorld world;
    test::EventRecorder events;
    auto hostView = View::createWithFrameSize("host", Size(1080, 1920));
    // The view is attached before the launch, and launchOn is not used here because it would
    // destroy the runner that holds it.
    SceneRunner::shared().setView(hostView);
    // A value far from the expected one, so the check below proves that the launch set the
    // interval itself.
    SceneRunner::shared().setAnimationInterval(1);
    AppHost host;
    host.applicationDidFinishLaunching();
    EXPECT_EQ(SceneRunner::shared().getView(), hostView.get());
    // This is 1/60 of a second as a float.
    EXPECT_EQ(SceneRunner::shared().getAnimationInterval(), 0.016666668f);
    // Both sides grow by the same factor: 1080 and 1920 times 16/15 give 1152 and 2048.
    EXPECT_EQ(hostView->getDesignResolutionSize(), Size(1152, 2048));
    EXPECT_EQ(Utility::resourceTYPE, "HDR");
    // One frame is stepped before looking for the event that reports the first screen.
    SceneRunner::shared().stepFrame(1.0f / 60);
    ASSERT_EQ(events.named("screen").size(), 1u);
    EXPECT_EQ(events.named("screen")[0].fields.at("name").asString(), "Progressbar");
}

TEST(AppHostTest, CreatesItsOwnNamedViewWhenNoneExists)
{
    test::WritableWorld world;
    launchOn(Size(720, 1280));
    // Fatal, since the next line dereferences the view.
    ASSERT_NE(SceneRunner::shared().getView(), nullptr);
    EXPECT_EQ(SceneRunner::shared().getView()->getName(), "Raro");
    EXPECT_EQ(SceneRunner::shared().getVisibleSize(), Size(1152, 2048));
}

TEST(AppHostTest, AsksForTheDocumentedContextAttributes)
{
    AppHost host;
    host.initContextAttributes();
    ContextAttributes attributes = View::getContextAttributes();
    // Only the sum of the four channels is checked, so 8 bits each would pass, as would another
    // split that adds up to 32.
    EXPECT_EQ(attributes.redBits + attributes.greenBits + attributes.blueBits + attributes.alphaBits, 32);
    EXPECT_EQ(attributes.depthBits, 24);
    EXPECT_EQ(attributes.stencilBits, 8);
    EXPECT_EQ(attributes.multisamplingCount, 0);
}

TEST(AppHostTest, BackgroundAndForegroundDriveTheFlagsAndTheRenderLoop)
{
    test::WritableWorld world;
    launchOn(Size(720, 1280));
    // A second host receives the events, which works because the flags and the animation state are
    // shared and not kept per host.
    AppHost host;
    // Both flags must start out true, or the checks for false below would prove nothing.
    ASSERT_TRUE(Utility::isAppInForeGround);
    ASSERT_TRUE(Utility::m_isfirstload);
    host.applicationDidEnterBackground();
    EXPECT_FALSE(Utility::isAppInForeGround);
    EXPECT_FALSE(Utility::m_isfirstload);
    EXPECT_FALSE(SceneRunner::shared().isAnimating());
    host.applicationWillEnterForeground();
    EXPECT_TRUE(Utility::isAppInForeGround);
    EXPECT_FALSE(Utility::m_isfirstload); // only the loading screen sets it again
    EXPECT_TRUE(SceneRunner::shared().isAnimating());
}

}

namespace {

TEST(AppHostLifecycleTest, ForegroundPingsAlwaysAndShowsOnEnterOnlyOnceTheSheetsAreLoaded)
{
    test::WritableWorld world;
    // The file has to be in the cache folder before loadPlacementConfig is called.
    test::writeFile(Utility::getCachepath() + "PlacementConfig.plist",
                    "<plist version=\"1.0\"><dict><key>results</key><array>"
                    "<dict><key>Placement</key><string>OnEnter</string><key>Banner</key><string>all</string></dict>"
                    "<dict><key>Placement</key><string>a</string><key>Banner</key><string>all</string></dict>"
                    "<dict><key>Placement</key><string>b</string><key>Banner</key><string>all</string></dict>"
                    "<dict><key>Placement</key><string>c</string><key>Banner</key><string>all</string></dict>"
                    "<dict><key>Placement</key><string>d</string><key>Banner</key><string>all</string></dict>"
                    "<dict><key>Placement</key><string>e</string><key>Banner</key><string>all</string></dict>"
                    "</array></dict></plist>");
    PlacementHandler::getInstance()->loadPlacementConfig();
    Utility::isNetActive = true;
    AppHost host;
    // Created ahead of both round trips, so the requests of each are recorded.
    test::EventRecorder events;
    host.applicationDidEnterBackground();
    host.applicationWillEnterForeground();
    ASSERT_FALSE(Utility::isSpriteSheetsLoaded);
    EXPECT_EQ(Utility::screensChangedCount, 0); // during the first download nothing is shown on return
    Utility::isSpriteSheetsLoaded = true;
    host.applicationDidEnterBackground();
    host.applicationWillEnterForeground();
    EXPECT_EQ(Utility::screensChangedCount, 1); // "OnEnter" counted once
    std::vector<std::string> pings;
    // Keeps the text from the last slash on, so the comparison covers the script name and not the
    // server part.
    for (const auto& request : events.named("http"))
        pings.push_back(request.fields.at("url").asString().substr(request.fields.at("url").asString().rfind('/')));
    // Each trip sends the inactive ping on leaving and the active ping on returning. The first
    // pair is there although the sheets were not loaded yet.
    EXPECT_EQ(pings, (std::vector<std::string> { "/anduserinactive.php", "/andactiveusers.php", "/anduserinactive.php", "/andactiveusers.php" }));
    HttpClient::shared().cancelAll();
}

}
