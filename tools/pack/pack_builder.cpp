/*
 * Draws and writes the demo content pack, with pictures made by code and the texts of the demo
 * content. writePackTree lays down the tree of one class, and both public entry points call it at
 * the largest class's scale. buildDemoPack puts that tree in a scratch folder, lets makePacks
 * derive the class folders from it, then adds the resources and the zip of promoted pictures.
 * writeDemoSource stages the same tree and moves it into place as a source to edit. Failures
 * travel up as exceptions or results, and the two entry points return them as a Result.
 */
#include "tools/pack/pack_builder.h"

#include "src/core/resolution_class.h"
#include "tools/pack/art.h"
#include "tools/pack/demo_content.h"
#include "tools/pack/files.h"
#include "tools/pack/font_licence.h"
#include "tools/pack/layouts.h"
#include "tools/pack/pack_maker.h"
#include "tools/pack/plist_writer.h"
#include "tools/pack/sheet_writer.h"
#include "tools/pack/staged_output.h"
#include "tools/pack/zip_writer.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {

// Sizes in this file are in the units of this full screen; the scale passed to the drawing
// functions turns them into pixels, so a picture of 1152 by 2048 at scale 0.5 is drawn for 576 by
// 1024.
constexpr double kScreenWidth = 1152, kScreenHeight = 2048;
// Below the screens' title line (the top 4 % of the screen) and the back button.
constexpr double kPreviewBandHeight = 190;
constexpr double kFigureSize = 320;
// The number of INNER sheets over which the exercises are dealt out.
constexpr int kExerciseSheets = 8;

const Colour kTeal { 0.10, 0.45, 0.50 }, kNavy { 0.08, 0.16, 0.30 }, kCoral { 0.90, 0.45, 0.35 },
    kGold { 0.95, 0.70, 0.25 }, kPlum { 0.45, 0.25, 0.50 }, kSky { 0.55, 0.80, 0.95 }, kMint { 0.70, 0.92, 0.80 },
    kSlate { 0.20, 0.28, 0.36 };

// One entry for each row, under the key "results". The three ad columns hold "all", "android" or
// "none", and ScreenCount is written for every placement, also where it is 0.
std::string placementList()
{
    struct Row {
        const char* name;
        const char* interstitial;
        const char* video;
        const char* banner;
        int screens;
    };
    const Row rows[] = {
        { "OnEnter", "all", "none", "none", 0 },     { "OnLevels", "none", "none", "android", 0 },
        { "MainMenu", "none", "none", "all", 0 },     { "OnExit", "all", "none", "none", 0 },
        { "GameScene", "android", "none", "all", 3 }, { "GameOver", "none", "all", "none", 4 },
        { "OnLoad", "none", "none", "all", 0 },
    };
    VariantVector results;
    for (const auto& row : rows) {
        results.push_back(VariantMap { { "Placement", row.name }, { "Interstitial", row.interstitial }, { "VideoAd", row.video },
                                       { "Banner", row.banner }, { "ScreenCount", row.screens } });
    }
    return propertyListXml(VariantMap { { "results", results } });
}

// Each network's priority is written twice, under "all" and under "Android", so the two cannot
// differ in the demo.
std::string networkList(const std::vector<std::pair<const char*, int>>& networks)
{
    VariantVector results;
    for (const auto& [network, priority] : networks)
        results.push_back(VariantMap { { "Network", network }, { "all", priority }, { "Android", priority } });
    return propertyListXml(VariantMap { { "results", results } });
}

std::string versionList()
{
    return propertyListXml(VariantMap { { "results", VariantVector { VariantMap { { "Platform", "android" }, { "Version", "1.0" } } } } });
}

// Deals the exercises out in turn, so the frames of one exercise stay together in one sheet. With
// eight sheets, exercise 0 goes to INNER-0, exercise 7 to INNER-7 and exercise 8 to INNER-0 again.
void writeExerciseSheets(const std::string& folder, double scale)
{
    std::vector<std::vector<SheetPicture>> sheets(kExerciseSheets);
    const auto& exercises = demoExercises();
    for (std::size_t e = 0; e < exercises.size(); ++e) {
        for (int f = 0; f < exercises[e].frames; ++f) {
            // Frame names count from 1 while the figure is drawn from a count that starts at 0:
            // the first frame of an exercise is "<title form>/1.png", drawn with f = 0.
            sheets[e % kExerciseSheets].push_back({ fileForm(exercises[e].title) + "/" + std::to_string(f + 1) + ".png",
                                                     drawFigure(kFigureSize, static_cast<int>(e), f, exercises[e].frames, scale) });
        }
    }
    // This goes over the sheet count, not the exercises, so a sheet that received no pictures is
    // written as well.
    for (int s = 0; s < kExerciseSheets; ++s)
        writeSpriteSheet(folder, "INNER-" + std::to_string(s) + ".plist", sheets[static_cast<std::size_t>(s)]);
}

// The buttons, category cards, icons and popup parts, grouped into four fixed sheets. The frame
// names are what other parts of the pack refer to, so renaming one here means changing its users
// too.
void writeInterfaceSheets(const std::string& folder, double scale)
{
    writeSpriteSheet(folder, "internal-1.plist", {
        { "Back.png", drawArrow(140, scale) },
        { "Next.png", drawArrow(140, scale) },
        { "back4.png", drawArrow(140, scale) },
        { "ui_button_1.png", drawButton(1000, 200, kSky, "", scale) },
        { "ui_button_2.png", drawButton(1000, 230, kMint, "", scale) },
        { "btn_answer.png", drawButton(700, 180, kCoral, "", scale) },
        { "btn_skip.png", drawButton(420, 150, kSlate, "", scale) },
        { "btn_start.png", drawButton(420, 150, kCoral, "", scale) },
    });
    writeSpriteSheet(folder, "load-1.plist", {
        { "cat_beauty.png", drawButton(1000, 330, kCoral, "Beauty", scale) },
        { "cat_fitness.png", drawButton(1000, 330, kTeal, "Fitness", scale) },
        { "cat_health.png", drawButton(1000, 330, kGold, "Health", scale) },
        { "cat_meditation.png", drawButton(1000, 330, kPlum, "Meditation", scale) },
    });
    writeSpriteSheet(folder, "load-2.plist", {
        { "settings.png", drawIcon(120, kSlate, "=", scale) },
        { "panel_bg.png", drawButton(200, 620, kNavy, "", scale) },
        { "set_change.png", drawIcon(130, kCoral, "P", scale) },
        { "set_like.png", drawIcon(130, kGold, "R", scale) },
        { "set_more.png", drawIcon(130, kTeal, "M", scale) },
        { "set_share.png", drawIcon(130, kPlum, "S", scale) },
    });
    writeSpriteSheet(folder, "UpdatePopup_1.plist", {
        { "popup_bg.png", drawButton(900, 700, kNavy, "", scale) },
        { "popup_btn.png", drawButton(360, 140, kCoral, "", scale) },
        { "btn_close.png", drawIcon(100, kCoral, "x", scale) },
    });
}

}

// Writes the whole tree at one scale. Pictures and sheets depend on scale; the JSON, layouts and
// property lists do not, so they come out the same for any class.
void writePackTree(const std::string& folder, double scale)
{
    writeBytes(folder + "/menu.json", menuJson());
    writeBytes(folder + "/preview.json", previewJson());
    for (const auto& age : demoAges()) {
        for (const auto& level : demoLevels()) {
            // One catalogue for each combination of age, level and category: 2 ages, 3 levels and
            // 4 categories would give 24 files.
            for (const auto& category : demoCategories())
                writeBytes(folder + "/Male/" + age + "/" + level + "/" + category.name + ".json", catalogueJson(age, level, category.name));
        }
    }
    writeBytes(folder + "/Mainmenu_BG.png", drawBackground(kScreenWidth, kScreenHeight, kSky, kTeal, "", scale));
    // The preview's title is black and its description white: a light band behind the title, the
    // description on the dark gradient.
    writeBytes(folder + "/Preview.png", drawBackgroundUnderBand(kScreenWidth, kScreenHeight, kSky, kPreviewBandHeight, kNavy, kTeal, scale));
    writeBytes(folder + "/inner_bg.jpg", drawBackgroundJpeg(kScreenWidth, kScreenHeight, kMint, kSlate, "", scale));
    writeBytes(folder + "/MainScene_BG.png", drawBackground(kScreenWidth, kScreenHeight, kGold, kCoral, "", scale));
    writeBytes(folder + "/GenderBG.png", drawBackground(kScreenWidth, kScreenHeight, kPlum, kNavy, "", scale));
    writeBytes(folder + "/AgeBG.png", drawBackground(kScreenWidth, kScreenHeight, kTeal, kNavy, "", scale));
    writeBytes(folder + "/LevelBG.png", drawBackground(kScreenWidth, kScreenHeight, kCoral, kPlum, "", scale));
    // The page colours pair up with Getstarted_1 to Getstarted_4, so the array and the loop bound
    // below must change together.
    const Colour pages[] = { kTeal, kCoral, kPlum, kGold };
    for (int i = 0; i < 4; ++i)
        writeBytes(folder + "/Getstarted_" + std::to_string(i + 1) + ".png",
                   drawBackground(kScreenWidth, kScreenHeight, pages[i], kNavy, "", scale));
    writeExerciseSheets(folder, scale);
    writeInterfaceSheets(folder, scale);
    writeBytes(folder + "/Getstarted.csb", getstartedLayout());
    writeBytes(folder + "/GameScreen.csb", genderLayout());
    writeBytes(folder + "/MenuScreen.csb", ageLayout());
    writeBytes(folder + "/MFscence.csb", levelLayout());
    writeBytes(folder + "/MainScene.csb", mainSceneLayout());
    writeBytes(folder + "/Settings.csb", settingsLayout());
    writeBytes(folder + "/NormalPopupSingle.csb", popupLayout(false));
    writeBytes(folder + "/NormalPopupDouble.csb", popupLayout(true));
    writeBytes(folder + "/UpdateVersion.plist", versionList());
    writeBytes(folder + "/PlacementConfig.plist", placementList());
    writeBytes(folder + "/Ads.plist", networkList({ { "AdMob", 1 }, { "Unity", 2 } }));
    writeBytes(folder + "/Videos.plist", networkList({ { "AdMob", 1 }, { "Vungle", 2 } }));
    writeBytes(folder + "/Banners.plist", networkList({ { "AdMob", 1 } }));
}

// These files are written once, not per class, so their scales are fixed here: the loading
// background at half size, the bars and the blank picture at full size. An unreadable font throws,
// which buildDemoPack turns into its error.
void writeResources(const std::string& folder, const std::string& fontSource)
{
    writeBytes(folder + "/loadingbg.png", drawBackground(kScreenWidth, kScreenHeight, kTeal, kNavy, "RARO", 0.5));
    writeBytes(folder + "/LoadingBar_bg.png", drawBar(900, 60, kSlate, 1.0));
    writeBytes(folder + "/LoadingBar.png", drawBar(900, 60, kGold, 1.0));
    writeBytes(folder + "/trans.png", drawBlank(150, 150, 1.0));
    // Binary mode keeps the font's bytes as they are on platforms that translate line ends.
    std::ifstream font(fontSource, std::ios::binary);
    std::ostringstream bytes;
    bytes << font.rdbuf();
    // A file that did not open leaves the stream failed; one that opens but holds nothing is
    // caught by the second test.
    if (!font || bytes.str().empty())
        throw std::runtime_error("cannot read the font " + fontSource);
    writeBytes(folder + "/fonts/arial.ttf", bytes.str());
    writeBytes(folder + "/" + kFontLicenceFile, kFontLicence);
}

// Works in two stages: makePacks makes, checks and commits the class folders, and after that the
// resources and moreapps.zip are written straight into out.
Result<void> buildDemoPack(const std::string& out, const std::string& fontSource, unsigned jobs)
{
    try {
        // The art is drawn once, for the largest class; make derives the others from it, the same
        // way a content maker's pack is made.
        ScratchFolder source;
        // makePacks multiplies by each class's factor again, starting from this tree, so the first
        // class's factor has to be 1 for the two scalings to agree.
        writePackTree(source.path(), app::kResolutionClasses[0].contentScaleFactor);
        MakeResult made = makePacks(source.path(), out, jobs);
        // The findings travel inside the error text because a Result<void> has no other place for
        // them.
        if (!made.ok)
            return Error { made.error + "\n" + made.findings.text() };
        // Cleared first, so that a file from an earlier run that is no longer written does not
        // stay behind.
        fs::remove_all(out + "/resources");
        writeResources(out + "/resources", fontSource);
        std::vector<ZipEntry> pictures;
        const Colour colours[] = { kCoral, kTeal, kGold, kPlum };
        for (int i = 0; i < 4; ++i) {
            std::string number = std::to_string(i + 1);
            pictures.push_back({ "moreapp_" + number + ".png", drawButton(900, 300, colours[i], "Our app " + number, 0.5) });
        }
        return writeZip(out + "/moreapps.zip", pictures);
    } catch (const std::exception& failure) {
        return Error { failure.what() };
    }
}

// Unlike buildDemoPack, this neither derives the classes nor checks the tree; both happen when
// make is run on it.
Result<void> writeDemoSource(const std::string& folder)
{
    std::error_code fault;
    // A tree written over someone's files would mix the two; only a fresh start is safe.
    if (fs::exists(folder, fault) && !(fs::is_directory(folder, fault) && fs::is_empty(folder, fault)))
        return Error { folder + (fs::is_directory(folder, fault) ? " is not empty: init writes only into a new or empty folder"
                                                                 : " exists and is not a folder") };
    StagedOutput staged(folder);
    if (!staged.ok())
        return Error { staged.fault() };
    // Leaving through the catch skips the commit, so a tree that is half written is not moved into
    // place.
    try {
        writePackTree(staged.path(), app::kResolutionClasses[0].contentScaleFactor);
    } catch (const std::exception& failure) {
        return Error { failure.what() };
    }
    // No names are passed because the staged folder itself is the tree; makePacks passes the names
    // of its class folders instead.
    return staged.commit({});
}

}
