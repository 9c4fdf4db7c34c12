/*
 * Builds the hub scene from two layout files and turns taps into screen changes, store links,
 * sharing or the movement of the settings panel. init() runs both builders, which bind their
 * buttons to one handler, beaut(), and the handler tells them apart by tag alone. A category tap
 * leaves its choice in Utility::CateName before the next screen opens. m_busy stays set once a
 * screen change has begun, so later taps on this instance do nothing. Leaving the scene removes
 * its children, and only init() builds them.
 */
#include "src/screens/main_menu.h"

#include "engine/base/log.h"
#include "engine/scene/event_dispatcher.h"
#include "engine/scene/layer.h"
#include "engine/scene/label.h"
#include "engine/scene/scene_runner.h"
#include "engine/services/url_opener.h"
#include "engine/ui/layout_file.h"
#include "src/ads/placement_handler.h"
#include "src/bridge/native_bridge.h"
#include "src/core/app_config.h"
#include "src/core/assets.h"
#include "src/core/resolution_class.h"
#include "src/core/screens_by_name.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/core/view_manager.h"
#include "src/screens/editor_layout.h"

namespace raro::app {

RefPtr<MainMenu> MainMenu::createScene()
{
    return createInitialized<MainMenu>();
}

MainMenu::~MainMenu() = default;

bool MainMenu::init()
{
    if (!Scene::init())
        return false;
    ViewManager::isserverLoadedData();
    // The flag is cleared before the store check starts, so later menus in the same run skip it.
    if (Utility::m_isfirstload) {
        Utility::m_isfirstload = false;
        ViewManager::updateStoreChecker();
    }
    m_busy = false;
    m_panelOpen = 0;
    m_keyCount = 0;
    Size visible = SceneRunner::shared().getVisibleSize();
    buildCategories(visible);
    buildSettings(visible);

    auto title = Label::createWithTTF("YOGA", "fonts/arial.ttf", 70, Size(), TextHAlignment::Left, TextVAlignment::Top);
    title->setPosition(0.2f * visible.width, 0.9595f * visible.height);
    title->setTextColor({ 0, 0, 0, 255 });
    title->setGlobalZOrder(12);
    addChild(title, 12);

    auto popupLayer = Layer::create();
    popupLayer->setName(Utility::popupLayerName);
    addChild(popupLayer);

    auto keys = KeyboardListener::create();
    // The handler keeps a plain pointer to this scene, so the listener must not outlive it.
    keys->onKeyReleased = [this](KeyCode code, Event& event) { onKeyReleased(code, event); };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(keys, this);
    return true;
}

void MainMenu::buildCategories(const Size&)
{
    Node* root = EditorLayout::load(this, kMainLayout);
    Node* container = EditorLayout::placeContainer(root, kMainLayout);
    Node* background = UIChildCaster::_findChildByNameRecursively(container, kBackgroundName);
    if (container && !background)
        Log::write(std::string("layout: ") + kMainLayout + " has no background '" + kBackgroundName + "'");
    // Without the background there is no size to fit to, and the container keeps the scale it was
    // placed with.
    if (background)
        EditorLayout::fitToVisibleArea(container, background->getContentSize());
    Node* list = UIChildCaster::_findChildByNameRecursively(container, kListName);
    auto handler = [this](Node* sender, TouchEventType type) { beaut(sender, type); };
    // Button i takes entry i of kCategories, so that table needs at least as many entries as
    // m_categoryButtons. The search starts at the container when the list node is missing.
    for (std::size_t i = 0; i < m_categoryButtons.size(); ++i)
        m_categoryButtons[i] = EditorLayout::bindButton(list ? list : container, kMainLayout, kCategories[i].button.name, kCategories[i].button.tag, handler);
}

void MainMenu::buildSettings(const Size& visible)
{
    float cornerScale = scaleForResolutionClass(Utility::resourceTYPE);
    auto handler = [this](Node* sender, TouchEventType type) { beaut(sender, type); };
    RefPtr<Node> settings = LayoutFile::createNode(Utility::getCachepath() + kSettingsLayout);
    Vec2 corner(0.93f * visible.width, 0.96f * visible.height);
    if (settings) {
        settings->setPosition(corner);
        addChild(settings);
        m_settingsTimeline = LayoutFile::createTimeline(Utility::getCachepath() + kSettingsLayout);
        // Start and end frame are both 0, so the panel rests on its first frame until beaut()
        // plays one of the named animations.
        if (m_settingsTimeline) {
            settings->runAction(m_settingsTimeline);
            m_settingsTimeline->gotoFrameAndPlay(0, 0, false);
        }
    }
    // Made whether or not the settings layout loaded, at the same corner point as the layout.
    Assets::buttonCre("trans.png", "trans.png", corner, kSettingsCornerTag, handler, this)->setScale(cornerScale);
    Node* panel = UIChildCaster::_findChildByNameRecursively(settings.get(), kPanelName);
    if (settings && !panel)
        Log::write(std::string("layout: ") + kSettingsLayout + " has no node '" + kPanelName + "'");
    for (const auto& button : kPanelButtons)
        EditorLayout::bindButton(panel, kSettingsLayout, button.name, button.tag, handler);
}

void MainMenu::beaut(Node* sender, TouchEventType type)
{
    if (type != TouchEventType::Ended || m_busy)
        return;
    m_busy = true;
    int tag = sender->getTag();
    // Category tags are one above their table index: tag 2 reads kCategories[1] and stores
    // "Fitness". A further category needs this range widened, and tag 5 already belongs to the
    // panel. The early return leaves m_busy set while the screen changes.
    if (tag >= 1 && tag <= 4) {
        Utility::CateName = kCategories[tag - 1].category;
        openScreen(ScreenName::Beauty);
        return;
    }
    switch (tag) {
    case kMoreTag:
        UrlOpener::open(AppConfig::developerPageUrl());
        break;
    case kLikeTag:
        UrlOpener::open(AppConfig::appPageUrl());
        break;
    case kChangeTag:
        openScreen(ScreenName::Gnder);
        return;
    case kShareTag:
        NativeBridge::sendToAdsModule(NativeBridge::Message::share, VariantMap { { NativeBridge::Param::share, "Raro" } });
        break;
    // Closed (0) plays "Appear" and becomes 1; the next tap plays "Disappear" and returns to 0.
    // The state flips even when there is no timeline to play.
    case kSettingsCornerTag:
        if (m_settingsTimeline)
            m_settingsTimeline->play(m_panelOpen == 0 ? kPanelAppear : kPanelDisappear, false);
        m_panelOpen = m_panelOpen == 0 ? 1 : 0;
        break;
    default:
        break;
    }
    // Reached only by actions that stay on the menu, which must accept taps again.
    m_busy = false;
}

void MainMenu::onKeyReleased(KeyCode code, Event&)
{
    // The count before this release decides. The first release finds 0 and requests the "OnExit"
    // placement, while Back with 1 or more ends the app.
    int32_t previous = m_keyCount++;
    if (code == KeyCode::Back && previous > 0)
        SceneRunner::shared().end();
    else
        PlacementHandler::showPlacementAt("OnExit");
}

void MainMenu::onEnter()
{
    Scene::onEnter();
    PlacementHandler::showPlacementAt("MainMenu");
}

void MainMenu::onExit()
{
    // The pointers in m_categoryButtons refer to nodes below these children, so they must not be
    // used from here on.
    removeAllChildrenWithCleanup(true);
    Scene::onExit();
}

}
