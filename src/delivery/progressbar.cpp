/*
 * Builds the loading screen and moves on from it once the pack is usable. init() chooses one of
 * two per-frame callbacks by the stored success flag: animateProgress() moves the bar by time,
 * while watchDownload() shows the real download percentage and waits for the flag to be set
 * elsewhere. Both leave the screen only after the sprite sheets report that they are loaded, and
 * try the loading again on each frame until then.
 */
#include "src/delivery/progressbar.h"

#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"
#include "engine/services/key_value_store.h"
#include "engine/base/format.h"
#include "src/core/app_config.h"
#include "src/core/assets.h"
#include "src/core/resolution_class.h"
#include "src/core/scene_factory.h"
#include "src/core/screens_by_name.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/delivery/http_downloader.h"
#include "src/delivery/server_contract.h"
#include "src/delivery/update_version.h"

#include <algorithm>
#include <cstdlib>

namespace raro::app {

namespace {
constexpr const char* kFont = "fonts/arial.ttf";
constexpr const char* kDownloadsNoticePath = ServerContract::Path::downloadsNotice;
const Color3B kWhite { 255, 255, 255 };
}

RefPtr<Scene> Progressbar::createScene()
{
    return sceneWithLayer<Progressbar>();
}

// The bar slows down as it fills, and a boundary belongs to the slower band: exactly 30 gives 4.
// From 0 to 100 takes about 3.75 + 7.5 + 12.5 + 15 = 38.75 seconds.
float Progressbar::animationRate(float percent)
{
    if (percent < 30)
        return 8;
    if (percent < 60)
        return 4;
    if (percent < 85)
        return 2;
    return 1;
}

bool Progressbar::init()
{
    if (!Layer::init())
        return false;
    // With "3" needed and nothing stored, 3 > 0 clears the flag and the download branch below
    // runs. A stored 3 leaves the flag alone. This must come before the flag is read.
    float needed = std::strtof(kPackGeneration, nullptr);
    if (needed > KeyValueStore::shared().getFloat(PrefKey::AND_Version, 0.0f))
        Utility::setboolDefaults(PrefKey::isDownloadsuccess, false);
    keyReleaseCount = 0;
    Utility::m_isfirstload = true;
    shownPercent = 0;

    const Size visible = SceneRunner::shared().getVisibleSize();
    const float w = visible.width, h = visible.height;
    Sprite* background = Assets::spriteCre("loadingbg.png", Vec2(0.5f * w, 0.5f * h), 0, this);
    const Size& picture = background->getContentSize();
    // Stretches the picture to the whole visible area, each axis on its own; a picture without a
    // size would mean dividing by zero.
    if (picture.width > 0 && picture.height > 0) {
        background->setScaleX(w / picture.width);
        background->setScaleY(h / picture.height);
    }
    statusLabel = Assets::labelCr("Loading...", kFont, 45, Vec2(0.3f * w, 0.2f * h), kStatusTag, kWhite, this);

    if (Utility::getboolDefaults(PrefKey::isDownloadsuccess)) {
        schedule([this](float seconds) { animateProgress(seconds); }, "progress");
    } else {
        // Created hidden; watchDownload() finds it by its tag when the connection is reported
        // lost.
        Assets::labelCr("Please check with Active Internet Connection!", kFont, 35, Vec2(0.5f * w, 0.08f * h), kNoConnectionTag,
                        kWhite, this)->setVisible(false);
        // Exists only in this branch, so watchDownload() must not be scheduled without it.
        percentLabel = Assets::labelCr("0%", kFont, 38, Vec2(0.7f * w, 0.2f * h), kPercentTag, kWhite, this);
        httpDownloader::getInstance()->downloadFileToFolder(Utility::kFolderName);
        httpDownloader::getInstance()->post(kDownloadsNoticePath, httpDownloader::gameIdBody(), [](HttpClient*, HttpResponse*) {});
        schedule([this](float) { watchDownload(); }, "watch");
    }

    const float s = scaleForResolutionClass(Utility::resourceTYPE);
    Assets::spriteCre("LoadingBar_bg.png", Vec2(0.5f * w, 0.15f * h), 0, this)->setScale(s);
    auto bar = LoadingBar::create("LoadingBar.png", 0);
    bar->setPosition(0.5f * w, 0.15f * h);
    bar->setScale(s);
    addChild(bar);
    // Both scheduled callbacks use this pointer unchecked, so the bar must be made before the
    // first of them runs.
    loadingBar = bar.get();

    Utility::setBackKeyboardEnabled(this);
    return true;
}

void Progressbar::animateProgress(float seconds)
{
    // The step depends on the frame's time, not on the frame rate: at 10 percent a frame of 0.5
    // seconds adds 4. The sum may pass 100; only the value given to the bar is capped.
    shownPercent += animationRate(shownPercent) * seconds;
    loadingBar->setPercent(std::min(shownPercent, 100.0f));
    if (!Utility::getboolDefaults(PrefKey::isDownloadsuccess))
        return;
    // The bar does not have to be full: the screen changes on the first frame that finds the
    // sheets loaded.
    ViewManager::loadSpriteSheets();
    if (!Utility::isSpriteSheetsLoaded)
        return;
    RefPtr<Scene> next = newScreen(ScreenName::MainMenu);
    ViewManager::initmethods();
    ViewManager::startPromotion();
    // An empty experience value marks a player who has not started yet; the get-started screen
    // then takes the place of the menu made above.
    if (Utility::getInitialValueForKey(PrefKey::XP).empty())
        next = newScreen(ScreenName::GetstartedScence);
    SceneRunner::shared().replaceScene(next);
}

void Progressbar::watchDownload()
{
    // A failed active ping shows the notice while the pack is missing, but a pack that arrived all
    // the same is put to use: otherwise its generation is never stored and every launch downloads
    // it again, to be stuck again.
    const bool packReady = Utility::getboolDefaults(PrefKey::isDownloadsuccess);
    if (!Utility::isInternetConnected && !packReady) {
        if (Node* notice = getChildByTag(kNoConnectionTag))
            notice->setVisible(true);
        return;
    }
    httpDownloader* downloader = httpDownloader::getInstance();
    shownPercent = static_cast<float>(downloader->progressPercent);
    percentLabel->setString(format("%d%%", downloader->progressPercent));
    loadingBar->setPercent(shownPercent);
    if (packReady) {
        // Stores the generation that init() compares, so the next launch finds 3 > 3 false and
        // keeps the pack.
        KeyValueStore::shared().setFloat(PrefKey::AND_Version, std::strtof(kPackGeneration, nullptr));
        ViewManager::loadSpriteSheets();
        ViewManager::initmethods();
        UpdateVersion::getInstance()->userupdate();
        if (Utility::isSpriteSheetsLoaded) {
            ViewManager::startPromotion();
            // Stops the watcher before the screen changes, so that the steps above do not run
            // again. Unlike animateProgress(), this path opens the get-started screen whatever
            // experience is stored.
            unschedule("watch");
            openScreen(ScreenName::GetstartedScence);
        }
    } else if (Utility::isZipError || downloader->downloadFailed) {
        // A failed download says so too, rather than "Loading..." for ever; nothing is retried.
        statusLabel->setString(kFailureText);
    }
}

void Progressbar::onKeyReleased(KeyCode code, Event&)
{
    // Every key counts, not only Back: Back quits when at least one key release came before it on
    // this screen.
    ++keyReleaseCount;
    if (code == KeyCode::Back && keyReleaseCount > 1)
        SceneRunner::shared().end();
}

void Progressbar::onExit()
{
    // The bar and label pointers are not reset here, so nothing may use them after this.
    removeAllChildrenWithCleanup(true);
    Layer::onExit();
}

}
