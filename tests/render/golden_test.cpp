/*
 * Draws the app's screens with the demo pack at two resolutions and compares the pixels with
 * stored reference pictures. The fixture builds a world of the frame's size and installs the pack;
 * a test opens a scene, runs a few frames, and has the result drawn and compared under the
 * screen's name and the frame's suffix. The frame counts are part of what a reference shows, since
 * animations move on with them. Further tests check the comparison itself, by making small changes
 * that it has to notice, and check that trimmed sheets, titles and descriptions come out as they
 * should.
 */
#include "engine/base/format.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"
#include "engine/scene/sprite_frame_cache.h"
#include "engine/scene/texture.h"
#include "engine/services/file_utils.h"
#include "engine/services/http_client.h"
#include "host/scene_dump.h"
#include "src/core/app_config.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/progressbar.h"
#include "src/popups/popup_factory.h"
#include "src/promo/more_apps.h"
#include "src/promo/more_apps_handler.h"
#include "src/screens/beauty.h"
#include "src/screens/content_pack.h"
#include "src/screens/content_screen.h"
#include "src/screens/getstarted_scence.h"
#include "src/screens/gnder.h"
#include "src/screens/load_floders.h"
#include "src/screens/main_menu.h"
#include "src/screens/preview_screen.h"
#include "src/screens/type.h"
#include "src/screens/yage.h"
#include "tests/support/content_world.h"
#include "tests/support/golden.h"
#include "tools/devserver/demo_server.h"
#include "tools/pack/pack_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

using namespace raro;
using namespace raro::app;

namespace {

// One size to draw at. The name ends up in the reference's name and in the test's name, so it has
// to be unique and made of letters, digits or underscores.
struct Frame {
    const char* name; // the references' suffix
    int width;
    int height;
};

// GoogleTest finds this by the argument's type and uses it to print the parameter as, for example,
// 480x800; it has to stay in the same namespace as Frame.
void PrintTo(const Frame& frame, std::ostream* out)
{
    *out << frame.width << "x" << frame.height;
}

// One frame of the smallest resolution class and one of the largest.
const Frame kFrames[] = { { "sd", 480, 800 }, { "hdr", 1440, 2560 } };

// Every screen of the demo pack, as a first run after onboarding leaves the globals, with the
// pack of the frame's resolution class installed and loaded as the app loads it.
class GoldenTest : public ::testing::TestWithParam<Frame> {
protected:
    // The recorder is declared before the world and so already listens while the world is built.
    // The pack is installed after that, and the chosen list must be set before a list screen is
    // opened.
    GoldenTest()
        : world({}, 3, Size(static_cast<float>(GetParam().width), static_cast<float>(GetParam().height)))
        , renderer(GetParam().width, GetParam().height)
    {
        world.installDemoPack();
        test::ContentWorld::chooseList("Beauty", "Glow Face");
    }

    // Puts the scene in place and runs frames, at least one by default, so that the running scene
    // is the new one when it is drawn or tapped.
    void open(const RefPtr<Scene>& scene, int frames = 1)
    {
        SceneRunner::shared().replaceScene(scene);
        world.frames(frames);
    }

    // The running scene matches its reference, and no picture it wanted was missing.
    void expectGolden(const std::string& screen)
    {
        // The recorder spans the whole test, so this also catches a picture that was missing on a
        // screen opened earlier in the same test. A reference is named like "gender-sd".
        EXPECT_EQ(test::missingArt(events), std::vector<std::string> {});
        renderer.draw(SceneRunner::shared().getRunningScene());
        auto result = test::compareWithGolden(renderer, screen + "-" + GetParam().name);
        EXPECT_TRUE(result.matches) << result.message;
    }

    test::EventRecorder events;
    test::ContentWorld world;
    Renderer renderer;
};

// The loading screen's first download, held open by a server that never answers the pack request
// so that nothing but the test moves the bar.
class GoldenLoadingTest : public GoldenTest {
protected:
    GoldenLoadingTest() : server(RARO_DEMO_DIR)
    {
        // The base address is read after the start, since port 0 leaves the choice of the port to
        // the system. The fault has to be set before a screen asks for the pack; its path is built
        // from the resolution class the world has chosen.
        EXPECT_TRUE(server.start(0));
        server.setFault(format(httpDownloader::kPackPathFormat, Utility::kFolderName, httpDownloader::kPlatform, Utility::resourceTYPE),
                        devserver::Fault::Hang);
        AppConfig::setServerBaseUrl(server.baseUrl());
    }
    ~GoldenLoadingTest() override
    {
        // The pack request is still hanging at this point, so it is cancelled before the server it
        // waits on is stopped.
        HttpClient::shared().cancelAll();
        server.stop();
    }

    devserver::DemoServer server;
};

TEST_P(GoldenLoadingTest, TheFirstDownloadAtItsStartAndHalfWay)
{
    open(Progressbar::createScene());
    expectGolden("loading");
    // What the download's progress callback records when half the announced bytes are in.
    httpDownloader::getInstance()->progressPercent = 50;
    // The bar takes up the new percentage in a frame; drawing straight away would show it at its
    // start again.
    world.frames(1);
    expectGolden("loading-half");
}

TEST_P(GoldenTest, FirstGetStartedPage)
{
    open(GetstartedScence::createScene());
    expectGolden("getstarted-1");
}

TEST_P(GoldenTest, OnboardingQuestions)
{
    open(Gnder::createScene());
    expectGolden("gender");
    open(Yage::createScene());
    expectGolden("age");
    open(Type::createScene());
    expectGolden("level");
}

TEST_P(GoldenTest, MainMenuWithTheSettingsPanelOpen)
{
    open(MainMenu::createScene());
    ASSERT_TRUE(world.tapTag(MainMenu::kSettingsCornerTag));
    // The panel gets 30 frames to open after the tap; with fewer, the picture could show it on its
    // way.
    world.frames(30);
    expectGolden("mainmenu-settings");
}

TEST_P(GoldenTest, CategoryScreen)
{
    open(Beauty::createScene());
    expectGolden("category");
}

TEST_P(GoldenTest, ExerciseListOuterLevel)
{
    open(LoadFloders::createScene());
    expectGolden("list-outer");
}

TEST_P(GoldenTest, ExerciseListInnerLevel)
{
    // Both globals have to be set before the screen is made, as they make the same class open the
    // inner level of this category instead of the outer one.
    Utility::boolcond = true;
    Utility::ineerCateName = "Deep Focus";
    open(LoadFloders::createScene());
    expectGolden("list-inner");
}

TEST_P(GoldenTest, ExercisePreview)
{
    open(LoadFloders::createScene());
    ASSERT_TRUE(world.tap("Wide_Leg_Fold"));
    world.frames(1);
    expectGolden("preview");
}

// The demo tree made into packs twice, with whole frames and with trimmed ones, once per run.
struct MadePacks {
    // Both sets are made from the largest class's pictures, and the result holds a folder for each
    // resolution class. If the first making fails the second is skipped, and made stays false for
    // the test to report.
    MadePacks()
    {
        pack::SheetOptions trim;
        trim.trim = true;
        const std::string source = std::string(RARO_DEMO_DIR) + "/HDR/pack";
        made = pack::makePacks(source, whole.path(), 4).ok && pack::makePacks(source, trimmed.path(), 4, trim).ok;
    }
    test::TempDir whole, trimmed;
    bool made { false };
};

// The packs are made on the first call and kept until the process ends, so both frame sizes share
// them and the folders outlast each test.
const MadePacks& madePacks()
{
    static const MadePacks packs;
    return packs;
}

// A trimmed frame draws the pixels its untrimmed frame draws: the exercise list's scaled
// thumbnails and the preview's figure, from each made pack of the frame's class in turn, match one
// reference and each other to the byte.
TEST_P(GoldenTest, ScreensFromTrimmedSheetsDrawWhatTheUntrimmedSheetsDraw)
{
    const MadePacks& packs = madePacks();
    ASSERT_TRUE(packs.made);
    std::vector<std::vector<unsigned char>> drawn[2];
    for (int trimmed = 0; trimmed < 2; ++trimmed) {
        SCOPED_TRACE(trimmed ? "trimmed" : "untrimmed");
        const std::string made = (trimmed ? packs.trimmed : packs.whole).file(std::string(Utility::resourceTYPE) + "/pack/");
        const Result<SpriteFrameCache::Sheet> sheet = SpriteFrameCache::readSheet(made + "INNER-0.plist");
        ASSERT_TRUE(sheet) << sheet.error();
        // Counts the frames whose stored rectangle is smaller than their original size. The
        // trimmed sheet must have some and the untrimmed one none; otherwise the two runs would
        // compare the same thing and prove nothing.
        const auto cut = std::count_if(sheet->frames.begin(), sheet->frames.end(), [](const auto& f) { return f->getRect().size != f->getOriginalSize(); });
        EXPECT_EQ(cut > 0, trimmed == 1);
        // The made pack in place of the demo's, read afresh as a launch reads it.
        SceneRunner::shared().replaceScene(Scene::create());
        world.frames(1);
        // The frame cache and the textures still hold the earlier pack's pictures, so both are
        // emptied before the files change and the sheets are loaded again. The empty scene above
        // has by then replaced the one that used them.
        SpriteFrameCache::destroyInstance();
        TextureCache::shared().removeAll();
        std::filesystem::remove_all(Utility::getCachepath());
        std::filesystem::copy(made, Utility::getCachepath(), std::filesystem::copy_options::recursive);
        ViewManager::loadSpriteSheets();
        // Each pack gets its own renderer, so nothing kept from drawing the other pack can reach
        // these pixels.
        Renderer fresh(GetParam().width, GetParam().height);
        for (const char* screen : { "list-outer", "preview" }) {
            open(LoadFloders::createScene());
            if (std::string(screen) == "preview") {
                ASSERT_TRUE(world.tap("Wide_Leg_Fold"));
                world.frames(1);
            }
            EXPECT_EQ(test::missingArt(events), std::vector<std::string> {});
            fresh.draw(SceneRunner::shared().getRunningScene());
            auto result = test::compareWithGolden(fresh, std::string("made-") + screen + "-" + GetParam().name);
            EXPECT_TRUE(result.matches) << result.message;
            // Index 0 holds the list and index 1 the preview for both packs, so the loop at the
            // end compares like with like.
            drawn[trimmed].push_back(fresh.pixels());
        }
    }
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    for (std::size_t i = 0; i < drawn[0].size(); ++i)
        EXPECT_TRUE(drawn[0][i] == drawn[1][i]) << "screen " << i << " differs";
}

// WCAG's relative luminance of an sRGB pixel, from 0 (black) to 1 (white).
double luminance(const unsigned char* rgb)
{
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

// The demo's previews read as they are: the black title stands on a background light enough for
// it (a contrast of at least 4.5 to 1), and every description shows whole in its box, unscrolled.
TEST_P(GoldenTest, EveryDemoPreviewShowsItsTitleReadablyAndItsDescriptionWhole)
{
    auto previews = ContentPack::PreviewList::read(Utility::getCachepath() + ContentPack::kPreviewFile);
    ASSERT_FALSE(previews.records().empty());
    for (const auto& record : previews.records()) {
        // The preview screen shows the record this global names, so it is set before the screen is
        // made. After the loop it still holds the last record, whose title is the one measured
        // below.
        Utility::prewvalue = record.title;
        open(PreviewScreen::createScene());
        auto* preview = dynamic_cast<PreviewScreen*>(SceneRunner::shared().getRunningScene()->getChildren().front().get());
        ASSERT_NE(preview, nullptr);
        const Rect box = preview->getBodyScrollView()->getWorldBoundingBox();
        const auto& paragraphs = preview->getBodyScrollView()->getInnerContainer()->getChildren();
        // The container holds one child per paragraph of the body, so a paragraph that was dropped
        // shows up here before the positions are checked.
        ASSERT_EQ(paragraphs.size(), record.body.size()) << record.title;
        for (const auto& paragraph : paragraphs) {
            const Rect shown = paragraph->getWorldBoundingBox();
            EXPECT_TRUE(shown.minY() >= box.minY() && shown.maxY() <= box.maxY())
                << record.title << ": a paragraph from " << shown.minY() << " to " << shown.maxY() << " leaves the box from " << box.minY()
                << " to " << box.maxY();
        }
    }
    const std::string display = ContentPack::toDisplayForm(Utility::prewvalue);
    // Finds the title by the text it shows, in display form, because the record's raw title may be
    // written differently.
    Node* title = sim::frontMostShown(SceneRunner::shared().getRunningScene(), [&](const Node& n) {
        const std::string* text = n.displayedText();
        return text && *text == display;
    });
    ASSERT_NE(title, nullptr);
    // The title is hidden so that the pixels read are the background behind it; its own black
    // letters would pull the average down.
    title->setVisible(false);
    renderer.draw(SceneRunner::shared().getRunningScene());
    const std::vector<unsigned char> pixels = renderer.pixels();
    const Rect where = title->getWorldBoundingBox();
    // Turns design points into pixels: a picture 1440 wide with 720 visible points would give 2.
    const float scale = static_cast<float>(renderer.width()) / SceneRunner::shared().getVisibleSize().width;
    double sum = 0;
    long count = 0;
    // Scene heights grow upwards but picture rows are counted from the top, so the rectangle's
    // upper edge gives the first row. In a picture 800 high, an upper edge at pixel height 700
    // starts at row 100.
    for (int y = static_cast<int>(renderer.height() - where.maxY() * scale); y < static_cast<int>(renderer.height() - where.minY() * scale); ++y) {
        for (int x = static_cast<int>(where.minX() * scale); x < static_cast<int>(where.maxX() * scale); ++x, ++count)
            sum += luminance(&pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(renderer.width()) + static_cast<std::size_t>(x)) * 4]);
    }
    ASSERT_GT(count, 0);
    // Contrast is (lighter + 0.05) / (darker + 0.05), and black has luminance 0. Reaching 4.5
    // therefore needs an average of at least 0.175.
    const double contrast = (sum / static_cast<double>(count) + 0.05) / 0.05;
    EXPECT_GE(contrast, 4.5) << "black on the background behind the title";
}

TEST_P(GoldenTest, MoreAppsWithTheDemoCatalogue)
{
    // The promoted apps' pictures where their download puts them, and a catalogue naming them.
    std::filesystem::copy_file(std::string(RARO_DEMO_DIR) + "/moreapps.zip", world.dir().file(MoreAppsHandler::kPicturesArchive));
    // Unpacking deletes the archive, which is why a copy of the demo's file is used. The handler
    // is then dropped, so the list holds nothing but the four entries added below.
    MoreAppsHandler::readZipandExtract();
    MoreAppsHandler::destroyInstance();
    MoreAppsHandler* handler = MoreAppsHandler::getInstance();
    for (int k = 1; k <= 4; ++k) {
        const std::string n = std::to_string(k);
        handler->updateMoreapps("pkg." + n, "", "App " + n, "moreapp_" + n + ".png", "https://apps.example.invalid/" + n, k, 1);
    }
    open(MoreApps::createScene());
    expectGolden("moreapps");
}

TEST_P(GoldenTest, PopupsOverTheMainMenuMidAppearAndIdle)
{
    open(MainMenu::createScene());
    Node* layer = SceneRunner::shared().getRunningScene()->getChildByName("PopupLayer");
    PopupFactory::createVersionUpdatePopup(layer);
    // Eight frames catch the popup while it is still appearing, and 30 more bring it to rest.
    // Changing either number changes what the references must show.
    world.frames(8);
    expectGolden("popup-single-appearing");
    world.frames(30);
    expectGolden("popup-single-idle");
    ASSERT_TRUE(world.tap("btnOK"));
    // Lets the first popup leave before the next one is made on the same layer, so the second
    // picture shows the share popup alone.
    world.frames(30);
    PopupFactory::createSharePopup(layer);
    world.frames(40);
    expectGolden("popup-double-idle");
}

// The three pictures each failed comparison names, which must exist and be no other comparison's.
void expectOwnPictures(const std::string& message, std::set<std::string>& seen)
{
    for (const char* label : { "actual ", "expected ", "difference " }) {
        const auto at = message.find(label);
        ASSERT_NE(at, std::string::npos) << message;
        const auto start = at + std::string(label).size();
        const std::string path = message.substr(start, message.find(',', start) - start);
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
        EXPECT_TRUE(seen.insert(path).second) << path << " is written by two comparisons";
    }
}

TEST_P(GoldenTest, AButtonFourPointsOffFailsTheComparison)
{
    // While references are being rewritten there is nothing fixed to compare with, so a comparison
    // that has to fail makes no sense.
    if (test::updatingGoldens())
        GTEST_SKIP() << "rewriting references";
    struct Case {
        const char* screen;                // the reference
        RefPtr<Scene> (*create)();
        const char* button;                // its name, or empty for the back button's tag
    };
    // An empty name stands for the back button, which is looked up by its tag.
    auto find = [](Scene* scene, const char* name) {
        return sim::frontMostShown(scene, [&](const Node& n) { return *name ? n.getName() == name : n.getTag() == ContentScreen::kBackTag; });
    };
    // The smallest buttons the app draws and a wide one, each moved by 4 design points.
    const Case cases[] = {
        { "category", &Beauty::createScene, "" },
        { "getstarted-1", &GetstartedScence::createScene, "btnSkip" },
        { "gender", &Gnder::createScene, "btnFemale" },
    };
    const Vec2 shifts[] = { Vec2(4, 0), Vec2(-4, 0), Vec2(0, 4), Vec2(0, -4) };
    std::set<std::string> pictures;
    for (const Case& row : cases) {
        for (const Vec2& shift : shifts) {
            // The screen is made anew for each shift, so shifts do not add up. No frame runs
            // between moving the button and drawing it, so nothing in the scene can put it back.
            open(row.create());
            Scene* scene = SceneRunner::shared().getRunningScene();
            Node* button = find(scene, row.button);
            ASSERT_NE(button, nullptr) << row.screen;
            button->setPosition(button->getPosition() + shift);
            renderer.draw(scene);
            auto result = test::compareWithGolden(renderer, std::string(row.screen) + "-" + GetParam().name);
            EXPECT_FALSE(result.matches) << row.screen << " moved by (" << shift.x << ", " << shift.y << ")";
            // Three screens with four shifts make 12 failed comparisons per frame size, and so 36
            // different pictures.
            expectOwnPictures(result.message, pictures);
        }
    }
}

TEST_P(GoldenTest, AColourShiftOfEightLevelsFailsTheComparison)
{
    if (test::updatingGoldens())
        GTEST_SKIP() << "rewriting references";
    open(GetstartedScence::createScene());
    renderer.draw(SceneRunner::shared().getRunningScene());
    const std::string reference = std::string("getstarted-1-") + GetParam().name;
    // The unchanged picture has to match first; otherwise the mismatches below would say nothing
    // about the colour shift.
    ASSERT_TRUE(test::compareWithGolden(renderer, reference).matches);
    // The last row moves blue by a single level, and the comparison has to notice that as well.
    const int shifts[][3] = { { 8, 0, 0 }, { 0, -8, 8 }, { -8, -8, -8 }, { 0, 0, 1 } };
    for (const auto& shift : shifts) {
        // A fresh copy is taken for each shift, so they do not add up. The sum is an int and is
        // clamped before it goes back into a byte: 250 + 8 becomes 255 instead of wrapping round
        // to 2. The fourth byte of a pixel is left alone.
        std::vector<unsigned char> pixels = renderer.pixels();
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            for (std::size_t c = 0; c < 3; ++c)
                pixels[i + c] = static_cast<unsigned char>(std::clamp(pixels[i + c] + shift[c], 0, 255));
        }
        EXPECT_FALSE(test::compareWithGolden(renderer.width(), renderer.height(), pixels, reference).matches)
            << "shifted by (" << shift[0] << ", " << shift[1] << ", " << shift[2] << ")";
    }
}

TEST_P(GoldenTest, AFrameMissingFromTheCacheIsMissingArt)
{
    open(Gnder::createScene());
    EXPECT_EQ(test::missingArt(events), std::vector<std::string> {});
    // A picture file is reported once per process, so each frame asks for its own.
    const std::string picture = std::string("nowhere-") + GetParam().name + ".png";
    // No frame is run or drawn after this, so both misses are recorded as the sprites are made and
    // added, in that order. This shows that the empty lists checked elsewhere are able to fill.
    SceneRunner::shared().getRunningScene()->addChild(Sprite::createWithSpriteFrameName("btn_nowhere.png"));
    SceneRunner::shared().getRunningScene()->addChild(Sprite::createWithFile(picture));
    EXPECT_EQ(test::missingArt(events), (std::vector<std::string> { "sprite frame: btn_nowhere.png is not in the frame cache",
                                                                   "picture: " + picture + " not found" }));
}

// Ends the test names with the frame's name instead of a number, as in
// Frames/GoldenTest.CategoryScreen/sd.
std::string frameName(const ::testing::TestParamInfo<Frame>& info)
{
    return info.param.name;
}

// Runs each of the suite's tests once per frame size. The loading tests form a suite of their own,
// although their fixture derives from this one, so they need their own line.
INSTANTIATE_TEST_SUITE_P(Frames, GoldenTest, ::testing::ValuesIn(kFrames), frameName);
INSTANTIATE_TEST_SUITE_P(Frames, GoldenLoadingTest, ::testing::ValuesIn(kFrames), frameName);

}
