/*
 * Supplies the parts that content screens assemble in init, and the path of a tap from a button to
 * the derived class's onTap. m_isNavigating, shared by a screen's buttons, closes that path once a
 * scene change has begun. Leaving removes the children and entering does not put them back, so a
 * screen that was left has to be built anew.
 */
#include "src/screens/content_screen.h"

#include "engine/scene/label.h"
#include "engine/scene/scene_runner.h"
#include "engine/scene/sprite.h"
#include "src/ads/placement_handler.h"
#include "src/core/assets.h"
#include "src/core/utility.h"

namespace raro::app {

void ContentScreen::addBackground(const std::string& file)
{
    Size visible = SceneRunner::shared().getVisibleSize();
    Vec2 origin = SceneRunner::shared().getVisibleOrigin();
    auto background = Sprite::createWithFile(Utility::getCachepath() + file);
    background->setPosition(origin.x + 0.5f * visible.width, 0.5f * visible.height);
    const Size& size = background->getContentSize();
    // Guards the divisions against a picture without size, which is added unscaled. Each axis
    // scales by itself: 1000 wide on a visible width of 750 gives 0.75, whatever the height needs.
    if (size.width > 0 && size.height > 0) {
        background->setScaleX(visible.width / size.width);
        background->setScaleY(visible.height / size.height);
    }
    addChild(background);
}

void ContentScreen::addBackButton(int localZOrder)
{
    Size visible = SceneRunner::shared().getVisibleSize();
    auto back = Assets::buttonCreate(kBackFrame, kBackFrame, Vec2(0.1f * visible.width, 0.9595f * visible.height), kBackTag, tapHandler());
    addChild(back, localZOrder);
}

void ContentScreen::addTitle(const std::string& text)
{
    Size visible = SceneRunner::shared().getVisibleSize();
    auto title = Label::createWithTTF(text, "fonts/arial.ttf", 60);
    title->setTextColor({ 0, 0, 0, 255 });
    title->setPosition(0.5f * visible.width, 0.9595f * visible.height);
    addChild(title, 1);
}

Widget::TouchCallback ContentScreen::tapHandler()
{
    return [this](Node* sender, TouchEventType type) {
        if (type != TouchEventType::Ended || m_isNavigating)
            return;
        // When onTap returns false, the next tap is accepted again.
        m_isNavigating = onTap(sender);
    };
}

void ContentScreen::onKeyReleased(KeyCode code, Event&)
{
    if (code == KeyCode::Back)
        goBack();
}

void ContentScreen::onEnter()
{
    Layer::onEnter();
    PlacementHandler::showPlacementAt(placementName());
}

void ContentScreen::onExit()
{
    removeAllChildrenWithCleanup(true);
    Layer::onExit();
}

}
