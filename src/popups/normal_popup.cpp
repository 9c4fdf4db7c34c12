/*
 * Builds a message popup from a layout file and reports how it was answered once the hide
 * animation is over. create runs init and then show, and init fails as soon as a clip, node, text
 * or button is missing. A tap goes from the listener set in bindButton to a handler and on to
 * answer, which stores the choice in pressedButtonType and starts hide. onHideFinished later
 * passes the stored value to buttonCallback. No creator takes a callback, so the opener sets
 * buttonCallback on the returned popup.
 */
#include "src/popups/normal_popup.h"

#include "engine/base/log.h"
#include "src/core/common_utility.h"
#include "src/core/ui_child_caster.h"
#include "src/core/utility.h"

namespace raro::app {

namespace {
constexpr float kPressScale = 0.9f;
}

NormalPopup::PopupData::PopupData(std::string layoutFile_, std::string title_, std::string description_, bool isSingleButton_,
                                  std::string positiveButtonText_, std::string negativeButtonText_)
    : layoutFile(std::move(layoutFile_))
    , title(std::move(title_))
    , description(std::move(description_))
    , isSingleButton(isSingleButton_)
    , positiveButtonText(std::move(positiveButtonText_))
    , negativeButtonText(std::move(negativeButtonText_))
{
}

NormalPopup* NormalPopup::create(Node* parent, const PopupData& data)
{
    // The RefPtr owns the popup while it is being built, so an early return on a failed init
    // releases it. Once addChild has run, the parent's reference keeps it alive and the caller
    // gets a pointer it does not own.
    RefPtr<NormalPopup> popup(new (std::nothrow) NormalPopup());
    if (!popup || !popup->init(data))
        return nullptr;
    if (parent)
        parent->addChild(popup);
    popup->show();
    return popup.get();
}

NormalPopup* NormalPopup::createSingleButtonPopup(Node* parent, const std::string& title, const std::string& description,
                                                  const std::string& buttonText, const std::string& layoutFile)
{
    // The one button uses the positive text and reports Positive; the empty negative text is not
    // read when isSingleButton is true.
    return create(parent, PopupData(Utility::getCachepath() + layoutFile, title, description, true, buttonText, ""));
}

NormalPopup* NormalPopup::createDoubleButtonPopup(Node* parent, const std::string& title, const std::string& description,
                                                  const std::string& positiveText, const std::string& negativeText,
                                                  const std::string& layoutFile)
{
    return create(parent, PopupData(Utility::getCachepath() + layoutFile, title, description, false, positiveText, negativeText));
}

// Looks the button up among the direct children of content and attaches the listener only when its
// label exists too, because the caption is written to that label.
bool NormalPopup::bindButton(Node* content, const std::string& name, const std::string& text,
                             void (NormalPopup::*handler)(Node*, TouchEventType))
{
    auto* button = dynamic_cast<Button*>(content->getChildByName(name));
    if (!button || !dynamic_cast<BitmapText*>(button->getChildByName(CommonUtility::kButtonLabel))) {
        Log::write("popup: " + layoutPath() + " has no button '" + name + "' with a label under '" + kContentName + "'");
        return false;
    }
    button->addTouchEventListener([this, handler](Node* sender, TouchEventType type) { (this->*handler)(sender, type); });
    CommonUtility::setButtonLabel(button, text);
    return true;
}

bool NormalPopup::init(const PopupData& data)
{
    if (!BasicPopup::init(data.layoutFile))
        return false;
    rootNode->runAction(animationTimeline);
    // Checked while init can still fail: initDefaultAnimations receives these names below and
    // returns nothing.
    for (const char* clip : kClips) {
        if (!animationTimeline->hasClip(clip)) {
            Log::write("popup: " + data.layoutFile + " has no animation '" + clip + "'");
            return false;
        }
    }
    Node* content = UIChildCaster::_findChildByNameRecursively(rootNode, kContentName);
    if (!content) {
        Log::write("popup: " + data.layoutFile + " has no node '" + kContentName + "'");
        return false;
    }
    auto* title = dynamic_cast<BitmapText*>(content->getChildByName(kTitleName));
    auto* description = dynamic_cast<BitmapText*>(content->getChildByName(kDescriptionName));
    if (!title || !description) {
        // Names one missing text per run, the title first: with both absent the line says
        // txtTitle, and txtDescription appears only when the title was found.
        Log::write("popup: " + data.layoutFile + " has no text '" + (title ? kDescriptionName : kTitleName) + "' under '" + kContentName + "'");
        return false;
    }
    bool buttons = data.isSingleButton
        ? bindButton(content, kSingleButtonName, data.positiveButtonText, &NormalPopup::positiveBtnPressed)
        : bindButton(content, kPositiveButtonName, data.positiveButtonText, &NormalPopup::positiveBtnPressed)
            && bindButton(content, kNegativeButtonName, data.negativeButtonText, &NormalPopup::negativeBtnPressed);
    if (!buttons || !initCloseButton(content, kCloseButtonName))
        return false;
    CommonUtility::setCaptionAndFitBounds(title, data.title, false);
    CommonUtility::setCaptionAndFitBounds(description, data.description, true);
    // The order of kClips matters here: Appear, Idle and Disappear are passed as the show, idle
    // and hide names.
    initDefaultAnimations(kClips[0], kClips[1], kClips[2]);
    return true;
}

// Each touch phase updates the press scale, but only Ended counts as an answer. The choice is
// stored before hide because onHideFinished reads it.
void NormalPopup::answer(Node* sender, TouchEventType type, PressedButtonType chosen)
{
    CommonUtility::applyTouchEventScale(sender, type, kPressScale);
    if (type != TouchEventType::Ended)
        return;
    playButtonClickSFX();
    pressedButtonType = chosen;
    hide(nullptr);
}

void NormalPopup::positiveBtnPressed(Node* sender, TouchEventType type)
{
    answer(sender, type, PressedButtonType::Positive);
}

void NormalPopup::negativeBtnPressed(Node* sender, TouchEventType type)
{
    answer(sender, type, PressedButtonType::Negative);
}

// A popup closed without either answer handler running reports the initial None.
void NormalPopup::onHideFinished()
{
    if (buttonCallback)
        buttonCallback(pressedButtonType);
}

}
