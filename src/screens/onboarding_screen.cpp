/*
 * Shared base for the onboarding screens. A derived init passes its ScreenLayout to
 * initWithLayout, which loads, places and scales the layout and binds its buttons to onTouch.
 * onTouch filters the touches and hands the tag to the derived onAnswer.
 */
#include "src/screens/onboarding_screen.h"

#include "engine/base/log.h"
#include "src/ads/placement_handler.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"
#include "src/screens/editor_layout.h"

namespace raro::app {

const char* OnboardingScreen::answerFor(const std::vector<Answer>& answers, int tag)
{
    for (const auto& answer : answers) {
        if (answer.tag == tag)
            return answer.value;
    }
    return nullptr;
}

// Fails only when the layer itself does; missing layout nodes are tolerated and leave those parts
// out.
bool OnboardingScreen::initWithLayout(const ScreenLayout& layout, BackKey backKey)
{
    if (!Layer::init())
        return false;
    const std::string file = layout.file, backgroundName = layout.background;
    Node* root = EditorLayout::load(this, file);
    Node* container = EditorLayout::placeContainer(root, file);
    m_container = container;
    // A layout may name no background; the scale is then left to the derived screen and nothing is
    // logged.
    Node* background = backgroundName.empty() ? nullptr : UIChildCaster::_findChildByNameRecursively(container, backgroundName);
    if (container && !backgroundName.empty() && !background)
        Log::write("layout: " + file + " has no background '" + backgroundName + "'");
    if (background)
        EditorLayout::fitToVisibleArea(container, background->getContentSize());
    auto handler = [this](Node* sender, TouchEventType type) { onTouch(sender, type); };
    for (const auto& spec : layout.buttons) {
        if (spec.tag == kLayoutTag)
            EditorLayout::bindButton(container, file, spec.name, handler);
        else
            EditorLayout::bindButton(container, file, spec.name, spec.tag, handler);
    }
    if (backKey == BackKey::Listen)
        Utility::setBackKeyboardEnabled(this);
    return true;
}

void OnboardingScreen::onTouch(Node* sender, TouchEventType type)
{
    if (type != TouchEventType::Ended || m_isNavigating)
        return;
    // True from onAnswer means the scene is being replaced and blocks further taps; false leaves
    // the screen answering.
    m_isNavigating = onAnswer(sender->getTag());
}

void OnboardingScreen::onEnter()
{
    Layer::onEnter();
    PlacementHandler::showPlacementAt("OnLevels");
}

void OnboardingScreen::onExit()
{
    // m_container and other pointers into the layout are no longer owned after this, so they must
    // not be used once the screen has exited.
    removeAllChildrenWithCleanup(true);
    Layer::onExit();
}

}
