/*
 * Builds a screen of picture buttons from the catalogue as it stands when init runs, and turns
 * taps into opened links. init stores the link as the row's name, so onTouch, the handler shared
 * by the rows and the back button, works from the sender alone and needs no catalogue index, which
 * a removed entry would shift.
 */
#include "src/promo/more_apps.h"

#include "engine/base/log.h"
#include "engine/base/text.h"
#include "engine/scene/label.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"
#include "engine/services/url_opener.h"
#include "src/ads/placement_handler.h"
#include "src/core/assets.h"
#include "src/core/resolution_class.h"
#include "src/core/screens_by_name.h"
#include "src/core/utility.h"
#include "src/promo/more_apps_handler.h"

namespace raro::app {

bool MoreApps::isRefusedLink(const std::string& link)
{
    const std::size_t colon = link.find(':');
    if (colon == std::string::npos)
        return false;
    // Browsers drop blanks and control bytes around and inside a scheme ("java\tscript:").
    std::string scheme;
    for (char c : link.substr(0, colon)) {
        // Where char is signed, a byte above 0x7f would be negative without the cast and be
        // dropped like a blank.
        if (static_cast<unsigned char>(c) > 0x20 && c != 0x7f)
            scheme += c;
    }
    scheme = toLowerCase(scheme);
    for (const char* refused : { "javascript", "file", "content", "intent", "data" }) {
        if (scheme == refused)
            return true;
    }
    return false;
}

RefPtr<MoreApps> MoreApps::createScene()
{
    return createInitialized<MoreApps>();
}

bool MoreApps::init()
{
    if (!Scene::init())
        return false;
    touchLocked = false;
    const Size visible = SceneRunner::shared().getVisibleSize();
    const float w = visible.width, h = visible.height;
    auto handler = [this](Node* sender, TouchEventType type) { onTouch(sender, type); };

    auto background = Sprite::createWithFile(Utility::getCachepath() + kBackground);
    background->setPosition(0.5f * w, 0.5f * h);
    addChild(background);
    Assets::buttonCreate(kBackFrame, kBackFrame, Vec2(0.5f * w, 0.96f * h), kBackTag, handler, this);
    Assets::labelCr("OUR APPS", "fonts/arial.ttf", 65, Vec2(0.5f * w, 0.955f * h), kTitleTag, Color3B { 255, 255, 255 }, this);

    // With h = 1000 the list is 825 high at y = 90 while the network is up, else 920 high at y =
    // 0. The state is read here once; a later change does not move the list.
    m_list = Assets::listviewCreate(Utility::isNetActive ? Size(w, 0.825f * h) : Size(w, 0.92f * h), this);
    m_list->setClippingEnabled(true);
    // The lower band stays free for a banner while the network is up.
    m_list->setPosition(0.07f * w, Utility::isNetActive ? 0.09f * h : 0);
    const float scale = scaleForResolutionClass(Utility::resourceTYPE);
    const auto& catalogue = MoreAppsHandler::getInstance()->catalogue;
    for (std::size_t i = 0; i < catalogue.size(); ++i) {
        const auto& entry = catalogue[i];
        // Tags start at 1 and must stay below kBackTag (999), by which onTouch knows the back
        // button.
        auto row = Assets::buttonCre(entry->imagePath, entry->imagePath, Vec2(), static_cast<int>(i) + 1, handler);
        row->setName(entry->oneLink);
        row->setScale(scale);
        m_list->pushBackCustomItem(row);
    }

    auto keys = KeyboardListener::create();
    keys->onKeyReleased = [](KeyCode code, Event&) {
        if (code == KeyCode::Back)
            openScreen(ScreenName::MainMenu);
    };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(keys, this);
    return true;
}

void MoreApps::onTouch(Node* sender, TouchEventType type)
{
    if (touchLocked)
        return;
    const bool isRow = sender->getTag() != kBackTag;
    const float scale = scaleForResolutionClass(Utility::resourceTYPE);
    // Began shrinks the row, from 0.5 to 0.45 for example; the other touch types restore the size,
    // so a cancelled touch leaves no small row.
    if (isRow)
        sender->setScale(type == TouchEventType::Began ? 0.9f * scale : scale);
    if (type != TouchEventType::Ended)
        return;
    // Stays set on the way to the main menu, so a second tap cannot ask for it again; a row's tap
    // clears it below.
    touchLocked = true;
    if (!isRow) {
        openScreen(ScreenName::MainMenu);
        return;
    }
    // The link comes from the server: any store's link is handed over, nothing that runs or reads
    // what is on the phone.
    const std::string& link = sender->getName();
    if (isRefusedLink(link))
        Log::write("more apps: not opening '" + link + "': its scheme runs or reads local content");
    else
        UrlOpener::open(link);
    touchLocked = false;
}

void MoreApps::onEnter()
{
    Scene::onEnter();
    PlacementHandler::showPlacementAt("OnLoad");
}

void MoreApps::onExit()
{
    // init alone fills the scene, so one that has exited is empty; showing the screen again takes
    // a new one from createScene.
    removeAllChildrenWithCleanup(true);
    Scene::onExit();
}

}
