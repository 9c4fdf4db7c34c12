/*
 * Runs a popup from layout file to removal: init builds the node tree and its timeline, show plays
 * the opening animation and then the idle loop, and hide plays the closing one and detaches the
 * popup. Two touch listeners guard it: one on a layer above the layout blocks the popup's own
 * buttons during animations, and one on the popup itself keeps touches from the scene behind.
 * isInteractive does the same job for the Back key. Steps that follow an animation hang on the
 * timeline's single last-frame callback, so setting a new one replaces the pending step.
 */
#include "src/popups/basic_popup.h"

#include "engine/base/log.h"
#include "engine/scene/scene_runner.h"
#include "engine/ui/layout_file.h"
#include "src/core/common_utility.h"
#include "src/core/ui_child_caster.h"

#include <algorithm>

namespace raro::app {

namespace {
constexpr float kPressScale = 0.9f;
}

BasicPopup::~BasicPopup()
{
    // The keyboard listener's callback holds a raw this, so it must leave the shared dispatcher
    // before the popup is gone.
    removeKeyboardListener();
    removeBlockerTouchListener();
    removeAllTouchesSwallowListener();
}

bool BasicPopup::init(const std::string& layoutPath)
{
    if (!Layer::init())
        return false;
    m_layoutPath = layoutPath;
    // The popup stays hidden until show, so it can be attached earlier without appearing.
    setVisible(false);
    RefPtr<Node> root = LayoutFile::createNode(layoutPath);
    if (!root)
        return false; // the loader logged the file and its fault
    addChild(root);
    rootNode = root.get();
    Size visible = SceneRunner::shared().getVisibleSize();
    Vec2 origin = SceneRunner::shared().getVisibleOrigin();
    // The root takes the screen size first, because the percent layout is worked out from it.
    rootNode->setContentSize(visible);
    LayoutFile::applyPercentLayout(rootNode);
    rootNode->setAnchorPoint(Vec2(0.5f, 0.5f));
    // The anchor is the middle, so the position is the centre of the visible area: origin (0, 60)
    // with size 1080 by 1800 gives (540, 960).
    rootNode->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
    animationTimeline = LayoutFile::createTimeline(layoutPath);
    if (!animationTimeline)
        return false;
    animationTimeline->setFrameEventCallFunc([this](const std::string& frame) { onFrameEvent(frame); });
    // The layer must exist before its listener is attached to it, and it is added after the root
    // so that it lies above the buttons.
    addAllTouchesSwallowLayer();
    addAllTouchesSwallowListener();
    addBlockerTouchListener();
    return true;
}

RefPtr<TouchListener> BasicPopup::createTouchSwallowListener()
{
    auto listener = TouchListener::create();
    listener->swallowTouches = true;
    // Returning true claims the touch; whether it also stops there depends on swallowTouches,
    // which the two methods below switch for the layer's listener.
    listener->onTouchBegan = [](Touch&, Event&) { return true; };
    return listener;
}

void BasicPopup::addAllTouchesSwallowLayer()
{
    auto layer = Layer::create();
    addChild(layer);
    touchSwallowLayer = layer.get();
}

void BasicPopup::addAllTouchesSwallowListener()
{
    touchSwallowListener = createTouchSwallowListener();
    EventDispatcher::shared().addListenerWithSceneGraphPriority(touchSwallowListener, touchSwallowLayer);
}

void BasicPopup::addBlockerTouchListener()
{
    blockerTouchListener = createTouchSwallowListener();
    EventDispatcher::shared().addListenerWithSceneGraphPriority(blockerTouchListener, this);
}

void BasicPopup::addKeyboardListener()
{
    // Removing the old listener first means that showing the popup again does not leave two, which
    // would handle one Back press twice.
    removeKeyboardListener();
    keyboardListener = KeyboardListener::create();
    keyboardListener->onKeyReleased = [this](KeyCode code, Event& event) { onKeyReleased(code, event); };
    EventDispatcher::shared().addListenerWithSceneGraphPriority(keyboardListener, this);
}

void BasicPopup::removeKeyboardListener()
{
    if (keyboardListener)
        EventDispatcher::shared().removeListener(keyboardListener.get());
    keyboardListener = nullptr;
}

void BasicPopup::removeBlockerTouchListener()
{
    if (blockerTouchListener)
        EventDispatcher::shared().removeListener(blockerTouchListener.get());
    blockerTouchListener = nullptr;
}

void BasicPopup::removeAllTouchesSwallowListener()
{
    if (touchSwallowListener)
        EventDispatcher::shared().removeListener(touchSwallowListener.get());
    touchSwallowListener = nullptr;
}

void BasicPopup::disableAllTouches()
{
    if (touchSwallowListener)
        touchSwallowListener->swallowTouches = true;
}

// Touches now pass the layer and reach the buttons. The blocker listener keeps swallowing, so the
// scene behind still gets none.
void BasicPopup::enableAllTouches()
{
    if (touchSwallowListener)
        touchSwallowListener->swallowTouches = false;
}

void BasicPopup::initDefaultAnimations(const std::string& showName, const std::string& idleName, const std::string& hideName)
{
    showAnimationName = showName;
    idleAnimationName = idleName;
    hideAnimationName = hideName;
}

bool BasicPopup::initCloseButton(Node* parent, const std::string& buttonName)
{
    // A null parent, a missing name and a node that is not a Button all end as null and take the
    // same failure path.
    closeButton = parent ? dynamic_cast<Button*>(parent->getChildByName(buttonName)) : nullptr;
    if (!closeButton) {
        Log::write("popup: " + m_layoutPath + " has no button '" + buttonName + "'");
        return false;
    }
    closeButton->addTouchEventListener([this](Node* sender, TouchEventType type) { onBtnCloseClick(sender, type); });
    return true;
}

// Each event updates the pressed scale, but only Ended closes, so dragging off the button does
// not. isInteractive is not tested here; the swallowing layer holds touches back during
// animations.
void BasicPopup::onBtnCloseClick(Node* sender, TouchEventType type)
{
    CommonUtility::applyTouchEventScale(sender, type, kPressScale);
    if (type == TouchEventType::Ended)
        closePopupImpl();
}

void BasicPopup::show()
{
    // Input is blocked before the popup becomes visible, so a quick tap cannot hit a button while
    // it is still moving.
    disableAllTouches();
    setVisible(true);
    onShowStarted();
    playPopupAppearSFX();
    playShowAnimation([this] {
        enableAllTouches();
        onShowFinished();
    });
}

void BasicPopup::showPopup(Node* parent)
{
    // With a null parent the popup is shown where it is, so the caller must have attached it
    // already.
    if (parent)
        parent->addChild(RefPtr<Node>(this));
    show();
}

void BasicPopup::playShowAnimation(const Callback& callback)
{
    isInteractive = false;
    // Listening starts before the animation, so Back is already kept from the scene behind;
    // onKeyReleased ignores it until isInteractive is true.
    addKeyboardListener();
    if (!showAnimationName.empty() && animationTimeline) {
        animationTimeline->setLastFrameCallFunc([this, callback] {
            isInteractive = true;
            callback();
        });
        animationTimeline->play(showAnimationName, false);
        return;
    }
    // Without an animation the popup is ready at once, and the callback runs before show returns.
    isInteractive = true;
    callback();
}

// Plays the animation alone: isInteractive, the key listener and the last-frame callback stay as
// they were.
void BasicPopup::playShowAnimationWithoutCallback()
{
    if (!showAnimationName.empty() && animationTimeline)
        animationTimeline->play(showAnimationName, false);
}

void BasicPopup::onShowFinished()
{
    if (idleAnimationName.empty() || !animationTimeline)
        return;
    animationTimeline->pause();
    // The idle animation loops, and a show callback left in place could run again at the end of a
    // round.
    animationTimeline->setLastFrameCallFunc(nullptr);
    animationTimeline->play(idleAnimationName, true);
}

void BasicPopup::hide(const Callback& callback)
{
    isInteractive = false;
    disableAllTouches();
    onHideStarted();
    playPopupDisappearSFX();
    playHideAnimation([this, callback] {
        // The popup leaves its parent last, which may destroy it: keep it until this step ends.
        RefPtr<Node> keepAlive(this);
        // The opener's callback runs while the popup is still attached and its key listener is
        // still active.
        if (callback)
            callback();
        removeKeyboardListener();
        onHideFinished();
        removeFromParent();
    });
}

void BasicPopup::playHideAnimation(const Callback& finalStep)
{
    // Repeated from hide, so a direct call to this method also locks input.
    isInteractive = false;
    disableAllTouches();
    // The final step removes the keyboard listener right after the opener's callback, so the order
    // is always: callback, keyboard listener removed, onHideFinished, removal from the parent.
    if (!hideAnimationName.empty() && animationTimeline) {
        animationTimeline->pause();
        // If the show animation is still running, this replaces its callback: enableAllTouches and
        // onShowFinished are then skipped and the popup stays locked until it is removed.
        animationTimeline->setLastFrameCallFunc(finalStep);
        animationTimeline->play(hideAnimationName, false);
        return;
    }
    // Without a hide animation the popup is detached before hide returns, so a caller that goes on
    // using it needs its own reference.
    finalStep();
}

void BasicPopup::onKeyReleased(KeyCode code, Event& event)
{
    if (code != KeyCode::Back)
        return;
    // Back is stopped even when it is ignored, so a press during an animation does not reach
    // listeners further down. Other keys pass through.
    event.stopPropagation();
    if (isInteractive)
        onBackButtonPressed();
}

void BasicPopup::onBackButtonPressed()
{
    closePopupImpl();
}

void BasicPopup::closePopupImpl()
{
    hide(nullptr);
}

bool BasicPopup::adjustPopupScale()
{
    Node* container = UIChildCaster::_findChildByNameRecursively(rootNode, "centerContainer");
    if (!container) {
        Log::write("popup: " + m_layoutPath + " has no node 'centerContainer'");
        return false;
    }
    const Size& size = container->getContentSize();
    Size visible = SceneRunner::shared().getVisibleSize();
    if (size.width <= 0 || size.height <= 0)
        return false;
    // The cap of 1 means the container is shrunk to fit but never enlarged. A 1200 by 800
    // container on a 1080 by 1920 screen gives 0.9, 2.4 and 1, so 0.9; a 600 by 400 one stays at
    // 1.
    container->setScale(std::min({ visible.width / size.width, visible.height / size.height, 1.0f }));
    return true;
}

void BasicPopup::onFrameEvent(const std::string&) {}
void BasicPopup::playButtonClickSFX() {}
void BasicPopup::playPopupAppearSFX() {}
void BasicPopup::playPopupDisappearSFX() {}
// Called once the popup is visible but before its sound and animation start.
void BasicPopup::onShowStarted() {}
void BasicPopup::onHideStarted() {}
// Called after the key listener is gone and before the popup leaves its parent, so the parent can
// still be reached here.
void BasicPopup::onHideFinished() {}

}
